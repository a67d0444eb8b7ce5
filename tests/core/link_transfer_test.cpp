// The two sides of a transfer: a picture file sent and received back through
// both state machines connected in memory, each side's answers scripted
// against the other's, a backup and a screen capture received, and a picture
// file's pictures as items to send.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/link/link_items.h"
#include "core/link/link_packet.h"
#include "core/link/link_transfer.h"
#include "core/model/picture_text.h"
#include "tests/support/builders.h"
#include "tests/support/picture_cells.h"
#include "tests/support/test_pictures.h"

namespace pixloom {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Labels = std::vector<std::string>;
using testing::RandomPlanes;

// The trailer is not part of a received picture, so the round-trip test must write the received
// planes with this same trailer to get the sent file's text back, byte for byte.
const PictureTrailer kTrailer{"maker@example.invalid", "15.12.2026 10:30:00", "Creator: unknown."};

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Builds one run of bytes out of several packets, so that a single Take call can be given more
// than one packet at once.
Bytes Join(std::initializer_list<Bytes> pieces) {
  Bytes joined;
  for (const Bytes& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
  return joined;
}

// What a packet sent is, for a test to read: a control byte as "0x16", a
// picture header as its name, the end header, a data part by its length.
std::string Label(const Bytes& sent) {
  // One byte alone is a control byte. Its two hex digits come from the high and low four bits:
  // 0x16 gives digits[1] and digits[6], so "0x16".
  if (sent.size() == 1) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[sent[0] >> 4] + digits[sent[0] & 15];
  }
  // The end header is as long as a picture header, so it has to be told apart by its second byte
  // before the name is cut out below.
  if (sent.size() == kHeaderSize && sent[1] == 'E') return "end";
  // A picture header carries the picture's name in bytes 11 to 18, eight characters such as
  // "Picture1", the last of them the memory's digit.
  if (sent.size() == kHeaderSize) return std::string(sent.begin() + 11, sent.begin() + 19);
  return "part of " + std::to_string(sent.size());
}

// Drives a sender and a receiver against each other, the bytes passed over in
// `chunk`s, until the sender is done and nothing is left to pass.
void Connect(LinkSender& sender, LinkReceiver& receiver, std::size_t chunk, bool overwrite = true) {
  // Each direction has its own queue. The sender's start byte is queued first, and the loop ends
  // when a turn leaves both queues empty. The limit on turns keeps two machines that go on
  // answering each other from hanging the test; the caller's done() checks fail then. With
  // one-byte chunks two pictures need about 8,400 turns, well below the limit.
  Bytes to_receiver = sender.Start(), to_sender;
  for (int turn = 0; turn < 100'000 && !(to_receiver.empty() && to_sender.empty()); ++turn) {
    const std::size_t n = std::min(chunk, to_receiver.size());
    // The receiver is given a view into to_receiver, so the bytes may be erased only after Take
    // has returned.
    Bytes answer = receiver.Take(std::span(to_receiver).first(n));
    to_receiver.erase(to_receiver.begin(), to_receiver.begin() + static_cast<std::ptrdiff_t>(n));
    to_sender.insert(to_sender.end(), answer.begin(), answer.end());
    // The sender gets every answer gathered so far, and is called even when there is none; only
    // the way to the receiver is cut into chunks.
    Bytes next = sender.Take(to_sender);
    to_sender.clear();
    // A sender that waits for its host sends nothing by itself, which would leave both queues
    // empty and end the loop early. The host's answer is therefore given here at once.
    if (sender.waiting() == LinkWait::kHost) next = sender.Answer(overwrite);
    to_receiver.insert(to_receiver.end(), next.begin(), next.end());
  }
}

// Round trip of two pictures at three chunk sizes. One byte at a time cuts every packet
// everywhere; 7 divides neither the 50 bytes of a header nor the 1,030 of a data part, so packet
// ends fall inside chunks; a million passes on whatever is queued in one piece.
TEST(LinkTransfer, APictureFileSentIsReceivedWithTheSamePlanes) {
  const CalcPicture second = RandomPlanes(2), fifth = RandomPlanes(5);
  const std::string text2 = testing::PictureText(second, 2, kTrailer);
  const std::string text5 = testing::PictureText(fifth, 5, kTrailer);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1'000'000}}) {
    // The items are read anew for each chunk size because the sender takes them over by move.
    auto items = PictureFileItems(AsBytes(text2 + text5));
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 2u);
    LinkSender sender(std::move(*items));
    LinkReceiver receiver;
    Connect(sender, receiver, chunk);
    ASSERT_TRUE(sender.done()) << chunk;
    // The streamed message is evaluated only when the expectation fails, which is when error()
    // holds a value, so the dereference never meets an empty optional.
    EXPECT_FALSE(sender.error()) << sender.error()->Message();
    ASSERT_TRUE(receiver.done()) << chunk;
    EXPECT_FALSE(receiver.error()) << receiver.error()->Message();
    EXPECT_EQ(sender.outcomes(),
              (std::vector<LinkItemOutcome>{LinkItemOutcome::kSent, LinkItemOutcome::kSent}));
    EXPECT_EQ(sender.progress().done, sender.progress().total);
    // Each picture counts a header of 50 bytes and four data parts of 1,030, which is 4,170; two
    // of them and the end header's 50 make 8,390. The start byte is not counted.
    EXPECT_EQ(sender.progress().total, 2 * (50 + 4 * 1'030) + 50u);
    // The memories 2 and 5 come from the pictures' names in the file, as PictureFileItems was
    // given no memory of its own to use.
    const std::vector<ReceivedPicture> expected = {{2, second}, {5, fifth}};
    EXPECT_EQ(receiver.receipt().pictures, expected) << chunk;
    // Written, each is the picture file the sender read.
    EXPECT_EQ(testing::PictureText(receiver.receipt().pictures[0].picture, 2, kTrailer), text2);
    // Connect goes on until no byte is left to pass, so the receiver's answer to the end header
    // still reaches the sender, which keeps it here.
    EXPECT_EQ(sender.end_answer(), std::optional<std::uint8_t>(kLinkAccepted));
  }
}

