/*
 * Holds the link protocol as two state machines that touch neither port nor clock: bytes received
 * go in through Take, bytes to send come out, and the caller reports silence with TimedOut. The
 * sender goes from Start through each item's header and parts to the end header, one step for each
 * answer, and pauses in kAsking until Answer is called. The receiver gathers a packet byte by
 * byte, then parses, answers and stores it, with expect_ telling which kind comes next. Both
 * finish in kDone, with error_ set if the transfer failed.
 */
#include "core/link/link_transfer.h"

#include <utility>

#include "core/link/link_facts.h"

namespace pixloom {
namespace {

// The high four bits give the first digit and the low four the second: 0x41 looks up 4, then 1.
std::string ByteName(std::uint8_t byte) {
  std::string name = "0x";
  name += kHexDigits[byte >> 4];
  name += kHexDigits[byte & 15];
  return name;
}

LinkPacket Control(std::uint8_t byte) { return LinkPacket{byte}; }

void Append(LinkPacket& to, const LinkPacket& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::optional<std::chrono::milliseconds> TimeoutOf(LinkWait wait) {
  switch (wait) {
    case LinkWait::kEstablished:
      return link_facts::kEstablishTimeout;
    case LinkWait::kAnswer:
    case LinkWait::kPacket:
      return link_facts::kAnswerTimeout;
    case LinkWait::kNextByte:
      return link_facts::kByteGap;
    case LinkWait::kNothing:
    case LinkWait::kStart:
    case LinkWait::kHost:
      break;
  }
  return std::nullopt;
}

// --- The sender -------------------------------------------------------------

LinkSender::LinkSender(std::vector<LinkItem> items)
    : items_(std::move(items)), outcomes_(items_.size(), LinkItemOutcome::kPending) {
  // The outcomes are sized from items_, as the parameter has been moved from by then; this needs
  // items_ declared before outcomes_ in the class.
  total_bytes_ = kHeaderSize;  // the end header
  for (const LinkItem& item : items_) total_bytes_ += item.Bytes();
}

LinkPacket LinkSender::Start() {
  // May be called again while no 0x13 has come, which is how the driver repeats the start; later
  // calls send nothing and leave a running transfer alone.
  if (state_ != State::kIdle && state_ != State::kEstablishing) return {};
  state_ = State::kEstablishing;
  return Control(kLinkStart);
}

LinkPacket LinkSender::Take(std::span<const std::uint8_t> bytes) {
  LinkPacket send;
  for (const std::uint8_t byte : bytes) {
    if (state_ == State::kDone) {
      // Only the first byte after a transfer without error is kept, as the answer to the end
      // header.
      if (!error_ && !end_answer_) end_answer_ = byte;
      continue;
    }
    // Bytes that come while the host is being asked are dropped, so that only Answer can leave
    // kAsking.
    if (state_ == State::kIdle || state_ == State::kAsking) continue;
    Append(send, Step(byte));
  }
  return send;
}

LinkPacket LinkSender::Step(std::uint8_t answer) {
  switch (state_) {
    case State::kEstablishing:
      // Anything before the 0x13 is noise on a line just opened.
      return answer == kLinkEstablished ? NextItem() : LinkPacket{};
    case State::kHeaderSent:
      // "Already exists" is valid only straight after the header. The same byte after the
      // overwrite answer or a data part falls to Refused as an unexpected answer.
      if (answer == kLinkExists) {
        state_ = State::kAsking;
        return {};
      }
      [[fallthrough]];
    case State::kOverwriteSent:
    case State::kPartSent:
      if (answer == kLinkAccepted) return NextPart();
      break;
    case State::kSkipSent:
      if (answer == kLinkAccepted) {
        ++item_;
        return NextItem();
      }
      break;
    case State::kIdle:
    case State::kAsking:
    case State::kDone:
      return {};
  }
  Refused(answer);
  return {};
}

void LinkSender::Refused(std::uint8_t answer) {
  // Within range in each state that leads here: NextItem enters kHeaderSent only when an item is
  // left, and item_ moves on only once that item is sent or skipped.
  const std::string& name = items_[item_].name;
  switch (answer) {
    case kLinkUnsupported:
      return Failed(LinkFailure::kRefused, {name});
    case kLinkBadChecksum:
      return Failed(LinkFailure::kChecksumRefused, {name});
    case kLinkBadHeader:
      return Failed(LinkFailure::kHeaderRefused, {name});
    case kLinkCommError:
      return Failed(LinkFailure::kCommunicationError);
    default:
      return Failed(LinkFailure::kUnexpectedAnswer, {ByteName(answer), name});
  }
}

LinkPacket LinkSender::Answer(bool overwrite) {
  if (state_ != State::kAsking) return {};
  if (overwrite) {
    state_ = State::kOverwriteSent;
    return Control(kLinkOverwrite);
  }
  outcomes_[item_] = LinkItemOutcome::kSkipped;
  // The header has gone out and stays in the total; only the parts that will not follow are taken
  // off, 4,120 bytes for four parts of 1,030.
  for (const LinkPacket& part : items_[item_].parts) total_bytes_ -= part.size();
  LinkPacket send = Control(kLinkSkip);
  // Either the receiver's 0x06 is waited for before moving on, or the next header (the end header
  // after the last item) goes out right behind the skip byte.
  if constexpr (link_facts::kSkipIsAnswered) {
    state_ = State::kSkipSent;
  } else {
    ++item_;
    Append(send, NextItem());
  }
  return send;
}

void LinkSender::TimedOut() {
  // Silence counts as a failure only while the calculator owes an answer; in kAsking it is the
  // host that is slow, and nothing happens.
  switch (state_) {
    case State::kEstablishing:
      return Failed(LinkFailure::kNoAnswer);
    case State::kHeaderSent:
    case State::kOverwriteSent:
    case State::kSkipSent:
    case State::kPartSent:
      return Failed(LinkFailure::kStopped);
    case State::kIdle:
    case State::kAsking:
    case State::kDone:
      return;
  }
}

LinkWait LinkSender::waiting() const {
  switch (state_) {
    case State::kIdle:
    case State::kDone:
      return LinkWait::kNothing;
    case State::kEstablishing:
      return LinkWait::kEstablished;
    case State::kAsking:
      return LinkWait::kHost;
    default:
      return LinkWait::kAnswer;
  }
}

const std::string& LinkSender::asking() const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string none;
  return state_ == State::kAsking ? items_[item_].name : none;
}

// Counts packets only. Control bytes are sent without passing here and are not in the total
// either.
LinkPacket LinkSender::Send(const LinkPacket& packet) {
  sent_bytes_ += packet.size();
  return packet;
}

LinkPacket LinkSender::NextItem() {
  // Done as soon as the end header is handed out, without waiting for an answer to it. With no
  // items, this is the first packet after the 0x13.
  if (item_ == items_.size()) {
    state_ = State::kDone;
    return Send(EndHeader());
  }
  state_ = State::kHeaderSent;
  part_ = 0;
  return Send(items_[item_].header);
}

LinkPacket LinkSender::NextPart() {
  // Called for each 0x06. With four parts, the first one, for the header, sends part 0, the next
  // three send parts 1 to 3, and the fifth brings part_ to 4 and completes the item.
  if (state_ != State::kPartSent) {
    part_ = 0;  // the header is taken: its first part
  } else {
    ++part_;
  }
  const LinkItem& item = items_[item_];
  if (part_ == item.parts.size()) {
    outcomes_[item_] = LinkItemOutcome::kSent;
    ++item_;
    return NextItem();
  }
  state_ = State::kPartSent;
  return Send(item.parts[part_]);
}

void LinkSender::Failed(LinkFailure failure, std::vector<std::string> words) {
  error_ = LinkError{failure, std::move(words)};
  state_ = State::kDone;
}

// --- The receiver -----------------------------------------------------------

LinkReceiver::LinkReceiver(PacketHook on_accepted) : on_accepted_(std::move(on_accepted)) {}

LinkPacket LinkReceiver::Take(std::span<const std::uint8_t> bytes) {
  LinkPacket send;
  for (const std::uint8_t byte : bytes) {
    if (state_ == State::kDone) break;
    Step(byte, send);
  }
  return send;
}

void LinkReceiver::Step(std::uint8_t byte, LinkPacket& send) {
  switch (state_) {
    case State::kStart:
      // Whatever comes before a start is not a transfer.
      if (byte == kLinkStart || byte == kLinkProgramStart) {
        send.push_back(kLinkEstablished);
        state_ = State::kPacket;
      }
      return;
    // Between packets. A 0x22 replaces the whole receiver with a new one, which drops the pictures
    // already received too; only the hook is carried over.
    case State::kPacket:
      if (byte == kPacketStart) {
        packet_.assign(1, byte);
        state_ = State::kInPacket;
      } else if (byte == kLinkCommError) {
        // Both sides start again from the beginning.
        *this = LinkReceiver(std::move(on_accepted_));
      } else if (expect_ == Expect::kHeader && (byte == kLinkStart || byte == kLinkProgramStart)) {
        // A sender that repeats its start before seeing the 0x13 is answered again. Between an
        // item's data parts the same byte is ignored.
        send.push_back(kLinkEstablished);
      }
      return;
    case State::kInPacket:
      // Inside a packet each byte is data, so a 0x16 or 0x22 here is not taken as a control byte.
      packet_.push_back(byte);
      if (packet_.size() == PacketLength()) Packet(send);
      return;
    case State::kDone:
      return;
  }
}

std::size_t LinkReceiver::PacketLength() const {
  switch (expect_) {
    case Expect::kHeader:
      // A header's first bytes tell its length; 0 until they have come.
      return packet_.size() < kHeaderLengthKnownAfter ? 0 : HeaderLength(packet_);
    case Expect::kPicturePart:
      return kPictureDataPartSize;
    case Expect::kBackupPart:
      // The image with ':' before it and the checksum after it.
      return image_size_ + 2;
    case Expect::kCapturePart:
      return kCaptureDataPartSize;
  }
  return 0;
}

void LinkReceiver::Packet(LinkPacket& send) {
  // Set before the packet is handled, because the handlers may change it to kDone. packet_ is
  // cleared only afterwards, since Accept still needs it.
  state_ = State::kPacket;
  if (expect_ == Expect::kHeader) {
    Header(send);
  } else {
    DataPart(send);
  }
  packet_.clear();
}

void LinkReceiver::Header(LinkPacket& send) {
  Result<LinkHeader, LinkError> header = ParseHeader(packet_);
  if (!header) return Refuse(header.error(), send);
  // Reset before Accept, which adds the header's own bytes to item_done_.
  part_ = 0;
  item_done_ = 0;
  switch (header->kind) {
    case HeaderKind::kEnd:
      if constexpr (link_facts::kReceiverAnswersEndHeader) Accept(send);
      state_ = State::kDone;
      return;
    case HeaderKind::kPicture:
      memory_ = header->memory;
      expect_ = Expect::kPicturePart;
      item_total_ = kHeaderSize + link_facts::kPictureDataParts * kPictureDataPartSize;
      break;
    case HeaderKind::kBackup:
      image_size_ = header->image_size;
      expect_ = Expect::kBackupPart;
      item_total_ = kHeaderSize + image_size_ + 2;
      break;
    case HeaderKind::kCapture:
      expect_ = Expect::kCapturePart;
      // 40 + 3 x 1,027 = 3,121 bytes.
      item_total_ = kCaptureHeaderSize + kCaptureDataParts * kCaptureDataPartSize;
      break;
  }
  Accept(send);
}

void LinkReceiver::DataPart(LinkPacket& send) {
  switch (expect_) {
    case Expect::kPicturePart: {
      // part_ counts from 0 and colours from 1, so the first part must be colour 1, the second
      // colour 2, and so on; a part out of order is refused.
      auto plane = ParsePictureDataPart(packet_, static_cast<int>(part_) + 1);
      if (!plane) return Refuse(plane.error(), send);
      planes_[part_++] = *plane;
      Accept(send);
      if (part_ < planes_.size()) return;
      // A picture enters the receipt only once all its planes are in. Another header is then
      // expected, whereas a backup or a capture ends the transfer without an end header.
      receipt_.pictures.push_back({memory_, PictureFromParts(planes_)});
      expect_ = Expect::kHeader;
      return;
    }
    case Expect::kBackupPart: {
      auto image = ParseBackupDataPart(packet_);
      if (!image) return Refuse(image.error(), send);
      Accept(send);
      receipt_.backup = std::move(*image);
      state_ = State::kDone;
      return;
    }
    case Expect::kCapturePart: {
      auto part = ParseCaptureDataPart(packet_, static_cast<int>(part_) + 1);
      if (!part) return Refuse(part.error(), send);
      capture_[part_++] = *part;
      Accept(send);
      if (part_ < capture_.size()) return;
      receipt_.capture = PictureFromCapture(capture_);
      state_ = State::kDone;
      return;
    }
    case Expect::kHeader:
      return;
  }
}

void LinkReceiver::Accept(LinkPacket& send) {
  send.push_back(kLinkAccepted);
  item_done_ += packet_.size();
  // The hook sees the whole packet, ':' and checksum included.
  if (on_accepted_) on_accepted_(packet_);
}

void LinkReceiver::Refuse(const LinkError& error, LinkPacket& send) {
  // The answer still goes out through Take's result, although the state is kDone from here on.
  send.push_back(AnswerTo(error));
  error_ = error;
  state_ = State::kDone;
}

void LinkReceiver::TimedOut() {
  if (state_ == State::kInPacket) {
    // Gives the bytes that came and the length expected. If fewer than 3 bytes of a header came,
    // its length is not known and 50 is given: "2" and "50" after two bytes.
    error_ = LinkError{LinkFailure::kTruncated,
                       {std::to_string(packet_.size()),
                        std::to_string(PacketLength() == 0 ? kHeaderSize : PacketLength())}};
    state_ = State::kDone;
  } else if (state_ == State::kPacket) {
    error_ = LinkError{LinkFailure::kStopped, {}};
    state_ = State::kDone;
  }
}

LinkWait LinkReceiver::waiting() const {
  switch (state_) {
    case State::kStart:
      return LinkWait::kStart;
    case State::kPacket:
      return LinkWait::kPacket;
    case State::kInPacket:
      return LinkWait::kNextByte;
    case State::kDone:
      break;
  }
  return LinkWait::kNothing;
}

}  // namespace pixloom
