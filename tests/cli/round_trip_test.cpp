// Every bitmap whose colours all map comes back through to-cat and to-bmp
// with exactly the colours the mapping chose, under both palettes, with and
// without black to blue.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/model/picture.h"
#include "tests/cli/cli_test_util.h"
#include "tests/support/builders.h"
#include "tests/support/test_files.h"

namespace pixloom::testing {
namespace {

// One run of the test: the two mapping options, the memory given to to-cat with -m, and a fixed
// seed, so that a failing random bitmap comes back on the next run.
struct RoundTripCase {
  const char* name;
  bool casio_palette;
  bool black_to_blue;
  int memory;
  unsigned seed;
};

// gtest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The palette indices that have a calculator colour under the case's table.
std::vector<std::uint8_t> MappedIndices(const RoundTripCase& c) {
  std::vector<std::uint8_t> mapped;
  // The indices go in ascending order, so front() and back() in MakeBitmaps are the lowest and
  // highest mapped index.
  for (std::uint8_t i = 0; i < 16; ++i)
    if (ExpectedColour(i, c.casio_palette, c.black_to_blue) != kInvalidColour) mapped.push_back(i);
  return mapped;
}

// Bitmaps to test: random pixels, stripes of every mapped index (so that
// each byte column and nibble sees each colour), and the corners alone.
std::vector<Indices> MakeBitmaps(const RoundTripCase& c) {
  const std::vector<std::uint8_t> mapped = MappedIndices(c);
  std::mt19937 random(c.seed);
  // Both ends are inclusive, hence the - 1. At least one index must be mapped: with none, the
  // unsigned size would wrap round.
  std::uniform_int_distribution<std::size_t> pick(0, mapped.size() - 1);
  std::vector<Indices> bitmaps;
  for (int n = 0; n < 3; ++n) {
    Indices indices(kPictureCells);
    for (auto& i : indices) i = mapped[pick(random)];
    bitmaps.push_back(indices);
  }
  Indices stripes(kPictureCells);
  // Adding y shifts the pattern by one pixel per row. With an even number of colours, upright
  // stripes would keep each colour in the same nibble of its bytes.
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      stripes[static_cast<std::size_t>(128 * y + x)] =
          mapped[static_cast<std::size_t>(x + y) % mapped.size()];
  bitmaps.push_back(stripes);
  // One mapped colour on a ground of another, in the four corners only.
  Indices corners(kPictureCells, mapped.front());
  // Row by row at 128 cells each, these are (0, 0), (127, 0), (0, 63) and (127, 63).
  for (const auto at : {0, 127, 128 * 63, 128 * 64 - 1})
    corners[static_cast<std::size_t>(at)] = mapped.back();
  bitmaps.push_back(corners);
  return bitmaps;
}

TEST_P(RoundTrip, GivesBackTheMappedColours) {
  const RoundTripCase& c = GetParam();
  TempDir dir;
  const std::vector<Indices> bitmaps = MakeBitmaps(c);

  std::vector<std::string> to_cat{"to-cat", "-m", std::to_string(c.memory), "--palette",
                                  c.casio_palette ? "casio" : "windows"};
  if (c.black_to_blue) to_cat.push_back("--black-to-blue");
  std::vector<std::string> to_bmp{"to-bmp"};
  // One loop fills both command lines, so pic0.bmp to pic4.bmp and their .Cat files stay in step.
  // Each command takes all the files in a single run.
  for (std::size_t n = 0; n < bitmaps.size(); ++n) {
    const std::string name = "pic" + std::to_string(n);
    WriteBytes(dir.File(name + ".bmp"), Bitmap16::FromIndices(bitmaps[n]).bytes());
    to_cat.push_back(name + ".bmp");
    to_bmp.push_back(name + ".Cat");
  }
  const ProcessResult cat = RunPixloomCli(to_cat, dir.path().string());
  ASSERT_EQ(cat.status, 0) << cat.err;
  ASSERT_EQ(cat.err, "");
  // to-bmp writes to these same names. With the originals gone, whatever is decoded below must
  // come from the second run.
  for (std::size_t n = 0; n < bitmaps.size(); ++n)
    std::filesystem::remove(dir.File("pic" + std::to_string(n) + ".bmp"));
  const ProcessResult bmp = RunPixloomCli(to_bmp, dir.path().string());
  ASSERT_EQ(bmp.status, 0) << bmp.err;
  ASSERT_EQ(bmp.err, "");

  for (std::size_t n = 0; n < bitmaps.size(); ++n) {
    SCOPED_TRACE("bitmap " + std::to_string(n));
    std::string why;
    const auto out = DecodeBitmap(ReadBytes(dir.File("pic" + std::to_string(n) + ".bmp")), &why);
    ASSERT_TRUE(out) << why;
    ASSERT_EQ(out->width, kPictureWidth);
    ASSERT_EQ(out->height, kPictureHeight);
    int wrong = 0;
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kPictureWidth; ++x) {
        const std::uint8_t index = bitmaps[n][static_cast<std::size_t>(128 * y + x)];
        // The wanted colour is the one the mapping chose, not the source bitmap's own, since
        // several source colours may share one calculator colour.
        const Rgb want = DisplayColour(ExpectedColour(index, c.casio_palette, c.black_to_blue));
        const Rgb got = out->At(x, y);
        // The count goes up only on a mismatch, and only the first five are printed, so a wholly
        // wrong picture does not give 8,192 messages. The unary plus prints the bytes as numbers,
        // not characters.
        if (got != want && ++wrong <= 5)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") index " << +index << ": got ("
                        << +got.r << ", " << +got.g << ", " << +got.b << ")";
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The four cases cover both palettes with black to blue off and on.
const RoundTripCase kRoundTripCases[] = {
    {"WindowsPalette", false, false, 1, 1},
    {"WindowsPaletteBlackToBlue", false, true, 3, 2},
    {"CasioPalette", true, false, 5, 3},
    {"CasioPaletteBlackToBlue", true, true, 6, 4},
};
INSTANTIATE_TEST_SUITE_P(Palettes, RoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pixloom::testing
