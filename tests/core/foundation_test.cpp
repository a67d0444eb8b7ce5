// The picture model's cell and byte orders, the path rules and the clock
// helpers everything else builds on.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/model/paths.h"
#include "core/model/picture.h"
#include "core/runs/host_prompts.h"
#include "core/system/local_time.h"
#include "tests/support/picture_cells.h"

namespace pixloom {
namespace {

using testing::NibbleDigit;
using testing::SetPixelColour;

// Fields of one to four bytes in either order; bytes past the end read as
// zero, also where the offset is near the largest.
TEST(ByteFields, BothOrdersReadAndWriteAndEndInZeros) {
  const std::vector<std::uint8_t> bytes = {0x12, 0x34, 0x56, 0x78, 0x9A};
  struct Case {
    std::size_t offset;
    int count;
    std::uint32_t little, big;
  };
  // Missing bytes count as zeros in their own place: offset 3 with count 4 finds 0x78 and 0x9A,
  // which makes 0x00009A78 little-endian but 0x789A0000 big-endian. In the last case offset + 2
  // wraps round to 0, so a range check made after the addition would let 0x12 and 0x34 in.
  const Case cases[] = {
      {0, 1, 0x12, 0x12},         {0, 2, 0x3412, 0x1234},
      {1, 3, 0x785634, 0x345678}, {1, 4, 0x9A785634, 0x3456789A},
      {3, 4, 0x9A78, 0x789A0000}, {5, 2, 0, 0},
      {SIZE_MAX - 1, 4, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadUintLE(bytes, c.offset, c.count), c.little) << c.offset << "+" << c.count;
    EXPECT_EQ(ReadUintBE(bytes, c.offset, c.count), c.big) << c.offset << "+" << c.count;
  }
  std::uint8_t field[6] = {};
  PutBE16(field, 0xABCD);
  PutBE32(field + 2, 0x01020304);
  EXPECT_EQ(ReadUintBE(field, 0, 2), 0xABCDu);
  EXPECT_EQ(ReadUintBE(field, 2, 4), 0x01020304u);
  PutLE16(field, 0xABCD);
  PutLE32(field + 2, 0x01020304);
  EXPECT_EQ(ReadUintLE(field, 0, 2), 0xABCDu);
  EXPECT_EQ(ReadUintLE(field, 2, 4), 0x01020304u);
}

// y counts down from the top but cell numbers count up from the bottom, 128 to a row, so the cell
// is (63 - y) * 128 + x. The top-right pixel (127, 0) gives 63 * 128 + 127 = 8191.
TEST(ColourPlane, CellNumbersRunFromTheBottomRow) {
  ColourPlane plane;
  plane.SetPixel(0, 63, true);  // bottom-left is cell 0
  EXPECT_TRUE(plane.Cell(0));
  plane.SetPixel(127, 0, true);  // top-right is the last cell
  EXPECT_TRUE(plane.Cell(kPictureCells - 1));
  EXPECT_EQ(ColourPlane::CellOf(5, 62), 128 + 5);
}

// The order goes through 16 columns of 8 pixels from right to left, 64 bytes to a column. Pixel
// (x, y) is in byte (15 - x / 8) * 64 + (63 - y), at bit 7 - x % 8. For (119, 63) that is (15 -
// 14) * 64 + 0 = 64, bit 0.
TEST(ColourPlane, OrderStartsBottomRightAndRunsUpEachColumn) {
  struct Case {
    int x, y, order_byte;
    std::uint8_t value;
  };
  const Case cases[] = {
      {127, 63, 0, 0x01},   // bottom-right: first byte, least significant bit
      {120, 63, 0, 0x80},   // leftmost pixel of byte column 15
      {127, 0, 63, 0x01},   // top of byte column 15
      {119, 63, 64, 0x01},  // byte column 14 starts again at the bottom
      {0, 0, 1023, 0x80},   // top-left ends the order
      {0, 63, 960, 0x80},   // bottom of byte column 0
  };
  for (const auto& c : cases) {
    // A new plane for each case holds one set pixel, so comparing the whole order also catches a
    // bit set in a second place.
    ColourPlane plane;
    plane.SetPixel(c.x, c.y, true);
    for (int n = 0; n < kPlaneBytes; ++n)
      ASSERT_EQ(plane.OrderByte(n), n == c.order_byte ? c.value : 0)
          << "pixel (" << c.x << ", " << c.y << ") byte " << n;
  }
}

TEST(ColourPlane, OrderBytesRoundTrip) {
  ColourPlane plane;
  // The whole plane is written before a byte is read back, so a write that spills into another
  // byte's cells shows. The product is cut to 8 bits: byte 37 gets 259 - 256 = 3.
  for (int n = 0; n < kPlaneBytes; ++n) plane.SetOrderByte(n, static_cast<std::uint8_t>(n * 7));
  for (int n = 0; n < kPlaneBytes; ++n)
    EXPECT_EQ(plane.OrderByte(n), static_cast<std::uint8_t>(n * 7));
}

TEST(CalcPicture, AColourNumberSetsOnePlaneAndClearsTheOthers) {
  CalcPicture picture;
  SetPixelColour(picture, 3, 4, kRed);
  SetPixelColour(picture, 3, 4, kGreen);
  EXPECT_FALSE(picture.Plane(kRed).Pixel(3, 4));
  EXPECT_FALSE(picture.Plane(kBlue).Pixel(3, 4));
  EXPECT_TRUE(picture.Plane(kGreen).Pixel(3, 4));
  // Neither number has a plane of its own: both must leave the pixel with no plane set, which is
  // drawn white. The first round has the green from above to clear.
  for (int c : {kWhite, kInvalidColour}) {
    SetPixelColour(picture, 3, 4, c);
    EXPECT_EQ(picture.DrawnColour(3, 4), kWhite);
    for (int p = 1; p <= 3; ++p) EXPECT_FALSE(picture.Plane(p).Pixel(3, 4));
  }
}

TEST(CalcPicture, TheHighestPlaneSetIsDrawn) {
  CalcPicture picture;
  picture.Plane(kRed).SetPixel(1, 1, true);
  EXPECT_EQ(picture.DrawnColour(1, 1), kRed);
  picture.Plane(kBlue).SetPixel(1, 1, true);
  EXPECT_EQ(picture.DrawnColour(1, 1), kBlue);
  picture.Plane(kGreen).SetPixel(1, 1, true);
  EXPECT_EQ(picture.DrawnColour(1, 1), kGreen);
}

TEST(Colours, DisplayColours) {
  EXPECT_EQ(DisplayColour(kWhite), (Rgb{255, 255, 255}));
  EXPECT_EQ(DisplayColour(kRed), (Rgb{255, 0, 0}));
  EXPECT_EQ(DisplayColour(kBlue), (Rgb{0, 0, 255}));
  EXPECT_EQ(DisplayColour(kGreen), (Rgb{0, 128, 0}));
}

TEST(NibbleDigit, WeighsTheLeftmostCellHighest) {
  EXPECT_EQ(NibbleDigit(0, 0, 0, 0), '0');
  EXPECT_EQ(NibbleDigit(0, 0, 0, 1), '1');
  EXPECT_EQ(NibbleDigit(1, 0, 0, 0), '8');
  EXPECT_EQ(NibbleDigit(1, 0, 1, 0), 'A');
  EXPECT_EQ(NibbleDigit(1, 1, 1, 1), 'F');
}

struct PathCase {
  const char* path;
  const char* extension;
  const char* with_cat;
  const char* directory;
};

// googletest finds this by argument-dependent lookup, so it must stay in PathCase's namespace;
// without it a failing case is shown as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class PathRules : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRules, ExtensionReplacementAndDirectory) {
  const PathCase& c = GetParam();
  EXPECT_EQ(Extension(c.path), c.extension);
  EXPECT_EQ(ReplaceExtension(c.path, ".Cat"), c.with_cat);
  EXPECT_EQ(DirectoryPart(c.path), c.directory);
}

// The extension starts at the last dot behind the last separator, and "\", "/" and a drive's ":"
// all separate. So the dot in "my.pics" does not count, and "sky.tar.bmp" loses just ".bmp". A
// lone dot at the end is itself an extension and is replaced, not doubled.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathRules,
    ::testing::Values(PathCase{R"(C:\pics\logo.bmp)", ".bmp", R"(C:\pics\logo.Cat)", R"(C:\pics\)"},
                      PathCase{R"(C:\my.pics\logo)", "", R"(C:\my.pics\logo.Cat)",
                               R"(C:\my.pics\)"},
                      PathCase{"C:logo.bmp", ".bmp", "C:logo.Cat", "C:"},
                      PathCase{"/home/u/sky.tar.bmp", ".bmp", "/home/u/sky.tar.Cat", "/home/u/"},
                      PathCase{"/home/u.v/sky", "", "/home/u.v/sky.Cat", "/home/u.v/"},
                      PathCase{"sky.", ".", "sky.Cat", ""},
                      PathCase{".hidden", ".hidden", ".Cat", ""}, PathCase{"", "", ".Cat", ""}));