// One step of a scripted transfer: bytes that come, the wait running out, or
// the host's answer to "already exists".
struct TimesOut {};
struct Host {
  bool overwrite;
};
using Step = std::variant<Bytes, TimesOut, Host>;

// Each case plays the receiver's and the host's part from a script, and compares what the sender
// sent, its error and the outcome of each of its two items. An item that was not finished when the
// transfer failed stays kPending, while an earlier one that was finished keeps kSent.
TEST(LinkSender, EachAnswerOfTheReceiverIsHandled) {
  struct Case {
    const char* what;
    std::vector<Step> script;
    Labels sent;
    std::optional<LinkError> error;
    std::vector<LinkItemOutcome> outcomes;
  };
  using enum LinkItemOutcome;
  const Bytes ok = {kLinkAccepted};
  // Four acceptances, one for each data part of a picture. The single one in `ok` answers a
  // header, so a whole picture takes five.
  const Bytes ok4 = {6, 6, 6, 6};
  const Labels parts = {"part of 1030", "part of 1030", "part of 1030", "part of 1030"};
  // Takes its first list by value and returns it lengthened, so calls can be nested to spell out a
  // long transfer in the order it is sent.
  const auto then = [](Labels a, const Labels& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // After the host's answer to 0x21 the receiver accepts once more before anything else is sent.
  // In "already exists, skip" the sender sends 0x15, the first `ok` brings the header of Picture2,
  // and the second `ok` with `ok4` covers that header and its parts. Silence is kNoAnswer before
  // the 0x13 has come and kStopped after it. A case with no error ends once the end header is
  // sent, without an answer to it.
  const Case cases[] = {
      {"all taken",
       {Bytes{0x13}, ok, ok4, ok, ok4},
       then(then(then({"0x16", "Picture1"}, parts), {"Picture2"}), then(parts, {"end"})),
       {},
       {kSent, kSent}},
      {"noise before the 0x13",
       {Bytes{0x00, 0xFF}, Bytes{0x13}, ok, ok4, ok, ok4},
       then(then(then({"0x16", "Picture1"}, parts), {"Picture2"}), then(parts, {"end"})),
       {},
       {kSent, kSent}},
      {"already exists, overwrite",
       {Bytes{0x13}, Bytes{0x21}, Host{true}, ok, ok4, ok, ok4},
       then(then(then({"0x16", "Picture1", "0x06"}, parts), {"Picture2"}), then(parts, {"end"})),
       {},
       {kSent, kSent}},
      {"already exists, skip",
       {Bytes{0x13}, Bytes{0x21}, Host{false}, ok, ok, ok4},
       then({"0x16", "Picture1", "0x15", "Picture2"}, then(parts, {"end"})),
       {},
       {kSkipped, kSent}},
      {"both exist, both skipped",
       {Bytes{0x13}, Bytes{0x21}, Host{false}, ok, Bytes{0x21}, Host{false}, ok},
       {"0x16", "Picture1", "0x15", "Picture2", "0x15", "end"},
       {},
       {kSkipped, kSkipped}},
      {"the type refused",
       {Bytes{0x13}, Bytes{0x24}},
       {"0x16", "Picture1"},
       LinkError{LinkFailure::kRefused, {"Picture1"}},
       {kPending, kPending}},
      {"the memory full in a data part",
       {Bytes{0x13}, ok, ok4, ok, Bytes{6, 6, 0x24}},
       then(then({"0x16", "Picture1"}, parts),
            {"Picture2", "part of 1030", "part of 1030", "part of 1030"}),
       LinkError{LinkFailure::kRefused, {"Picture2"}},
       {kSent, kPending}},
      {"a wrong checksum",
       {Bytes{0x13}, ok, Bytes{0x2B}},
       {"0x16", "Picture1", "part of 1030"},
       LinkError{LinkFailure::kChecksumRefused, {"Picture1"}},
       {kPending, kPending}},
      {"the header not valid",
       {Bytes{0x13}, Bytes{0x51}},
       {"0x16", "Picture1"},
       LinkError{LinkFailure::kHeaderRefused, {"Picture1"}},
       {kPending, kPending}},
      {"a communication error",
       {Bytes{0x13}, ok, Bytes{0x22}},
       {"0x16", "Picture1", "part of 1030"},
       LinkError{LinkFailure::kCommunicationError, {}},
       {kPending, kPending}},
      {"an answer that means nothing",
       {Bytes{0x13}, Bytes{0x41}},
       {"0x16", "Picture1"},
       LinkError{LinkFailure::kUnexpectedAnswer, {"0x41", "Picture1"}},
       {kPending, kPending}},
      {"no calculator",
       {TimesOut{}},
       {"0x16"},
       LinkError{LinkFailure::kNoAnswer, {}},
       {kPending, kPending}},
      {"silence after the header",
       {Bytes{0x13}, TimesOut{}},
       {"0x16", "Picture1"},
       LinkError{LinkFailure::kStopped, {}},
       {kPending, kPending}},
      {"silence after a data part",
       {Bytes{0x13}, ok, Bytes{6, 6}, TimesOut{}},
       {"0x16", "Picture1", "part of 1030", "part of 1030", "part of 1030"},
       LinkError{LinkFailure::kStopped, {}},
       {kPending, kPending}},
  };
  // The two items are built anew for each case, since the sender takes them over by move and a
  // case may leave them half sent.
  for (const Case& c : cases) {
    std::vector<LinkItem> items;
    items.push_back(PictureItem(1, RandomPlanes(1)));
    items.push_back(PictureItem(2, RandomPlanes(2)));
    LinkSender sender(std::move(items));
    Labels sent;
    auto record = [&sent](const Bytes& bytes) {
      // Several packets may go at once: a header after an answer's 0x06.
      std::size_t at = 0;
      while (at < bytes.size()) {
        // Finds the length of the packet at `at`. A byte other than ':' is a control byte by
        // itself. A packet that starts with ':' is a data part if exactly 1,030 bytes are left,
        // otherwise a header, so a data part is recognised only as the last packet of what was
        // sent at once.
        const std::size_t length = bytes[at] != ':'             ? 1
                                   : bytes.size() - at == 1'030 ? 1'030
                                                                : kHeaderSize;
        sent.push_back(Label(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + length))));
        at += length;
      }
    };
    record(sender.Start());
    // Start alone must not count as a connection: the sender still waits for the receiver's 0x13.
    EXPECT_EQ(sender.waiting(), LinkWait::kEstablished) << c.what;
    for (const Step& step : c.script) {
      if (const Bytes* bytes = std::get_if<Bytes>(&step)) {
        // The bytes are given one at a time, so each answer is handled in a call of its own. {6,
        // 6, 0x24} thus brings two more data parts and then the refusal.
        for (const std::uint8_t b : *bytes) record(sender.Take(Bytes{b}));
      } else if (std::holds_alternative<TimesOut>(step)) {
        sender.TimedOut();
      } else {
        // A Host step is valid only while the sender is asking. This check shows a script that has
        // gone out of step with the sender at the point where it happens.
        EXPECT_EQ(sender.waiting(), LinkWait::kHost) << c.what;
        EXPECT_FALSE(sender.asking().empty()) << c.what;
        record(sender.Answer(std::get<Host>(step).overwrite));
      }
    }
    EXPECT_EQ(sent, c.sent) << c.what;
    // A transfer that failed is done too; error() is what tells it from one that went through.
    EXPECT_TRUE(sender.done()) << c.what;
    EXPECT_EQ(sender.error(), c.error) << c.what;
    EXPECT_EQ(sender.outcomes(), c.outcomes) << c.what;
  }
}

