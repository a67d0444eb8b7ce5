// Reading ".cat" files: the lines, the scan for
// "Color:1" and the decoding of a picture from its three plane windows.
#include "core/model/cat_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/line_scanner.h"
#include "core/model/picture_text.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

namespace pixloom {
namespace {

using pixloom::testing::PictureFileText;
using pixloom::testing::RandomPlanes;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Where digit d (0 to 2,047) of plane c stands in a file laid out as the
// program writes it: block 1's data at 300, blocks 2,194 apart, 34
// characters to a data line.
std::size_t DigitPosition(int c, std::size_t d) {
  return 300 + 2'194 * static_cast<std::size_t>(c - 1) + 34 * (d / 32) + d % 32;
}

CalcPicture Decoded(std::string_view text) {
  const std::vector<std::uint8_t> file = Bytes(text);
  CalcPicture picture;
  const std::size_t c = FindPicture(file, 1);
  EXPECT_NE(c, std::string_view::npos);
  if (c != std::string_view::npos) DecodePicture(file, c, picture);
  return picture;
}

// A line as the scanner reports it: its text (as far as it keeps it), where
// it starts, and whether it is the last.
struct Seen {
  std::string head;
  std::uint64_t begin, length;
  bool last;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& line) {
  return out << '{' << ::testing::PrintToString(line.head) << " at " << line.begin << ", "
             << line.length << (line.last ? ", last}" : "}");
}

std::vector<Seen> Scan(std::string_view text, std::size_t chunk) {
  std::vector<Seen> seen;
  LineScanner scanner;
  auto take = [&seen](const ScannedLine& line) {
    EXPECT_EQ(line.index, seen.size());
    seen.push_back({std::string(line.head()), line.begin, line.length, line.last});
    return true;
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size(); at += chunk)
    scanner.Feed({bytes + at, std::min(chunk, text.size() - at)}, take);
  scanner.Finish(take);
  return seen;
}

TEST(LineScanner, EndsLinesAtCrLfOnly) {
  struct Case {
    std::string text;
    std::vector<Seen> lines;
  };
  const std::string long_line(100, 'x');
  const Case cases[] = {
      {"", {}},
      {"a", {{"a", 0, 1, true}}},
      {"a\r\n", {{"a", 0, 1, true}}},                         // the last break starts no new line
      {"a\r\n\r\n", {{"a", 0, 1, false}, {"", 3, 0, true}}},  // an empty last line
      {"\r\n", {{"", 0, 0, true}}},
      {"a\r\nb", {{"a", 0, 1, false}, {"b", 3, 1, true}}},
      {"a\nb\n", {{"a\nb\n", 0, 4, true}}},  // an LF alone ends no line
      {"a\rb\r", {{"a\rb\r", 0, 4, true}}},  // nor does a CR alone
      {"a\r\r\nb", {{"a\r", 0, 2, false}, {"b", 4, 1, true}}},
      {"a\n\r\nb", {{"a\n", 0, 2, false}, {"b", 4, 1, true}}},
      {"\n\r", {{"\n\r", 0, 2, true}}},
      {std::string("a\0b\r\n", 5), {{std::string("a\0b", 3), 0, 3, true}}},
      // A long line keeps only its head, and counts all of it.
      {long_line + "\r\nb\r\n",
       {{std::string(ScannedLine::kHeadSize, 'x'), 0, 100, false}, {"b", 102, 1, true}}},
  };
  for (const auto& c : cases)
    for (std::size_t chunk : {1, 2, 3, 64}) {
      EXPECT_EQ(Scan(c.text, chunk), c.lines)
          << ::testing::PrintToString(c.text) << " in chunks of " << chunk;
    }
}

TEST(LineScanner, StopsWhenTold) {
  LineScanner scanner;
  int calls = 0;
  auto first_two = [&calls](const ScannedLine&) { return ++calls < 2; };
  const std::string text = "a\r\nb\r\nc\r\nd";
  EXPECT_FALSE(
      scanner.Feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, first_two));
  scanner.Finish(first_two);
  EXPECT_EQ(calls, 2);
}

TEST(LineScanner, FindsTheLastLineFromTheEnd) {
  // The same start as the forward scan gives its last line.
  for (const std::string text :
       {"", "a", "a\r\n", "a\r\n\r\n", "\r\n", "a\r\nb", "a\nb\n", "a\r\r\nb", "a\r\r\n", "a\r\n\r",
        "\r\n\r\n\r\n", "x\r\nlast\r\n", "\n\r\n"}) {
    const std::vector<Seen> lines = Scan(text, 64);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(LastLineBegin({bytes, text.size()}), lines.empty() ? 0 : lines.back().begin)
        << ::testing::PrintToString(text);
  }
}

TEST(PictureScan, FindsEveryColour1AfterTheFirstByte) {
  struct Case {
    std::string_view text;
    std::vector<std::size_t> found;
  };
  const Case cases[] = {
      {"", {}},
      {"Color:1", {}},  // position 0 is never examined
      {"Color:1Color:1", {7}},
      {"xColor:1", {1}},  // ending exactly at the file's end
      {"xColor:", {}},    // cut short by the end of the file
      {"xColor:\0", {}},
      {"Colors:4\r\nColor:2\r\ncolor:1 COLOR:1", {}},
      {"\r\nColor:1\r\nColor:1\r\n", {2, 11}},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> file = Bytes(c.text);
    std::vector<std::size_t> found;
    for (std::size_t at = FindPicture(file, 1); at != std::string_view::npos;
         at = FindPicture(file, at + 1))
      found.push_back(at);
    EXPECT_EQ(found, c.found) << c.text;
  }
  // Asking from 0 still skips the first byte.
  EXPECT_EQ(FindPicture(Bytes("Color:1"), 0), std::string_view::npos);
}

TEST(PictureDecoding, AFileAsTheProgramWritesItDecodesToItsPicture) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const CalcPicture picture = RandomPlanes(seed);
    const std::string text = PictureFileText(picture);
    ASSERT_EQ(text.find("Color:1"), 291u);
    EXPECT_TRUE(Decoded(text) == picture) << "seed " << seed;
  }
}