TEST(PathRules, ExtensionsCompareIgnoringAsciiCaseOnly) {
  EXPECT_TRUE(HasExtension("a.BMP", ".bmp"));
  EXPECT_TRUE(HasExtension("a.Cat", ".CAT"));
  EXPECT_FALSE(HasExtension("a.bmpx", ".bmp"));
  // The two bytes differ by 0x20, just as "A" and "a" do, so folding that bit without checking for
  // a letter would make them equal.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC4", "\xE4"));  // not a letter a to z
}

TEST(Clock, MillisecondsAcrossMidnightAndMonthEnds) {
  const LocalDateTime before{2026, 12, 31, 23, 59, 59, 900};
  const LocalDateTime after{2027, 1, 1, 0, 0, 1, 50};
  // 100 ms are left until midnight and 1,050 ms follow it.
  EXPECT_EQ(MillisecondsBetween(before, after), 1150);
  // 2028 is a leap year, so 29 February lies between and the distance is two days.
  EXPECT_EQ(MillisecondsBetween(LocalDateTime{2028, 2, 28, 12, 0, 0, 0},
                                LocalDateTime{2028, 3, 1, 12, 0, 0, 0}),
            2 * 86'400'000);
  EXPECT_EQ(DayNumber(LocalDateTime{1970, 1, 1}), 0);
}

