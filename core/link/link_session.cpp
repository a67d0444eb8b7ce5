/*
 * Runs the link protocol's two state machines over a serial port. Both loops ask the side what it
 * waits for, read for as long as that wait allows, hand the bytes to the side and write back what
 * it returns; a read that runs out of time is passed on as a timeout. The side decides when the
 * transfer is over, and its error is looked at before its result. A port error or the stop flag
 * ends the loop at once, without telling the side.
 */
#include "core/link/link_session.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/link/link_facts.h"

namespace pixloom {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The most bytes taken from the port at once: more than the longest packet
// but a backup's, which comes in as many reads as it needs.
constexpr std::size_t kReadChunk = 4096;

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

Failure<LinkSessionError> Ended(LinkSessionError error) { return Fail(std::move(error)); }

// The bytes that come within `timeout` (none: as long as the stop flag lets
// it), as soon as there is one; 0 when the time ran out.
Result<std::size_t, LinkSessionError> ReadWithin(SerialPort& port, std::span<std::uint8_t> buffer,
                                                 std::optional<milliseconds> timeout,
                                                 const std::atomic<bool>* stop, bool started) {
  const Clock::time_point deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  for (;;) {
    if (Stopped(stop)) return Ended({LinkInterrupted{started}});
    // Short slices let the flag be seen during a long wait: with a flag and a timeout of 250 ms,
    // the reads get about 100, 100 and then 50 ms. With neither, a single read may block without
    // limit.
    milliseconds slice = stop != nullptr ? kStopLookEvery : milliseconds::max();
    if (timeout) {
      // Rounded up, so that a remainder of 0.3 ms still gives a read of 1 ms; rounded down it
      // would be 0 and end the wait early.
      const milliseconds left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::size_t{0};
      slice = std::min(slice, left);
    }
    Result<std::size_t, SerialError> got = port.Read(buffer, slice);
    if (!got) return Ended({std::move(got).error()});
    if (*got > 0) return *got;
  }
}

Result<void, LinkSessionError> WriteAll(SerialPort& port, const LinkPacket& bytes) {
  if (bytes.empty()) return {};
  if (Result<void, SerialError> written = port.Write(bytes); !written)
    return Ended({std::move(written).error()});
  return {};
}

// Tells the observer of progress that changed.
class ProgressTeller {
 public:
  explicit ProgressTeller(LinkObserver* observer) : observer_(observer) {}
  // Compares with the last progress told, since Exchange calls this after each read, whether or
  // not the bytes completed a packet.
  void Tell(const LinkProgress& progress) {
    if (observer_ == nullptr || (progress.done == last_.done && progress.total == last_.total))
      return;
    last_ = progress;
    observer_->OnProgress(progress);
  }

