// The link's packets against literal bytes: the picture header of Picture1
// and the end header as captured, the other headers and the data parts as
// laid out, and every kind of broken packet refused with its error and the
// answer a receiver gives to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/link/link_packet.h"

namespace pixloom {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes Ff(std::size_t count) { return Bytes(count, 0xFF); }
Bytes Join(std::initializer_list<Bytes> pieces) {
  Bytes joined;
  for (const Bytes& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
  return joined;
}

// The sum of every byte after the first, by hand.
unsigned SumAfterColon(const Bytes& packet) {
  // Starting at 1 leaves out the ':'. Over a whole packet, checksum included, the result is 0 when
  // the checksum is right.
  unsigned sum = 0;
  for (std::size_t i = 1; i < packet.size(); ++i) sum += packet[i];
  return sum & 0xFF;
}

// A packet's last byte made its checksum again, after a change.
Bytes Resealed(Bytes packet) {
  // The old checksum must be zeroed first, or it would count in the new sum. A sum of 0 gives
  // 0x100, which the cast cuts to 0. The packet must not be empty, as back() needs a last byte.
  packet.back() = 0;
  packet.back() = static_cast<std::uint8_t>(0x100 - SumAfterColon(packet));
  return packet;
}

// The header of "Picture1" as a real calculator sent it.
const Bytes kPicture1Header = Join({Text(":IMG"),
                                    {0x00},
                                    Text("PC"),
                                    {0x00, 0x40, 0x00, 0x80},
                                    Text("Picture1"),
                                    Ff(8),
                                    Text("DRUWF"),
                                    {0x00, 0x04},
                                    {0x00, 0x01},
                                    Ff(13),
                                    {0x4B}});
// The letters E, N and D add up to 0xD7 and the 45 filler bytes to 0xD3 in the low byte. Together
// that is 0xAA, and 0x100 - 0xAA = 0x56.
const Bytes kEndHeader = Join({Text(":END"), Ff(45), {0x56}});

TEST(LinkHeader, Picture1IsTheCapturedHeaderChecksum0x4B) {
  ASSERT_EQ(kPicture1Header.size(), kHeaderSize);
  EXPECT_EQ(PictureHeader(1), kPicture1Header);
  EXPECT_EQ(SumAfterColon(kPicture1Header), 0u);
}

TEST(LinkHeader, TheEndHeaderIsTheCapturedOneChecksum0x56) {
  ASSERT_EQ(kEndHeader.size(), kHeaderSize);
  EXPECT_EQ(EndHeader(), kEndHeader);
}

TEST(LinkHeader, EachPictureMemoryChangesOnlyTheNameDigitAndTheChecksum) {
  for (int m = 1; m <= 6; ++m) {
    Bytes expected = kPicture1Header;
    // Byte 18 is the last character of the name, which starts at byte 11. Raising the digit by one
    // lowers the checksum by one, so Picture6 ends in 0x4B - 5 = 0x46.
    expected[18] = static_cast<std::uint8_t>('0' + m);
    expected[49] = static_cast<std::uint8_t>(0x4B - (m - 1));
    EXPECT_EQ(PictureHeader(m), expected) << "Picture" << m;
  }
}

TEST(LinkHeader, TheBackupAndCaptureHeadersAreLaidOutAsCaptured) {
  // The size field, 0x7802, is the image's 30,720 bytes plus 2 for the ':' and the checksum of its
  // data part. The final zero only holds the place that Resealed fills.
  const Bytes backup = Join({Text(":MEM"),
                             {0x00},
                             Text("BU"),
                             {0x00, 0x00, 0x78, 0x02},
                             Text("Backup"),
                             Ff(2),
                             Ff(8),
                             Text("GY355"),
                             Ff(2),
                             {0x00, 0x00, 0x08, 0x00, 0x00, 0x00},
                             Ff(9),
                             {0x00}});
  EXPECT_EQ(BackupHeader(30'720), Resealed(backup));  // 30,722 on the wire
  // This header has 40 bytes, not 50: 3 + 3 + 3 + 1 + 29 + 1.
  const Bytes capture = Join({Text(":DC"), {0x40, 0x80, 0x11}, Text("UWF"), {0x03}, Ff(29), {0}});
  EXPECT_EQ(CaptureHeader(), Resealed(capture));
}

TEST(LinkHeader, ParsesEveryHeaderTaken) {
  struct Case {
    const char* what;
    Bytes packet;
    LinkHeader header;
  };
  // The expected header holds the kind, the picture number and the backup's size, with 0 where one
  // does not apply. The size comes back without the 2 bytes added on the wire, and bytes behind a
  // complete header are ignored.
  const Case cases[] = {
      {"Picture1", kPicture1Header, {HeaderKind::kPicture, 1, 0}},
      {"Picture6", PictureHeader(6), {HeaderKind::kPicture, 6, 0}},
      {"the end", kEndHeader, {HeaderKind::kEnd, 0, 0}},
      {"a backup", BackupHeader(30'720), {HeaderKind::kBackup, 0, 30'720}},
      {"an empty backup", BackupHeader(0), {HeaderKind::kBackup, 0, 0}},
      {"a capture", CaptureHeader(), {HeaderKind::kCapture, 0, 0}},
      {"bytes after the header",
       Join({kPicture1Header, Text("xyz")}),
       {HeaderKind::kPicture, 1, 0}},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseHeader(c.packet);
    ASSERT_TRUE(parsed.ok()) << c.what << ": " << parsed.error().Message();
    EXPECT_EQ(*parsed, c.header) << c.what;
  }
}

// `packet` with `bytes` written at `at`, resealed.
Bytes Changed(const Bytes& packet, std::size_t at, const Bytes& bytes) {
  // The bytes overwrite and do not insert, so `at` plus their count must stay within the packet.
  // Without the new checksum a changed header would be refused for its sum, and the check of the
  // changed field would never be reached.
  Bytes changed = packet;
  std::copy(bytes.begin(), bytes.end(), changed.begin() + static_cast<std::ptrdiff_t>(at));
  return Resealed(changed);
}

TEST(LinkHeader, RefusesBrokenAndForeignHeadersWithTheirErrorAndAnswer) {
  // The answer follows from the error: a header of an unknown type or with too big a backup is
  // unsupported, a wrong sum has an answer of its own, and the other failures here count as a bad
  // header.
  struct Case {
    const char* what;
    Bytes packet;
    LinkError error;
    std::uint8_t answer;
  };
  Bytes bad_sum = kPicture1Header;
  bad_sum[49] ^= 1;
  Bytes no_colon = kPicture1Header;
  // The first byte is not part of the sum, so the checksum is still right and only the missing ':'
  // is left to refuse.
  no_colon[0] = ';';
  // A truncated packet reports the bytes it has and the bytes it needs. In reported types and
  // names a zero byte becomes a space, other control bytes are written like <0A>, and 0xFF ends
  // the text, so four of them at byte 15 leave "Pict". A backup's wire size must be at least 2, or
  // taking off the ':' and checksum would go below zero; the largest, 0xFFFFFFFF, is reported as
  // 4294967293.
  const Case cases[] = {
      {"nothing", {}, {LinkFailure::kTruncated, {"0", "50"}}, kLinkBadHeader},
      {"49 bytes",
       Bytes(kPicture1Header.begin(), kPicture1Header.end() - 1),
       {LinkFailure::kTruncated, {"49", "50"}},
       kLinkBadHeader},
      {"12 bytes", Bytes(12, ':'), {LinkFailure::kTruncated, {"12", "50"}}, kLinkBadHeader},
      {"no ':'", no_colon, {LinkFailure::kNotAPacket, {}}, kLinkBadHeader},
      {"a wrong checksum", bad_sum, {LinkFailure::kBadChecksum, {}}, kLinkBadChecksum},
      {"a program",
       Changed(kPicture1Header, 1, Join({Text("TXT"), {0}, Text("PG")})),
       {LinkFailure::kUnknownType, {"TXT PG"}},
       kLinkUnsupported},
      {"a list",
       Changed(kPicture1Header, 1, Join({Text("LT"), {1, 0}, Text("LT")})),
       {LinkFailure::kUnknownType, {"LT<01> LT"}},
       kLinkUnsupported},
      {"a one-colour capture",
       Changed(Bytes(CaptureHeader()), 1, Text("DD")),
       {LinkFailure::kUnknownType, {"DD"}},
       kLinkUnsupported},
      {"Picture7",
       Changed(kPicture1Header, 18, Text("7")),
       {LinkFailure::kBadPictureName, {"Picture7"}},
       kLinkBadHeader},
      {"a short name",
       Changed(kPicture1Header, 15, Ff(4)),
       {LinkFailure::kBadPictureName, {"Pict"}},
       kLinkBadHeader},
      {"a path as name",
       Changed(kPicture1Header, 11, Text("../x/y\n.")),
       {LinkFailure::kBadPictureName, {"../x/y<0A>."}},
       kLinkBadHeader},
      {"height 65",
       Changed(kPicture1Header, 8, {0x41}),
       {LinkFailure::kBadHeader, {}},
       kLinkBadHeader},
      {"width 256",
       Changed(kPicture1Header, 9, {0x01}),
       {LinkFailure::kBadHeader, {}},
       kLinkBadHeader},
      {"another layout",
       Changed(kPicture1Header, 27, Text("ULUWF")),
       {LinkFailure::kBadHeader, {}},
       kLinkBadHeader},
      {"3 colours",
       Changed(kPicture1Header, 33, {3}),
       {LinkFailure::kBadHeader, {}},
       kLinkBadHeader},
      {"2 sheets",
       Changed(kPicture1Header, 35, {2}),
       {LinkFailure::kBadHeader, {}},
       kLinkBadHeader},
      {"a backup of size 1",
       Changed(BackupHeader(0), 7, {0, 0, 0, 1}),
       {LinkFailure::kBadHeader, {}},
       kLinkBadHeader},
      {"a backup past the limit",
       BackupHeader(130'001),
       {LinkFailure::kBackupTooBig, {"130001", "130000"}},
       kLinkUnsupported},
      {"a backup of 4 GB",
       Changed(BackupHeader(0), 7, {0xFF, 0xFF, 0xFF, 0xFF}),
       {LinkFailure::kBackupTooBig, {"4294967293", "130000"}},
       kLinkUnsupported},
      {"a capture of 8 rows",
       Changed(CaptureHeader(), 3, {0x08}),
       {LinkFailure::kBadHeader, {}},
       kLinkBadHeader},
      {"a capture of 2 sheets",
       Changed(CaptureHeader(), 9, {0x02}),
       {LinkFailure::kBadHeader, {}},
       kLinkBadHeader},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseHeader(c.packet);
    ASSERT_FALSE(parsed.ok()) << c.what;
    EXPECT_EQ(parsed.error(), c.error) << c.what << ": " << parsed.error().Message();
    EXPECT_EQ(AnswerTo(parsed.error()), c.answer) << c.what;
  }
}

PlaneOrderBytes Counting(int start) {
  PlaneOrderBytes bytes;
  // The values wrap at 256, so Counting(7) has 0 at index 249. Neighbouring bytes differ, which
  // makes a plane shifted by one byte show.
  for (std::size_t n = 0; n < bytes.size(); ++n) bytes[n] = static_cast<std::uint8_t>(start + n);
  return bytes;
}

TEST(LinkDataPart, APicturePartIsSheetColourPlaneAndChecksum) {
  const PlaneOrderBytes plane = Counting(7);
  const Bytes part = PictureDataPart(3, plane);
  // Sheet and colour are two bytes each, high byte first. With the ':' before them, 1,024 plane
  // bytes and the checksum, that is 1 + 4 + 1,024 + 1 = 1,030.
  const Bytes expected =
      Resealed(Join({{':', 0x00, 0x01, 0x00, 0x03}, Bytes(plane.begin(), plane.end()), {0}}));
  EXPECT_EQ(part, expected);
  ASSERT_EQ(part.size(), 1'030u);
  const auto parsed = ParsePictureDataPart(part, 3);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(*parsed, plane);
}

TEST(LinkDataPart, RefusesBrokenPictureParts) {
  struct Case {
    const char* what;
    Bytes packet;
    int colour;
    LinkError error;
  };
  const Bytes good = PictureDataPart(2, Counting(0));
  Bytes bad_sum = good;
  bad_sum[500] ^= 0x10;
  // The words of kBadDataPart are the colour asked for, then the sheet and the colour found: "3",
  // "1", "2" is a part of colour 2 where 3 was due. Both changed parts carry a right checksum, so
  // the sum is not what refuses them.
  const Case cases[] = {
      {"cut short",
       Bytes(good.begin(), good.begin() + 600),
       2,
       {LinkFailure::kTruncated, {"600", "1030"}}},
      {"a wrong checksum", bad_sum, 2, {LinkFailure::kBadChecksum, {}}},
      {"another colour", good, 3, {LinkFailure::kBadDataPart, {"3", "1", "2"}}},
      {"sheet 2", Changed(good, 2, {2}), 2, {LinkFailure::kBadDataPart, {"2", "2", "2"}}},
      {"no ':'", Changed(good, 0, {0x16}), 2, {LinkFailure::kNotAPacket, {}}},
  };
  for (const Case& c : cases) {
    const auto parsed = ParsePictureDataPart(c.packet, c.colour);
    ASSERT_FALSE(parsed.ok()) << c.what;
    EXPECT_EQ(parsed.error(), c.error) << c.what << ": " << parsed.error().Message();
  }
}

TEST(LinkDataPart, ACapturePartIsTakenWithOrWithoutItsCodeInTheChecksum) {
  const PlaneOrderBytes bytes = Counting(100);
  for (const bool with_code : {true, false}) {
    const Bytes part = CaptureDataPart(4, bytes, with_code);
    ASSERT_EQ(part.size(), kCaptureDataPartSize);
    EXPECT_EQ(part[1], 4);
    unsigned sum = 0;
    // Byte 1 is the colour code; starting at 2 leaves it out, as the sender does when with_code is
    // false.
    for (std::size_t i = with_code ? 1 : 2; i < part.size(); ++i) sum += part[i];
    EXPECT_EQ(sum & 0xFF, 0u) << with_code;
    // Code 4 is accepted with 1 as the second argument, so the two need not agree and the caller
    // takes the code from the result.
    const auto parsed = ParseCaptureDataPart(part, 1);
    ASSERT_TRUE(parsed.ok()) << with_code;
    EXPECT_EQ(parsed->colour_code, 4);
    EXPECT_EQ(parsed->bytes, bytes);
  }
  Bytes bad = CaptureDataPart(2, bytes, true);
  // The first data byte goes from 100 to 101, so the sum is 1 with code 2 counted and 255 without
  // it. Neither is 0, and the part is refused.
  bad[2] ^= 1;
  EXPECT_EQ(ParseCaptureDataPart(bad, 2).error(), (LinkError{LinkFailure::kBadChecksum, {}}));
  EXPECT_EQ(ParseCaptureDataPart(CaptureDataPart(5, bytes, true), 3).error(),
            (LinkError{LinkFailure::kBadDataPart, {"3", "1", "5"}}));
}

TEST(LinkDataPart, ABackupPartIsTheImageBetweenColonAndChecksum) {
  const Bytes image = {1, 2, 3, 0xFF};
  const Bytes part = BackupDataPart(image);
  // The image adds up to 0x105, of which 5 remains in the low byte, so the checksum is 0xFB.
  EXPECT_EQ(part, (Bytes{':', 1, 2, 3, 0xFF, static_cast<std::uint8_t>(0x100 - 0x105 % 256)}));
  EXPECT_EQ(*ParseBackupDataPart(part), image);
  // An empty image still makes a part of two bytes, the ':' and a checksum of 0; a lone ':' is one
  // short, as the last check shows.
  EXPECT_EQ(*ParseBackupDataPart(BackupDataPart({})), Bytes{});
  Bytes bad = part;
  bad[3] = 4;
  EXPECT_EQ(ParseBackupDataPart(bad).error(), (LinkError{LinkFailure::kBadChecksum, {}}));
  EXPECT_EQ(ParseBackupDataPart(Bytes{':'}).error(),
            (LinkError{LinkFailure::kTruncated, {"1", "2"}}));
}

TEST(LinkError, EveryTextFillsItsWords) {
  EXPECT_EQ((LinkError{LinkFailure::kTruncated, {"600", "1030"}}).Message(),
            "A packet from the calculator ended after 600 of its 1030 bytes: was the cable "
            "pulled out?");
  // kCount ends the loop, so a failure added before it is tested as well. A "{}" left in the text
  // means it has more places than the three words given.
  for (int f = 0; f < static_cast<int>(LinkFailure::kCount); ++f) {
    const std::string text = LinkError{static_cast<LinkFailure>(f), {"W1", "W2", "W3"}}.Message();
    EXPECT_FALSE(text.empty()) << f;
    EXPECT_EQ(text.find("{}"), std::string::npos) << f;
  }
}

}  // namespace
}  // namespace pixloom