// Start may be repeated for as long as no 0x13 has come, and sends the start byte each time. Once
// the transfer is under way it sends nothing, so a late repeat cannot put a stray byte between the
// packets.
TEST(LinkSender, StartsAgainUntilTheReceiverAnswers) {
  LinkSender sender({});
  EXPECT_EQ(sender.Start(), Bytes{kLinkStart});
  EXPECT_EQ(sender.Start(), Bytes{kLinkStart});
  EXPECT_EQ(sender.Take(Bytes{kLinkEstablished}), EndHeader());
  EXPECT_EQ(sender.Start(), Bytes{});  // the transfer under way
}

// With no items the sender answers the 0x13 with the end header and is done in that same call, so
// end_answer() is still empty.
TEST(LinkSender, NothingToSendIsTheEndHeaderAlone) {
  LinkSender sender({});
  EXPECT_EQ(sender.Start(), Bytes{kLinkStart});
  EXPECT_EQ(sender.Take(Bytes{kLinkEstablished}), EndHeader());
  EXPECT_TRUE(sender.done());
  EXPECT_FALSE(sender.end_answer());  // not waited for
}

// A plane of a capture, in the capture's own order: byte n is byte column
// 15 - n / 64 of row n % 64 counted from the top.
PlaneOrderBytes CaptureBytes(const ColourPlane& plane) {
  PlaneOrderBytes bytes{};
  for (int n = 0; n < kPlaneBytes; ++n) {
    // The byte columns run from right to left, each from the top down. Byte 0 covers pixels 120 to
    // 127 of row 0, byte 64 pixels 112 to 119 of row 0, and byte 1,023 pixels 0 to 7 of row 63.
    const int x = 8 * (15 - n / 64), y = n % 64;
    unsigned byte = 0;
    // The leftmost of the eight pixels ends up in the highest bit, because each step shifts the
    // earlier ones up.
    for (int i = 0; i < 8; ++i) byte = byte << 1 | (plane.Pixel(x + i, y) ? 1u : 0u);
    bytes[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(byte);
  }
  return bytes;
}

// Each case gives the receiver its bytes in the pieces of the script and compares the answers
// joined together, the error, what is waited for at the end, and what the receipt holds. Failed
// cases also expect an empty receipt.
TEST(LinkReceiver, AnswersEachTransferAndSaysWhatArrived) {
  struct Case {
    const char* what;
    std::vector<Step> script;
    Bytes answers;
    std::optional<LinkError> error;
    std::vector<int> pictures;  // the memories received
    bool backup = false, capture = false;
    // A transfer that has ended, well or with an error, waits for nothing, hence the default. The
    // cases that stop in the middle name what is still awaited.
    LinkWait waiting = LinkWait::kNothing;
  };
  const CalcPicture picture = RandomPlanes(3);
  const LinkItem item = PictureItem(3, picture);
  // The four data parts go in as one piece, so a single Take has to find and answer all four.
  const Bytes parts = Join({item.parts[0], item.parts[1], item.parts[2], item.parts[3]});
  Bytes bad_part = item.parts[1];
  // One bit of the data is flipped and the part's checksum left as it was, so the two no longer
  // agree.
  bad_part[100] ^= 4;
  Bytes bad_header = item.header;
  bad_header[20] = 0;
  Bytes program = PictureHeader(1);
  program[1] = 'T';
  // The header's last byte is its checksum, which makes up for the sum of the others. 'T' is 11
  // more than 'I', so the checksum goes down by 11, and the header is refused for its type and not
  // for a wrong sum.
  program.back() = static_cast<std::uint8_t>(program.back() + 'I' - 'T');
  // A capture's sheets come with a colour number each. The receipt is expected to hold the sheets
  // numbered 4, 1 and 2 as the planes 1, 2 and 3 of the same picture, so the number and not the
  // place decides where a sheet goes.
  const Bytes capture_parts = Join({CaptureDataPart(4, CaptureBytes(picture.Plane(1)), true),
                                    CaptureDataPart(1, CaptureBytes(picture.Plane(2)), false),
                                    CaptureDataPart(2, CaptureBytes(picture.Plane(3)), true)});
  const Bytes image(3'000, 0xA5);
  // The answers begin with 0x13 for the start byte, then one per packet: a picture and the end
  // header give 1 + 4 + 1 acceptances. A backup ends after its one data part and a capture after
  // its third sheet, with no end header, and bytes after the backup get no answer. The byte 0x22
  // drops the picture under way, so a new start byte is answered with 0x13 again and only memory 6
  // is received.
  const Case cases[] = {
      {"noise, then a start",
       {Bytes{0x00, 0xFF, 0x13, 0x16}},
       {0x13},
       {},
       {},
       false,
       false,
       LinkWait::kPacket},
      {"a program's start", {Bytes{0x15}}, {0x13}, {}, {}, false, false, LinkWait::kPacket},
      {"a picture and the end",
       {Bytes{0x16}, item.header, parts, EndHeader()},
       {0x13, 6, 6, 6, 6, 6, 6},
       {},
       {3}},
      {"two pictures",
       {Bytes{0x16}, item.header, parts, PictureHeader(6), parts, EndHeader()},
       {0x13, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
       {},
       {3, 6}},
      {"a header with a wrong checksum",
       {Bytes{0x16}, bad_header},
       {0x13, 0x2B},
       LinkError{LinkFailure::kBadChecksum, {}},
       {}},
      {"a program",
       {Bytes{0x16}, program},
       {0x13, 0x24},
       LinkError{LinkFailure::kUnknownType, {"TMG PC"}},
       {}},
      {"a data part with a wrong checksum",
       {Bytes{0x16}, item.header, item.parts[0], bad_part},
       {0x13, 6, 6, 0x2B},
       LinkError{LinkFailure::kBadChecksum, {}},
       {}},
      {"the data parts out of order",
       {Bytes{0x16}, item.header, item.parts[1]},
       {0x13, 6, 0x51},
       LinkError{LinkFailure::kBadDataPart, {"1", "1", "2"}},
       {}},
      {"a header cut short",
       {Bytes{0x16}, Bytes(item.header.begin(), item.header.begin() + 30), TimesOut{}},
       {0x13},
       LinkError{LinkFailure::kTruncated, {"30", "50"}},
       {}},
      {"a data part cut short",
       {Bytes{0x16}, item.header, Bytes(item.parts[0].begin(), item.parts[0].begin() + 2),
        TimesOut{}},
       {0x13, 6},
       LinkError{LinkFailure::kTruncated, {"2", "1030"}},
       {}},
      {"silence between packets",
       {Bytes{0x16}, item.header, TimesOut{}},
       {0x13, 6},
       LinkError{LinkFailure::kStopped, {}},
       {}},
      {"waiting for a start has no limit",
       {TimesOut{}},
       {},
       {},
       {},
       false,
       false,
       LinkWait::kStart},
      {"a backup, and bytes after it",
       {Bytes{0x16}, BackupHeader(image.size()), BackupDataPart(image), Bytes{0x16, ':'}},
       {0x13, 6, 6},
       {},
       {},
       true},
      {"a capture",
       {Bytes{0x16}, CaptureHeader(), capture_parts},
       {0x13, 6, 6, 6, 6},
       {},
       {},
       false,
       true},
      {"a communication error starts again",
       {Bytes{0x16}, item.header, Bytes{0x22, 0x16}, PictureHeader(6), parts, EndHeader()},
       {0x13, 6, 0x13, 6, 6, 6, 6, 6, 6},
       {},
       {6}},
  };
  for (const Case& c : cases) {
    Bytes accepted;
    LinkReceiver receiver([&accepted](std::span<const std::uint8_t> packet) {
      accepted.insert(accepted.end(), packet.begin(), packet.end());
    });
    Bytes answers;
    for (const Step& step : c.script) {
      if (const Bytes* bytes = std::get_if<Bytes>(&step)) {
        const Bytes answer = receiver.Take(*bytes);
        answers.insert(answers.end(), answer.begin(), answer.end());
      } else {
        // These scripts hold no Host step, so what is not bytes is the wait running out.
        receiver.TimedOut();
      }
    }
    EXPECT_EQ(answers, c.answers) << c.what;
    EXPECT_EQ(receiver.error(), c.error) << c.what;
    EXPECT_EQ(receiver.waiting(), c.waiting) << c.what;
    std::vector<int> memories;
    for (const ReceivedPicture& p : receiver.receipt().pictures) {
      memories.push_back(p.memory);
      // Every picture sent in the cases has the same planes, whatever its memory, so one
      // comparison serves them all.
      EXPECT_EQ(p.picture, picture) << c.what;
    }
    EXPECT_EQ(memories, c.pictures) << c.what;
    EXPECT_EQ(receiver.receipt().backup.has_value(), c.backup) << c.what;
    if (c.backup) {
      EXPECT_EQ(*receiver.receipt().backup, image) << c.what;
    }
    EXPECT_EQ(receiver.receipt().capture.has_value(), c.capture) << c.what;
    if (c.capture) {
      EXPECT_EQ(*receiver.receipt().capture, picture) << c.what;
    }
  }
}

// A sheet numbered 3 must leave every plane as it was, even when all its pixels are set. The full
// sheet numbered 1 fills the blue plane, and the empty one numbered 2 adds nothing, so exactly one
// plane differs from a blank picture.
TEST(LinkReceiver, ACapturesWhiteSheetFillsNoPlane) {
  ColourPlane full;
  full.bytes().fill(0xFF);
  const std::array<CapturePart, 3> parts = {CapturePart{3, CaptureBytes(full)},
                                            CapturePart{1, CaptureBytes(full)}, CapturePart{2, {}}};
  CalcPicture expected;
  expected.Plane(kBlue) = full;
  EXPECT_EQ(PictureFromCapture(parts), expected);
}

// The text written for a received image must equal the one the tests' own builder gives, for a
// full image and for an empty one.
TEST(LinkReceiver, ABackupReceivedIsTheBackupFileOfItsImage) {
  const std::vector<std::uint8_t> image = testing::BackupImage(testing::SixPictures());
  EXPECT_EQ(BackupFileText(image), testing::BackupText(image));
  EXPECT_EQ(BackupFileText({}), testing::BackupText({}));
}

// A picture goes to the memory its name gives, unless a memory is passed in, which then wins even
// over a name that gives none. A file without pictures is no error but an empty list; a backup is
// an error.
TEST(LinkItems, APictureFilesPicturesGoToTheMemoriesTheirNamesName) {
  const CalcPicture picture = RandomPlanes(9);
  std::string text = testing::PictureText(picture, 4, kTrailer);
  struct Case {
    const char* what;
    std::string file;
    std::optional<int> memory;
    std::vector<int> sent_to;
    std::optional<LinkError> error;
  };
  std::string renamed = text;
  // "Picture4" is eight characters, and the shorter "Sky" takes their place, which gives a name
  // with no memory number in it.
  renamed.replace(renamed.find("Picture4"), 8, "Sky");
  const Case cases[] = {
      {"its own memory", text, {}, {4}, {}},
      {"another memory", text, 6, {6}, {}},
      {"two pictures", text + testing::PictureText(picture, 1, kTrailer), {}, {4, 1}, {}},
      {"a name of no memory", renamed, {}, {}, LinkError{LinkFailure::kNoPictureMemory, {"Sky"}}},
      {"a name of no memory, another given", renamed, 2, {2}, {}},
      {"no picture", "Format:IMG\r\n", {}, {}, {}},
      {"a backup",
       testing::BackupText({1, 2, 3}),
       {},
       {},
       LinkError{LinkFailure::kBackupNotSent, {}}},
  };
  for (const Case& c : cases) {
    const auto items = PictureFileItems(AsBytes(c.file), c.memory);
    if (c.error) {
      ASSERT_FALSE(items.ok()) << c.what;
      EXPECT_EQ(items.error(), *c.error) << c.what;
      // A failed result holds no items, so the checks below must not be reached.
      continue;
    }
    ASSERT_TRUE(items.ok()) << c.what;
    std::vector<int> sent_to;
    for (const LinkItem& item : *items) {
      // Byte 18 of the header is the last character of the name: for "Picture4" the '4' less '0'
      // gives 4. The whole header and the item's name are then checked against that number.
      sent_to.push_back(item.header[18] - '0');
      EXPECT_EQ(item.header, PictureHeader(sent_to.back())) << c.what;
      EXPECT_EQ(item.name, "Picture" + std::to_string(sent_to.back())) << c.what;
      ASSERT_EQ(item.parts.size(), 4u) << c.what;
      for (int p = 1; p <= 3; ++p) {
        // The expected plane is worked out from the picture's pixels by a test helper, one byte at
        // a time, so it does not lean on the file's text. Plane p is item part p - 1.
        PlaneOrderBytes plane;
        for (int n = 0; n < kPlaneBytes; ++n)
          plane[static_cast<std::size_t>(n)] = testing::OrderByteOfPixels(picture.Plane(p), n);
        EXPECT_EQ(item.parts[static_cast<std::size_t>(p - 1)], PictureDataPart(p, plane)) << c.what;
      }
      // The written file has an empty fourth block, yet a fourth data part is still sent, all
      // zero.
      EXPECT_EQ(item.parts[3], PictureDataPart(4, {})) << c.what;
    }
    EXPECT_EQ(sent_to, c.sent_to) << c.what;
  }
}

// The fourth block belongs to none of the picture's three planes, so its bytes must pass from the
// file to the fourth data part unchanged, not be dropped or replaced by zeros.
TEST(LinkItems, ColourBlock4IsSentAsItStands) {
  std::string text = testing::PictureText(CalcPicture{}, 1, kTrailer);
  text.replace(DataPosition(4), 2, "01");            // byte 0
  // A data line is 16 pairs of digits and CR LF, 34 characters, so 63 * 34 skips 63 lines. Those
  // lines hold 63 * 16 = 1,008 bytes, hence the index below.
  text.replace(DataPosition(4) + 63 * 34, 2, "FF");  // the last line's first byte: byte 1008
  const auto items = PictureFileItems(AsBytes(text));
  ASSERT_TRUE(items.ok());
  PlaneOrderBytes fourth{};
  fourth[0] = 0x01;
  fourth[1'008] = 0xFF;
  EXPECT_EQ((*items)[0].parts[3], PictureDataPart(4, fourth));
}

}  // namespace
}  // namespace pixloom