 private:
  LinkObserver* observer_;
  LinkProgress last_{};
};

// Hands `bytes` to the side and its answer to the port, and tells the
// progress.
template <typename Side>
Result<void, LinkSessionError> Exchange(SerialPort& port, Side& side,
                                        std::span<const std::uint8_t> bytes,
                                        ProgressTeller& progress) {
  if (auto sent = WriteAll(port, side.Take(bytes)); !sent) return Fail(std::move(sent).error());
  progress.Tell(side.progress());
  return {};
}

// "12,345"
std::string Grouped(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: 12345 gets its one at i = 2, where
    // 3 digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace

std::string LinkProgressLine::Line(const LinkProgress& progress, Clock::time_point now) {
  if (progress.done == 0 || progress.done < last_done_ || progress.total != last_total_)
    start_ = now;
  last_done_ = progress.done;
  last_total_ = progress.total;
  // Also keeps the percentage below from dividing by 0.
  if (progress.total == 0) return {};
  std::string line = doing_ + ": " + Grouped(progress.done) + " of " + Grouped(progress.total) +
                     " bytes, " + std::to_string(progress.done * 100 / progress.total) + " %";
  const double seconds = std::chrono::duration<double>(now - start_).count();
  if (progress.done > 0 && progress.done < progress.total && seconds > 0.5) {
    // The bytes left at the pace so far, rounded to the nearest second: 1,000 of 4,000 bytes in 2
    // s leaves 3,000 at 2 ms each, so 6 s.
    const double left = seconds / static_cast<double>(progress.done) *
                        static_cast<double>(progress.total - progress.done);
    line += ", " + std::to_string(static_cast<long>(left + 0.5)) + " s left";
  }
  return line;
}

std::string LinkSessionError::Message() const {
  if (const auto* link = std::get_if<LinkError>(&cause)) return link->Message();
  if (const auto* port = std::get_if<SerialError>(&cause)) return port->Message();
  return std::get<LinkInterrupted>(cause).started
             ? "The transfer was stopped: nothing of it was written. Start it again on the "
               "calculator."
             : "Stopped before the calculator sent anything.";
}

Result<std::vector<LinkItemOutcome>, LinkSessionError> SendOverLink(
    SerialPort& port, std::vector<LinkItem> items, const LinkSendOptions& options) {
  LinkSender side(std::move(items));
  ProgressTeller progress(options.observer);
  std::array<std::uint8_t, kReadChunk> buffer{};
  if (auto sent = WriteAll(port, side.Start()); !sent) return Fail(std::move(sent).error());
  const Clock::time_point give_up = Clock::now() + options.wait;
  progress.Tell(side.progress());
  while (!side.done()) {
    const LinkWait wait = side.waiting();
    if (wait == LinkWait::kHost) {
      // An unset callback counts as no: the item is skipped, not overwritten.
      const bool overwrite = options.overwrite && options.overwrite(side.asking());
      if (auto sent = WriteAll(port, side.Answer(overwrite)); !sent)
        return Fail(std::move(sent).error());
      progress.Tell(side.progress());
      continue;
    }
    std::optional<milliseconds> timeout = TimeoutOf(wait);
    if (wait == LinkWait::kEstablished) {
      // 0x16 again after each of the protocol's waits, until the user's is over.
      const milliseconds left = std::chrono::ceil<milliseconds>(give_up - Clock::now());
      if (left.count() <= 0) {
        side.TimedOut();
        continue;
      }
      // Cut to what is left of options.wait, so that the last wait does not run past give_up.
      timeout = std::min(left, link_facts::kEstablishTimeout);
    }
    Result<std::size_t, LinkSessionError> got =
        ReadWithin(port, buffer, timeout, options.stop, wait != LinkWait::kEstablished);
    if (!got) return Fail(std::move(got).error());
    if (*got == 0) {
      // Silence before the 0x13 only means another 0x16 while time is left; later on, silence ends
      // the transfer with an error.
      if (wait == LinkWait::kEstablished && Clock::now() < give_up) {
        if (auto sent = WriteAll(port, side.Start()); !sent) return Fail(std::move(sent).error());
      } else {
        side.TimedOut();
      }
      continue;
    }
    if (auto done = Exchange(port, side, std::span(buffer).first(*got), progress); !done)
      return Fail(std::move(done).error());
  }
  // Looked at first, because after a failure the outcomes may still hold items that are kPending.
  if (side.error()) return Ended({*side.error()});
  // An answer to the end header is read if it has come, not waited for.
  if (Result<std::size_t, SerialError> got = port.Read(buffer, milliseconds{0}); got && *got > 0)
    side.Take(std::span(buffer).first(*got));
  return side.outcomes();
}

Result<LinkReceipt, LinkSessionError> ReceiveOverLink(SerialPort& port,
                                                      const LinkReceiveOptions& options) {
  LinkReceiver side;
  ProgressTeller progress(options.observer);
  std::array<std::uint8_t, kReadChunk> buffer{};
  while (!side.done()) {
    const LinkWait wait = side.waiting();
    // The wait for the start has no timeout, so only bytes, a port error or the stop flag end it.
    // In the middle of a packet the timeout begins again with each read.
    Result<std::size_t, LinkSessionError> got =
        ReadWithin(port, buffer, TimeoutOf(wait), options.stop, wait != LinkWait::kStart);
    if (!got) return Fail(std::move(got).error());
    if (*got == 0) {
      side.TimedOut();
      continue;
    }
    // A refusal both returns its answer byte from Take and sets the side done, so the byte is
    // written before the loop ends and the error is returned.
    if (auto done = Exchange(port, side, std::span(buffer).first(*got), progress); !done)
      return Fail(std::move(done).error());
  }
  if (side.error()) return Ended({*side.error()});
  return side.receipt();
}

}  // namespace pixloom