TEST(Clock, SecondsInTheGeneralFormat) {
  struct Case {
    std::int64_t ms;
    char sep;
    const char* text;
  };
  // Zeros at the end of the fraction are dropped, and the separator with them when nothing is
  // left. The last case needs eight significant digits; the usual six of %g would give 86400.1.
  const Case cases[] = {
      {1250, '.', "1.25"},
      {47, '.', "0.047"},
      {2000, '.', "2"},
      {0, '.', "0"},
      {1250, ',', "1,25"},
      {1, ',', "0,001"},
      {86'400'123, '.', "86400.123"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSeconds(c.ms, c.sep), c.text) << c.ms;
}

// The last character is compared with "." (0x2E): "5" (0x35) and "?" (0x3F) are greater and get a
// full stop, ")" (0x29) and "." itself do not. An empty text has no last character and stays
// empty.
TEST(ErrorBox, AFullStopFollowsTextsEndingAfterItInTheCharacterSet) {
  EXPECT_EQ(ErrorBoxText("Access is denied"), "Access is denied.");
  EXPECT_EQ(ErrorBoxText("Code 5"), "Code 5.");
  EXPECT_EQ(ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(ErrorBoxText("What?"), "What?.");  // "?" comes after "."
  EXPECT_EQ(ErrorBoxText("(x)"), "(x)");       // ")" comes before it
  EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
}  // namespace pixloom
