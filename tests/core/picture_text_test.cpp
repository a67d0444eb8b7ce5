// The picture file's text: its fixed lines, where each pixel's digit lands,
// the character positions a reader relies on, and the trailer.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/model/picture.h"
#include "core/model/picture_text.h"
#include "tests/support/picture_cells.h"
#include "tests/support/test_pictures.h"

namespace pixloom {
namespace {

using testing::NibbleDigit;
using testing::SetCellColour;
using testing::SetPixelColour;

using pixloom::testing::PictureText;

// The three fields come out in this order on the text's last three lines: the first after the
// fixed sentence, the second after "Time and date of conversion: ", the third alone on its line.
const PictureTrailer kTrailer{"maker@example.invalid", "15.12.2026 10:30:00", "Creator: unknown."};
// One data line of a plane with nothing set: 16 bytes at two hex digits each.
const std::string kZeros(32, '0');

// The lines of a text whose every line ends in CR LF.
std::vector<std::string> Lines(const std::string& text) {
  // A final CR LF adds no empty entry, while two in a row do give an empty line. Empty text gives
  // no lines at all.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text does not end in CR LF";
      // Without leaving the loop here, npos + 2 would wrap round to 1 and the scan would start
      // over for ever.
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// File line number (1-based) of data line L (1..64) of block c (1..4).
int FileLine(int block, int data_line) { return 22 + 66 * (block - 1) + data_line - 1; }

// An independent, slow spelling of the data lines: plane byte n of the byte
// order through OrderByte, each digit through NibbleDigit.
std::string ReferenceDataLine(const ColourPlane& plane, int data_line) {
  std::string line;
  for (int n = 16 * (data_line - 1); n < 16 * data_line; ++n) {
    const int byte = plane.OrderByte(n);
    // Bit 7 is the high bit, and each digit's bits are handed over highest first: byte 0x81 gives
    // "81".
    auto bit = [byte](int i) { return (byte >> i) & 1; };
    line += NibbleDigit(bit(7), bit(6), bit(5), bit(4));
    line += NibbleDigit(bit(3), bit(2), bit(1), bit(0));
  }
  return line;
}

TEST(PictureText, FixedLinesInTheirOrder) {
  const auto lines = Lines(PictureText(CalcPicture{}, 3, kTrailer));
  ASSERT_EQ(lines.size(), 287u);
  const std::vector<std::string> header = {"%Header Record {info at end of document.}",
                                           "Format:IMG",
                                           "Communication SW:0",
                                           "Data Type:PC",
                                           "Height:64",
                                           "Width:128",
                                           "Data Name:Picture3",
                                           "Group Name:",
                                           "Start Position:DR",
                                           "Direction:U",
                                           "Byte Direction:W",
                                           "Bit Weight:F",
                                           "Colors:4",
                                           "Sheets:1",
                                           "Option1:",
                                           "Option2:",
                                           "Option3:",
                                           "Option4:",
                                           "%Data Record"};
  for (std::size_t i = 0; i < header.size(); ++i)
    EXPECT_EQ(lines[i], header[i]) << "line " << i + 1;
  for (int block = 1; block <= 4; ++block) {
    // FileLine counts from 1 and the vector from 0, so -3 is two lines above the block's first
    // data line: index 19 for block 1.
    EXPECT_EQ(lines[static_cast<std::size_t>(FileLine(block, 1) - 3)], "Sheet:1");
    EXPECT_EQ(lines[static_cast<std::size_t>(FileLine(block, 1) - 2)],
              "Color:" + std::to_string(block));
  }
  EXPECT_EQ(lines[283], "%end");
  EXPECT_EQ(lines[284], "This CatFile is created with Varnholt's 'Pixloom'. maker@example.invalid");
  EXPECT_EQ(lines[285], "Time and date of conversion: 15.12.2026 10:30:00");
  EXPECT_EQ(lines[286], "Creator: unknown.");
}

TEST(PictureText, AllWhiteGivesZeroDataLinesInEveryBlock) {
  const auto lines = Lines(PictureText(CalcPicture{}, 1, kTrailer));
  for (int block = 1; block <= 4; ++block)
    for (int l = 1; l <= 64; ++l)
      EXPECT_EQ(lines[static_cast<std::size_t>(FileLine(block, l) - 1)], kZeros)
          << "block " << block << " line " << l;
}

struct PixelCase {
  const char* name;
  std::vector<std::tuple<int, int, int>> pixels;  // x, y, colour number
  std::map<int, std::string> lines;               // file line -> text; all others zero
};

// googletest finds this by argument-dependent lookup and prints a failing case by its name, not as
// raw bytes.
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class PictureTextPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PictureTextPixels, EachPixelLandsInItsDigit) {
  const PixelCase& c = GetParam();
  CalcPicture picture;
  for (const auto& [x, y, colour] : c.pixels) SetPixelColour(picture, x, y, colour);
  const auto lines = Lines(PictureText(picture, 1, kTrailer));
  for (int block = 1; block <= 4; ++block) {
    for (int l = 1; l <= 64; ++l) {
      const int file_line = FileLine(block, l);
      // A line missing from the case's map must be all zeros, so a pixel that also leaks into
      // another line or block fails too.
      const auto expected = c.lines.find(file_line);
      EXPECT_EQ(lines[static_cast<std::size_t>(file_line - 1)],
                expected == c.lines.end() ? kZeros : expected->second)
          << "line " << file_line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corners, PictureTextPixels,
    ::testing::Values(
        PixelCase{"BottomRightRed", {{127, 63, kRed}}, {{22, "01" + std::string(30, '0')}}},
        PixelCase{"TopLeftBlue", {{0, 0, kBlue}}, {{151, std::string(30, '0') + "80"}}},
        PixelCase{"TopRightAndBottomLeftGreen",
                  {{127, 0, kGreen}, {0, 63, kGreen}},
                  {{FileLine(3, 4), std::string(30, '0') + "01"},
                   {FileLine(3, 61), "80" + std::string(30, '0')}}},
        // Second byte column from the right, row 62: line 5's second byte.
        PixelCase{"ColumnFourteen",
                  {{112, 62, kRed}, {119, 62, kRed}},
                  {{FileLine(1, 5), "0081" + std::string(28, '0')}}},
        // The invalid colour is stored like white.
        PixelCase{"InvalidIsWhite", {{5, 5, kInvalidColour}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureText, DataLinesMatchTheByteOrderDigitForDigit) {
  // The fixed seed, and the generator's raw output rather than a distribution, give the same
  // picture on every run and platform.
  std::mt19937 random(7);
  CalcPicture picture;
  for (int k = 0; k < kPictureCells; ++k) SetCellColour(picture, k, static_cast<int>(random() % 4));
  const auto lines = Lines(PictureText(picture, 2, kTrailer));
  // Block 4 is left out here; the pixel cases above expect zeros throughout it.
  for (int c = 1; c <= 3; ++c)
    for (int l = 1; l <= 64; ++l)
      ASSERT_EQ(lines[static_cast<std::size_t>(FileLine(c, l) - 1)],
                ReferenceDataLine(picture.Plane(c), l))
          << "plane " << c << " line " << l;
}

class PictureTextPositions : public ::testing::TestWithParam<int> {};

TEST_P(PictureTextPositions, FixedPartHasTheSamePositionsForEveryMemory) {
  const int memory = GetParam();
  CalcPicture picture;
  // This pixel is the first in the byte order, so the data at position 300 begins with "01" and
  // can be told from a line of zeros.
  SetPixelColour(picture, 127, 63, kRed);
  const std::string text = PictureText(picture, memory, kTrailer);
  EXPECT_EQ(text.substr(282, 9), "Sheet:1\r\n");
  EXPECT_EQ(text.substr(291, 9), "Color:1\r\n");
  EXPECT_EQ(text.substr(300, 2), "01");
  for (int block = 1; block <= 4; ++block) {
    const std::size_t data = DataPosition(block);
    EXPECT_EQ(text.substr(data - 9, 9), "Color:" + std::to_string(block) + "\r\n");
    EXPECT_EQ(text.substr(data - 18, 9), "Sheet:1\r\n");
  }
  // A data line is 34 characters with its CR LF, so a block is 64 * 34 + 18 = 2194 long, and 300 +
  // 2194 = 2494.
  EXPECT_EQ(DataPosition(2), 2494u);
  EXPECT_EQ(DataPosition(3), 4688u);
  EXPECT_EQ(DataPosition(4), 6882u);
  // Block 4's data starts at 6882 and runs for 64 * 34 = 2176 characters, which puts "%end" at
  // 9058.
  EXPECT_EQ(text.substr(9058, 6), "%end\r\n");
  EXPECT_EQ(text.find("%end\r\n") + 6, kPictureTextFixedLength);
  const std::string fixed = text.substr(0, kPictureTextFixedLength);
  EXPECT_EQ(fixed.find("Color:1"), 291u);
  EXPECT_EQ(fixed.find("Color:1", 292), std::string::npos);
  // The memory number is a single digit, so this line keeps its 20 characters and nothing after it
  // shifts.
  EXPECT_EQ(text.substr(111, 20), "Data Name:Picture" + std::to_string(memory) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Memories, PictureTextPositions, ::testing::Values(1, 6));

TEST(PictureText, EmptyCreatorStillGivesItsLine) {
  const std::string text = PictureText(CalcPicture{}, 1, {"a@b", "1.1.2027", ""});
  ASSERT_GE(text.size(), 4u);
  // The first CR LF ends the time line, the second is the empty creator line itself.
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
  EXPECT_EQ(Lines(text).size(), 287u);
}

TEST(PictureText, HookRunsBeforeEachOfTheFortyEightByteColumns) {
  CalcPicture picture;
  SetPixelColour(picture, 0, 0, kGreen);  // the last byte column of plane 3
  std::string text;
  int calls = 0;
  BuildPictureText(text, picture, 1, kTrailer, [&] {
    ++calls;
    // The last column's digits are written only after the last call.
    if (calls == 48) {
      EXPECT_EQ(text.substr(DataPosition(3) + 63 * 34 + 30, 2), "00");
    }
  });
  // Three planes of 16 byte columns each.
  EXPECT_EQ(calls, 48);
  EXPECT_EQ(text.substr(DataPosition(3) + 63 * 34 + 30, 2), "80");
}

TEST(PictureText, BuildingAgainReplacesTheEarlierText) {
  CalcPicture red, green;
  SetPixelColour(red, 3, 3, kRed);
  SetPixelColour(green, 4, 4, kGreen);
  std::string text;
  BuildPictureText(text, red, 1, kTrailer);
  // The other memory, the shorter trailer and the moved pixel would each show up anything left
  // over from the first build.
  BuildPictureText(text, green, 5, {"x@y", "1.1.2027", "Me"});
  EXPECT_EQ(text, PictureText(green, 5, {"x@y", "1.1.2027", "Me"}));
}

TEST(PictureText, MemoryOutsideOneToSixIsTakenAsTheNearest) {
  // Index 6 is the seventh line, the one that carries the memory number.
  EXPECT_EQ(Lines(PictureText(CalcPicture{}, 0, kTrailer))[6], "Data Name:Picture1");
  EXPECT_EQ(Lines(PictureText(CalcPicture{}, 12, kTrailer))[6], "Data Name:Picture6");
}

}  // namespace
}  // namespace pixloom
