// The two sides of a transfer over the calculator link, as code that takes
// the bytes received and says what to send next. No clock and no port:
// each side says what it waits for (LinkWait), and the driver applies that
// wait's timeout (TimeoutOf, from link_facts.h) and calls TimedOut when it
// runs out.
//
//   sender                                receiver
//   0x16                       ------>
//                              <------    0x13
//   for each item: header      ------>
//                              <------    0x06 (or 0x21, 0x24, 0x2B, 0x51)
//     after 0x21: 0x06 or 0x15 ------>
//                              <------    0x06
//     each data part           ------>
//                              <------    0x06 (or 0x2B, 0x24)
//   end header                 ------>    (an answer is read, not waited for)
//
// A backup and a screen capture end the transfer by themselves.
//
// A driver, for either side:
//
//   LinkSender side(std::move(items));        // or LinkReceiver side;
//   port.Write(side.Start());                 // the sender alone
//   while (!side.done()) {
//     if (side.waiting() == LinkWait::kHost)  // the sender alone
//       port.Write(side.Answer(AskOverwrite(side.asking())));
//     else if (auto bytes = port.Read(TimeoutOf(side.waiting())); !bytes.empty())
//       port.Write(side.Take(bytes));
//     else
//       side.TimedOut();
//   }
//   // side.error(), or the sender's outcomes(), or the receiver's receipt()
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/link/link_items.h"
#include "core/link/link_packet.h"

namespace pixloom {

// What a side waits for next.
enum class LinkWait {
  kNothing,      // the transfer is over, done or failed
  kStart,        // receiver: the sender's 0x16, as long as the user lets it
  kEstablished,  // sender: the 0x13 to its 0x16
  kAnswer,       // sender: the answer to a header or a data part
  kHost,         // sender: the host's answer to "already exists" (Answer), without a limit
  kPacket,       // receiver: the next header or data part
  kNextByte,     // receiver: the next byte of a packet begun
};

// The driver's limit on a wait; nullopt when there is none.
std::optional<std::chrono::milliseconds> TimeoutOf(LinkWait wait);

// The packets' bytes (headers and data parts, not the control bytes) of the
// transfer (sender) or of the item under way (receiver): done, of a total
// known so far.
struct LinkProgress {
  std::size_t done = 0;
  std::size_t total = 0;
};

enum class LinkItemOutcome { kPending, kSent, kSkipped };

// Sends items (PictureFileItems, PictureItem) and then the end header.
class LinkSender {
 public:
  explicit LinkSender(std::vector<LinkItem> items);

  // What to send first: 0x16. Called again while it waits for the 0x13, it
  // gives 0x16 again, for a driver that tries until the user's wait is over
  // before it calls TimedOut.
  LinkPacket Start();
  // Takes the bytes the receiver sent, in order; gives what to send next,
  // often nothing. Bytes after the transfer's end are read and kept
  // (end_answer), bytes while the host is asked are not looked at.
  LinkPacket Take(std::span<const std::uint8_t> bytes);
  // The wait's timeout ran out.
  void TimedOut();
  // The host's answer to "already exists" for asking(): true to overwrite,
  // false to skip the item.
  LinkPacket Answer(bool overwrite);

  LinkWait waiting() const;
  bool done() const { return waiting() == LinkWait::kNothing; }
  // Why the transfer failed; nullopt while it goes on or when it is done.
  const std::optional<LinkError>& error() const { return error_; }
  // The name of the item that already exists, while waiting for the host.
  const std::string& asking() const;
  // What became of each item, in order.
  const std::vector<LinkItemOutcome>& outcomes() const { return outcomes_; }
  // The first byte that came after the end header, if one did.
  std::optional<std::uint8_t> end_answer() const { return end_answer_; }
  LinkProgress progress() const { return {sent_bytes_, total_bytes_}; }

 private:
  enum class State {
    kIdle,
    kEstablishing,
    kHeaderSent,
    kAsking,
    kOverwriteSent,
    kSkipSent,
    kPartSent,
    kDone
  };
  LinkPacket Step(std::uint8_t answer);
  LinkPacket Send(const LinkPacket& packet);
  LinkPacket NextItem();
  LinkPacket NextPart();
  void Failed(LinkFailure failure, std::vector<std::string> words = {});
  void Refused(std::uint8_t answer);

  std::vector<LinkItem> items_;
  std::vector<LinkItemOutcome> outcomes_;
  State state_ = State::kIdle;
  std::size_t item_ = 0;  // the item under way
  std::size_t part_ = 0;  // its data part sent last
  std::optional<LinkError> error_;
  std::optional<std::uint8_t> end_answer_;
  std::size_t sent_bytes_ = 0, total_bytes_ = 0;
};

// What a transfer brought.
struct LinkReceipt {
  std::vector<ReceivedPicture> pictures;            // in the order they came
  std::optional<std::vector<std::uint8_t>> backup;  // the memory image (BackupFileText)
  std::optional<CalcPicture> capture;               // a screen capture as a picture
};

// Receives pictures, a backup or a screen capture; answers every other
// data type 0x24 and ends, naming the type.
class LinkReceiver {
 public:
  // Called with each packet the receiver accepts, as it came.
  using PacketHook = std::function<void(std::span<const std::uint8_t>)>;
  explicit LinkReceiver(PacketHook on_accepted = {});

  // Takes the bytes the sender sent, in order; gives what to send: the
  // answers. Bytes after the transfer's end are not looked at.
  LinkPacket Take(std::span<const std::uint8_t> bytes);
  // The wait's timeout ran out.
  void TimedOut();

  LinkWait waiting() const;
  bool done() const { return waiting() == LinkWait::kNothing; }
  const std::optional<LinkError>& error() const { return error_; }
  // What arrived; whole once done() without an error.
  const LinkReceipt& receipt() const { return receipt_; }
  LinkProgress progress() const { return {packet_.size() + item_done_, item_total_}; }

 private:
  enum class State { kStart, kPacket, kInPacket, kDone };
  enum class Expect { kHeader, kPicturePart, kBackupPart, kCapturePart };
  void Step(std::uint8_t byte, LinkPacket& send);
  void Packet(LinkPacket& send);
  void Header(LinkPacket& send);
  void DataPart(LinkPacket& send);
  void Accept(LinkPacket& send);
  void Refuse(const LinkError& error, LinkPacket& send);
  std::size_t PacketLength() const;

  PacketHook on_accepted_;
  State state_ = State::kStart;
  Expect expect_ = Expect::kHeader;
  LinkPacket packet_;     // the packet under way
  std::size_t part_ = 0;  // data parts of the item taken
  int memory_ = 0;
  std::size_t image_size_ = 0;
  std::array<PlaneOrderBytes, 4> planes_{};
  std::array<CapturePart, kCaptureDataParts> capture_{};
  std::optional<LinkError> error_;
  LinkReceipt receipt_;
  std::size_t item_done_ = 0, item_total_ = 0;
};

}  // namespace pixloom
