// Backups: the start line, the hexadecimal data lines, the picture table and
// the pictures it places in the image.
#include "core/model/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/line_scanner.h"

namespace pixloom {
namespace {

using Lines = std::vector<std::string>;
using Image = std::vector<std::uint8_t>;

struct Decoded {
  bool found = false;  // a line "%Data Record"
  Image image;
  std::string bad_pair;
};

// A backup's text, as the run reads it: its lines located in one pass, then
// its data lines decoded in a second, both fed `chunk` bytes at a time.
Decoded DecodeText(const std::string& text, std::size_t chunk) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  BackupDataLines data;
  LineScanner scanner;
  auto take = [&data](const ScannedLine& line) { return data.Take(line); };
  for (std::size_t at = 0; at < text.size(); at += chunk)
    scanner.Feed({bytes + at, std::min(chunk, text.size() - at)}, take);
  scanner.Finish(take);

  Decoded decoded;
  decoded.found = data.found();
  if (!decoded.found) return decoded;
  BackupDataDecoder decoder;
  const std::uint64_t end = data.End(LastLineBegin({bytes, text.size()}));
  for (auto at = data.begin(); at < end; at += chunk) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, end - at));
    const auto fed = decoder.Feed({bytes + at, size}, decoded.image);
    if (!fed) {
      decoded.bad_pair = fed.error().pair;
      break;
    }
  }
  return decoded;
}