TEST(PictureDecoding, HandMadeFixtureHasItsFourCornerPixels) {
  const std::string text = testing::ReadText(std::string(PIXLOOM_TEST_DATA) + "/cat/corners.cat");
  ASSERT_EQ(text.size(), 9'163u);
  const CalcPicture picture = Decoded(text);
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) {
      int expected = kWhite;
      if (x == 127 && y == 63) expected = kRed;
      if (x == 0 && y == 0) expected = kBlue;
      if ((x == 127 && y == 0) || (x == 0 && y == 63)) expected = kGreen;
      ASSERT_EQ(picture.DrawnColour(x, y), expected) << x << ", " << y;
    }
}

TEST(PictureDecoding, OnlyDigitsOneToNineAndUpperCaseAToFSetCells) {
  struct Case {
    char digit;
    int value;
  };
  const Case cases[] = {
      {'0', 0},  {'1', 1}, {'7', 7},    {'9', 9},    {'A', 10}, {'C', 12},
      {'F', 15}, {'a', 0}, {'c', 0},    {'f', 0},    {' ', 0},  {'G', 0},
      {':', 0},  {'@', 0}, {'\x80', 0}, {'\xFF', 0}, {'\0', 0},
  };
  for (const auto& c : cases) {
    std::string text = PictureFileText(CalcPicture{});
    // The high digit of plane 1's first byte: pixels 120 to 123 of the bottom row.
    text[DigitPosition(1, 0)] = c.digit;
    const CalcPicture picture = Decoded(text);
    EXPECT_EQ(picture.Plane(1).OrderByte(0), c.value << 4) << "digit " << int(c.digit);
    for (int x = 120; x < 124; ++x)
      EXPECT_EQ(picture.Plane(1).Pixel(x, 63), ((c.value >> (123 - x)) & 1) == 1) << c.digit << x;
  }
}

TEST(PictureDecoding, LowerCaseDataLinesDrawNothing) {
  CalcPicture full;
  for (int c = 1; c <= 3; ++c)
    for (int n = 0; n < kPlaneBytes; ++n) full.Plane(c).SetOrderByte(n, 0xAB);
  std::string text = PictureFileText(full);
  const CalcPicture upper = Decoded(text);
  EXPECT_TRUE(upper == full);
  for (std::size_t i = 300; i < text.find("Color:4"); ++i)
    if (text[i] == 'A' || text[i] == 'B') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  EXPECT_TRUE(Decoded(text) == CalcPicture{});
}

TEST(PictureDecoding, OverlappingPlanesAreDrawnGreenOverBlueOverRed) {
  std::string text = PictureFileText(CalcPicture{});
  // Digit 0 of each plane holds pixels 120..123 of the bottom row; "8" the leftmost.
  text[DigitPosition(1, 0)] = 'E';  // red at 120, 121, 122
  text[DigitPosition(2, 0)] = 'C';  // blue at 120, 121
  text[DigitPosition(3, 0)] = '8';  // green at 120
  const CalcPicture picture = Decoded(text);
  EXPECT_EQ(picture.DrawnColour(120, 63), kGreen);
  EXPECT_EQ(picture.DrawnColour(121, 63), kBlue);
  EXPECT_EQ(picture.DrawnColour(122, 63), kRed);
  EXPECT_EQ(picture.DrawnColour(123, 63), kWhite);
  EXPECT_TRUE(picture.Plane(1).Pixel(120, 63));  // every plane keeps its own cell
}

