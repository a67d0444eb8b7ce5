// A transfer over the link cable, driven to its end: a LinkSender or a
// LinkReceiver (link_transfer.h) run over a SerialPort with the protocol's
// timeouts (link_facts.h). The driver adds no pauses of its own: it reads as
// soon as bytes come and writes what the side says at once; it waits only
// for the calculator.
//
// Both waits that have no limit of the protocol's own, the receiver's for
// the calculator's start and the host's answer to "already exists", are
// ended by the stop flag (set by Ctrl+C), which is looked at every
// kStopLookEvery while the driver waits for bytes.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/link/link_transfer.h"
#include "core/link/serial_port.h"
#include "core/result.h"

namespace pixloom {

// How often a wait for bytes looks at the stop flag: a read returns as soon
// as a byte comes, so this delays nothing.
inline constexpr std::chrono::milliseconds kStopLookEvery{100};

// The user stopped the transfer (Ctrl+C); `started` when the calculator had
// begun it.
struct LinkInterrupted {
  bool started = false;
  friend bool operator==(const LinkInterrupted&, const LinkInterrupted&) = default;
};

// Why a session ended without its transfer: the protocol's error, the
// port's, or the user's stop.
struct LinkSessionError {
  std::variant<LinkError, SerialError, LinkInterrupted> cause;

  std::string Message() const;
  friend bool operator==(const LinkSessionError&, const LinkSessionError&) = default;
};

// What a front end may show of a transfer as it goes.
class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  // The packets' bytes done of a total known so far (LinkProgress), after
  // every change.
  virtual void OnProgress(const LinkProgress& /*progress*/) {}
};

// The progress line of a transfer, as pixloom-cli and the page show it:
// "sending: 1,234 of 4,220 bytes, 29 %, 3 s left". The time left is told
// from the pace since the bytes began: a receive tells each item's progress
// apart, and a skipped item takes its bytes off a send's total.
class LinkProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LinkProgressLine(std::string doing) : doing_(std::move(doing)) {}

  // The line for `progress` at `now`; empty while the total is not known.
  std::string Line(const LinkProgress& progress, Clock::time_point now);

 private:
  std::string doing_;
  Clock::time_point start_ = Clock::now();
  std::size_t last_done_ = 0, last_total_ = 0;
};

struct LinkSendOptions {
  // How long the calculator has to answer the start: 0x16 is sent again
  // each link_facts::kEstablishTimeout until then.
  std::chrono::milliseconds wait{5000};
  // The host's answer to "already exists" for the item named: true to
  // overwrite, false to skip it.
  std::function<bool(const std::string& name)> overwrite;
  const std::atomic<bool>* stop = nullptr;
  LinkObserver* observer = nullptr;
};

// Sends `items` and the end header; what became of each item, in order.
Result<std::vector<LinkItemOutcome>, LinkSessionError> SendOverLink(SerialPort& port,
                                                                    std::vector<LinkItem> items,
                                                                    const LinkSendOptions& options);

struct LinkReceiveOptions {
  const std::atomic<bool>* stop = nullptr;
  LinkObserver* observer = nullptr;
};

// Waits for the calculator to send, for as long as the stop flag is not set,
// and receives that one transfer.
Result<LinkReceipt, LinkSessionError> ReceiveOverLink(SerialPort& port,
                                                      const LinkReceiveOptions& options);

}  // namespace pixloom
