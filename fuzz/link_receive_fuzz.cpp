// Any bytes as what a calculator sends over the link, to the receiver. Each
// packet it accepts must begin with ':' and add up by a sum of our own; it
// answers each with 0x06 and nothing else with 0x06; every picture it
// reports must re-encode to the data parts it accepted, and a backup must be
// its data part's image. However the bytes are cut into chunks, the answers
// and what arrived are the same; once done, it answers nothing more.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/link/link_items.h"
#include "core/link/link_packet.h"
#include "core/link/link_transfer.h"
#include "fuzz/reference_lines.h"

namespace {

using namespace pixloom;
using fuzzing::Check;
using Bytes = std::vector<std::uint8_t>;

// The 8-bit sum of the bytes from `from` on.
unsigned SumFrom(const Bytes& packet, std::size_t from) {
  unsigned sum = 0;
  for (std::size_t i = from; i < packet.size(); ++i) sum += packet[i];
  return sum & 0xFF;
}

struct Received {
  Bytes answers;
  std::vector<Bytes> accepted;
  std::optional<LinkError> error;
  LinkWait waiting = LinkWait::kNothing;
  LinkReceipt receipt;
};

Received Receive(std::span<const std::uint8_t> input, std::size_t chunk) {
  Received received;
  LinkReceiver receiver([&received](std::span<const std::uint8_t> packet) {
    received.accepted.emplace_back(packet.begin(), packet.end());
  });
  fuzzing::FeedInChunks(input, chunk, [&](std::span<const std::uint8_t> bytes) {
    const bool done_before = receiver.done();
    const Bytes answer = receiver.Take(bytes);
    if (done_before) Check(answer.empty());
    received.answers.insert(received.answers.end(), answer.begin(), answer.end());
    return true;
  });
  received.waiting = receiver.waiting();
  received.error = receiver.error();
  received.receipt = receiver.receipt();
  // The driver's wait running out ends a packet begun, or the silence
  // between packets, and nothing before a start.
  receiver.TimedOut();
  Check(receiver.done() == (received.waiting != LinkWait::kStart));
  if (received.waiting == LinkWait::kNextByte)
    Check(receiver.error()->failure == LinkFailure::kTruncated);
  if (received.waiting == LinkWait::kPacket)
    Check(receiver.error()->failure == LinkFailure::kStopped);
  if (received.waiting == LinkWait::kNothing) Check(receiver.error() == received.error);
  return received;
}

bool IsAnswer(std::uint8_t b) {
  return b == kLinkEstablished || b == kLinkAccepted || b == kLinkUnsupported ||
         b == kLinkBadChecksum || b == kLinkBadHeader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const Received received = Receive(input, fuzzing::ChunkFromFirstByte(input));

  std::size_t accepted_answers = 0;
  for (const std::uint8_t b : received.answers) {
    Check(IsAnswer(b));
    accepted_answers += b == kLinkAccepted;
  }
  Check(accepted_answers == received.accepted.size());
  // A refusal is the last answer, and only a refusal ends with an error.
  if (received.error) {
    Check(received.waiting == LinkWait::kNothing);
    Check(received.answers.back() == AnswerTo(*received.error));
  }

  // Every packet accepted begins with ':' and adds up to 0 after it, or, for
  // a capture's data part, after its colour code.
  for (const Bytes& packet : received.accepted) {
    Check(!packet.empty() && packet[0] == ':');
    Check(SumFrom(packet, 1) == 0 ||
          (packet.size() == kCaptureDataPartSize && SumFrom(packet, 2) == 0));
  }

  // The pictures are the last complete ones accepted (a communication error
  // starts the transfer again): a picture header and four data parts, each
  // re-encoding from the picture but for the fourth, which is not kept.
  std::vector<std::size_t> groups;
  for (std::size_t at = 0; at + 4 < received.accepted.size(); ++at) {
    bool group = received.accepted[at].size() == kHeaderSize && received.accepted[at][1] == 'I';
    for (std::size_t p = 1; p <= 4; ++p)
      group = group && received.accepted[at + p].size() == kPictureDataPartSize;
    if (group) groups.push_back(at);
  }
  const auto& pictures = received.receipt.pictures;
  Check(pictures.size() <= groups.size());
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    const std::size_t at = groups[groups.size() - pictures.size() + k];
    Check(received.accepted[at][18] == '0' + pictures[k].memory);
    const LinkItem item = PictureItem(pictures[k].memory, pictures[k].picture);
    for (std::size_t p = 0; p < 3; ++p) Check(item.parts[p] == received.accepted[at + 1 + p]);
  }
  if (received.receipt.backup) {
    const Bytes& part = received.accepted.back();
    Check(*received.receipt.backup == Bytes(part.begin() + 1, part.end() - 1));
  }

  // Cut into other chunks, the same.
  const Received whole = Receive(input, input.size() + 1);
  Check(whole.answers == received.answers && whole.accepted == received.accepted);
  Check(whole.error == received.error && whole.waiting == received.waiting);
  Check(whole.receipt.pictures == received.receipt.pictures);
  Check(whole.receipt.backup == received.receipt.backup &&
        whole.receipt.capture == received.receipt.capture);
  return 0;
}