TEST(PictureDecoding, TheThirdWindowAloneStartsOnItsColourLinesLineEnd) {
  // Digits where the CR LF before each block's data would be: only the
  // third window, which starts two characters early, takes them in; its
  // last two digits then fall outside it.
  CalcPicture picture;
  for (int c = 1; c <= 3; ++c) picture.Plane(c).SetOrderByte(1'023, 0x0F);
  std::string text = PictureFileText(picture);
  for (int c = 1; c <= 3; ++c) text.replace(DigitPosition(c, 0) - 2, 2, "F1");
  const CalcPicture decoded = Decoded(text);
  for (int c = 1; c <= 2; ++c) {
    EXPECT_EQ(decoded.Plane(c).OrderByte(0), 0) << "plane " << c;
    EXPECT_EQ(decoded.Plane(c).OrderByte(1'023), 0x0F) << "plane " << c;
  }
  EXPECT_EQ(decoded.Plane(3).OrderByte(0), 0xF1);
  EXPECT_EQ(decoded.Plane(3).OrderByte(1), 0);
  EXPECT_EQ(decoded.Plane(3).OrderByte(1'023), 0);  // "0F" shifted out of the window
}

TEST(PictureDecoding, LineBreaksAnywhereInAWindowAreDropped) {
  // Each block's 2,176 characters hold the same 2,048 digits, broken into
  // lines of odd lengths with CR LF, lone LF and lone CR. The last two stay
  // CR LF: the third window starts two characters early and ends before them.
  const CalcPicture picture = RandomPlanes(7);
  const std::string text = PictureFileText(picture);
  std::string reflowed = text;
  std::mt19937 random(11);
  for (int c = 1; c <= 3; ++c) {
    const std::size_t begin = DigitPosition(c, 0);
    std::string digits;
    for (std::size_t i = begin; i < begin + 2'176; ++i)
      if (text[i] != '\r' && text[i] != '\n') digits += text[i];
    ASSERT_EQ(digits.size(), 2'048u);
    std::string block;
    std::size_t breaks = 126;
    for (char digit : digits) {
      while (breaks > 0 && random() % 12 == 0) {
        block += "\r\n\r"[random() % 3];
        --breaks;
      }
      block += digit;
    }
    block.append(breaks, '\n');
    block += "\r\n";
    ASSERT_EQ(block.size(), 2'176u);
    reflowed.replace(begin, block.size(), block);
  }
  ASSERT_EQ(reflowed.size(), text.size());
  EXPECT_TRUE(Decoded(reflowed) == picture);
}

TEST(PictureDecoding, DigitsPastTheEndOfTheFileDrawNothing) {
  CalcPicture full;
  for (int c = 1; c <= 3; ++c)
    for (int n = 0; n < kPlaneBytes; ++n) full.Plane(c).SetOrderByte(n, 0xFF);
  const std::string text = PictureFileText(full);
  struct Case {
    const char* what;
    std::size_t length;
    int plane, last_full_byte;  // the last byte of `plane` still whole; -1: none
    bool half_byte;             // the next byte has its high digit only
  };
  const Case cases[] = {
      {"plane 3 missing", DigitPosition(3, 0), 3, -1, false},
      {"plane 3 with one digit", DigitPosition(3, 0) + 1, 3, -1, true},
      {"plane 3 with one byte", DigitPosition(3, 0) + 2, 3, 0, false},
      {"plane 3 with one line", DigitPosition(3, 32), 3, 15, false},
      {"plane 2 half done", DigitPosition(2, 1'025), 2, 511, true},
      {"plane 1 with nothing", 300, 1, -1, false},
      {"only Color:1", 298, 1, -1, false},
  };
  for (const auto& c : cases) {
    const CalcPicture picture = Decoded(std::string_view(text).substr(0, c.length));
    for (int p = 1; p <= 3; ++p)
      for (int n = 0; n < kPlaneBytes; ++n) {
        int expected = 0xFF;
        if (p > c.plane || (p == c.plane && n > c.last_full_byte)) expected = 0;
        if (p == c.plane && n == c.last_full_byte + 1 && c.half_byte) expected = 0xF0;
        ASSERT_EQ(picture.Plane(p).OrderByte(n), expected)
            << c.what << ": plane " << p << " byte " << n;
      }
  }
}

TEST(PictureDecoding, OnlyTheDistanceFromColour1Counts) {
  // Whatever comes before "Color:1", the windows are found from it.
  const CalcPicture picture = RandomPlanes(5);
  const std::string text = PictureFileText(picture);
  const std::string shifted = "xyz" + text.substr(100);
  EXPECT_TRUE(Decoded(shifted) == picture);
  // A decoded picture replaces everything an earlier one left.
  const std::vector<std::uint8_t> file = Bytes(text);
  CalcPicture reused = RandomPlanes(6);
  DecodePicture(file, 291, reused);
  EXPECT_TRUE(reused == picture);
}

}  // namespace
}  // namespace pixloom