std::string Join(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The sizes a file's bytes come in; a pair, a CR LF or a line may be split
// between two of them.
constexpr std::size_t kChunks[] = {1, 2, 3, 7, 1 << 16};

TEST(BackupStart, IsTheFirstLineExactlyDataRecord) {
  struct Case {
    std::string text;
    bool found;
    Image image;
  } cases[] = {
      {"%Data Record\r\n01\r\nzz\r\n", true, {1}},
      {"a\r\n%Data Record\r\n01\r\n%Data Record\r\n", true, {1}},
      {"%Data Record \r\n%data record\r\n %Data Record\r\n01\r\nzz", false, {}},
      {"%Data Record\n01\r\n02\r\n", false, {}},  // an LF alone ends no line
      {"", false, {}},
  };
  for (const Case& c : cases)
    for (std::size_t chunk : kChunks) {
      const Decoded decoded = DecodeText(c.text, chunk);
      EXPECT_EQ(decoded.found, c.found) << c.text << " in chunks of " << chunk;
      EXPECT_EQ(decoded.image, c.image) << c.text << " in chunks of " << chunk;
    }
}

struct HexCase {
  const char* what;
  Lines lines;  // the whole file's lines, each ended by CR LF
  Image image;
  std::string bad_pair;
};

class BackupHexData : public ::testing::TestWithParam<HexCase> {};

TEST_P(BackupHexData, DecodesPairsFromEachDataLine) {
  const HexCase& c = GetParam();
  for (std::size_t chunk : kChunks) {
    const Decoded decoded = DecodeText(Join(c.lines), chunk);
    ASSERT_TRUE(decoded.found);
    EXPECT_EQ(decoded.image, c.image) << "in chunks of " << chunk;
    EXPECT_EQ(decoded.bad_pair, c.bad_pair) << "in chunks of " << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupHexData,
    ::testing::Values(
        HexCase{"odd last character ignored", {"%Data Record", "0A1b2", "end"}, {0x0A, 0x1B}, ""},
        HexCase{"both cases", {"%Data Record", "aBcD09fF", "end"}, {0xAB, 0xCD, 0x09, 0xFF}, ""},
        HexCase{"lines in order", {"x", "%Data Record", "01", "0203", "end"}, {1, 2, 3}, ""},
        HexCase{"empty data lines add nothing", {"%Data Record", "", "01", "", "end"}, {1}, ""},
        HexCase{"even digits then one blank", {"%Data Record", "0A1B ", "end"}, {0x0A, 0x1B}, ""},
        HexCase{"odd digits then a blank", {"%Data Record", "0A1 ", "end"}, {0x0A}, "1 "},
        HexCase{"a blank between pairs", {"%Data Record", "0A 1B", "end"}, {0x0A}, " 1"},
        HexCase{"a non-digit", {"%Data Record", "00", "G1", "end"}, {0x00}, "G1"},
        HexCase{"a second start line is data",
                {"%Data Record", "FF", "%Data Record", "end"},
                {0xFF},
                "%D"},
        HexCase{"the last line is never decoded", {"%Data Record", "01", "zz"}, {1}, ""},
        HexCase{"an empty last line", {"%Data Record", "01", "02", ""}, {1, 2}, ""},
        HexCase{"start line last", {"a", "%Data Record"}, {}, ""},
        HexCase{"start line last but one", {"%Data Record", "0102"}, {}, ""},
        HexCase{"a byte above 127 in a pair", {"%Data Record", "0\xC3", "end"}, {}, "0\xC3"},
        // Only CR LF ends a line: a lone CR or LF is a character, and spoils
        // the pair it falls in, unless it is a line's odd last character.
        HexCase{"a lone CR inside a line", {"%Data Record", "0A1\rB2C", "end"}, {0x0A}, "1\r"},
        HexCase{"a lone LF inside a line", {"%Data Record", "0A\n1B", "end"}, {0x0A}, "\n1"},
        HexCase{"a CR as the odd last character", {"%Data Record", "0A\r", "end"}, {0x0A}, ""},
        HexCase{"a CR pair", {"%Data Record", "0A\r\r", "end"}, {0x0A}, "\r\r"}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST(BackupHexData, DecodesEveryByteValue) {
  Lines lines = {"%Data Record"};
  Image expected;
  for (int high = 0; high < 16; ++high) {
    std::string line;
    for (int low = 0; low < 16; ++low) {
      line += "0123456789abcdef"[high];
      line += "0123456789ABCDEF"[low];
      expected.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    lines.push_back(line);
  }
  lines.emplace_back("%End");
  EXPECT_EQ(DecodeText(Join(lines), 1 << 16).image, expected);
}

TEST(BackupHexData, StopsForGoodAtABadPair) {
  BackupDataDecoder decoder;
  Image image;
  const std::string text = "01zz\r\n02\r\n";
  const auto first =
      decoder.Feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, image);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().pair, "zz");
  const auto later = decoder.Feed({reinterpret_cast<const std::uint8_t*>("03\r\n"), 4}, image);
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().pair, "zz");
  EXPECT_EQ(image, Image{1});
}

// An image of `size` bytes, zero but for the picture table's entries.
Image ImageWithTable(std::size_t size, const std::vector<std::uint16_t>& positions) {
  Image image(size);
  for (std::size_t k = 0; k < positions.size(); ++k) {
    image[1'039 + 2 * k] = static_cast<std::uint8_t>(positions[k] >> 8);
    image[1'040 + 2 * k] = static_cast<std::uint8_t>(positions[k]);
  }
  return image;
}

TEST(PictureTable, EntriesAreBigEndianAfterByte1038) {
  const Image image = ImageWithTable(1'051, {0x0102, 0x0304, 0xFFFF, 0x0000, 0x8000, 0x00FF});
  const std::size_t expected[] = {0x0102, 0x0304, 0xFFFF, 0, 0x8000, 0x00FF};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(PicturePosition(image, k), expected[k - 1]) << k;
}

TEST(PictureTable, BytesPastAShortImageReadAsZero) {
  Image image = ImageWithTable(1'051, {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x1111, 0x2222});
  image.resize(1'046);  // ends inside entry 4, after its high byte
  EXPECT_EQ(PicturePosition(image, 3), 0x9ABCu);
  EXPECT_EQ(PicturePosition(image, 4), 0xDE00u);
  EXPECT_EQ(PicturePosition(image, 5), 0u);
  EXPECT_EQ(PicturePosition(Image{}, 1), 0u);
}

TEST(BackupPicture, ThreePlanesOf1024BytesInTheByteOrder) {
  Image image(4'000);
  const std::size_t at = 100;
  for (std::size_t i = 0; i < 3'072; ++i)
    image[at + i] = static_cast<std::uint8_t>(i * 7 + i / 1'024);
  CalcPicture picture;
  DecodeBackupPicture(image, at, picture);
  for (int c = 1; c <= 3; ++c)
    for (int n = 0; n < kPlaneBytes; ++n)
      ASSERT_EQ(picture.Plane(c).OrderByte(n),
                image[at + 1'024 * static_cast<std::size_t>(c - 1) + static_cast<std::size_t>(n)])
          << "plane " << c << " byte " << n;
  // Byte 0 of plane 1 is the bottom-right byte column's bottom row.
  Image single(3'072);
  single[0] = 0x01;              // red (127, 63)
  single[1'024 + 1'023] = 0x80;  // blue (0, 0)
  single[2'048 + 63] = 0x01;     // green (127, 0)
  DecodeBackupPicture(single, 0, picture);
  EXPECT_EQ(picture.DrawnColour(127, 63), kRed);
  EXPECT_EQ(picture.DrawnColour(0, 0), kBlue);
  EXPECT_EQ(picture.DrawnColour(127, 0), kGreen);
  EXPECT_EQ(picture.DrawnColour(126, 63), kWhite);
}

TEST(BackupPicture, BytesPastTheImageDrawWhite) {
  struct Case {
    std::size_t image_size, position;
    int full_bytes;
  };  // full_bytes: from the start, in order
  const Case cases[] = {
      {3'072, 0, 3'072},  {3'071, 0, 3'071}, {2'000, 0, 2'000},  // plane 2 cut, plane 3 missing
      {1'000, 1'000, 0},   // the picture starts at the image's end
      {1'000, 65'535, 0},  // far beyond it
  };
  for (const auto& c : cases) {
    const Image image(c.image_size, 0xFF);
    CalcPicture picture;
    for (int p = 1; p <= 3; ++p)
      picture.Plane(p).bytes().fill(0x55);  // what an earlier picture left
    DecodeBackupPicture(image, c.position, picture);
    for (int p = 1; p <= 3; ++p)
      for (int n = 0; n < kPlaneBytes; ++n) {
        const int index = 1'024 * (p - 1) + n;
        ASSERT_EQ(picture.Plane(p).OrderByte(n), index < c.full_bytes ? 0xFF : 0)
            << c.image_size << "/" << c.position << ": plane " << p << " byte " << n;
      }
  }
}

}  // namespace
}  // namespace pixloom
