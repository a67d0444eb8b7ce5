// Pictures drawn for bitmaps of any scale and look: at scale 1 in the
// display colours, the very output bitmap file.
#include "cli_support/picture_image.h"

#include <gtest/gtest.h>

#include <span>

#include "core/model/bmp_writer.h"
#include "tests/support/test_pictures.h"

namespace pixloom {
namespace {

using testing::RandomPlanes;

TEST(PictureImage, AtScaleOneInTheDisplayColoursIsTheOutputBitmapFile) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const CalcPicture picture = RandomPlanes(seed);
    std::vector<std::uint8_t> expected(kOutputBitmapSize);
    // A fixed-extent span over a vector needs the vector to hold exactly kOutputBitmapSize bytes,
    // which the line above sees to.
    EncodePictureInto(picture, std::span<std::uint8_t, kOutputBitmapSize>(expected));
    EXPECT_EQ(EncodeBitmap24(DrawScaled(picture, 1), DisplayPalette()), expected) << seed;
  }
}

struct ScaleCase {
  // The scale passed to DrawScaled and the one it must come out as.
  int asked, drawn;
};

class DrawnScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(DrawnScale, MakesEachPixelASquare) {
  const CalcPicture picture = RandomPlanes(4);
  const int s = GetParam().drawn;
  const DrawnPicture drawn = DrawScaled(picture, GetParam().asked);
  // The sizes are asserted first, since the loops index colours without a bounds check.
  ASSERT_EQ(drawn.width, 128 * s);
  ASSERT_EQ(drawn.height, 64 * s);
  ASSERT_EQ(drawn.colours.size(), static_cast<std::size_t>(kPictureCells * s * s));
  // Integer division maps a drawn pixel back to its cell: at scale 3, pixel (5, 7) belongs to cell
  // (1, 2).
  for (int y = 0; y < drawn.height; ++y)
    for (int x = 0; x < drawn.width; ++x)
      ASSERT_EQ(drawn.colours[static_cast<std::size_t>(y * drawn.width + x)],
                picture.DrawnColour(x / s, y / s))
          << x << ", " << y;

  // The bitmap of it: rows bottom first, blue, green, red, no padding.
  const LookPalette palette = CalculatorPalette();
  const std::vector<std::uint8_t> file = EncodeBitmap24(drawn, palette);
  // A row is 384 * scale bytes, a multiple of 4, so the format calls for no padding.
  const std::size_t row = 3 * static_cast<std::size_t>(drawn.width);
  ASSERT_EQ(file.size(), 54 + row * static_cast<std::size_t>(drawn.height));
  EXPECT_EQ(file[18] | file[19] << 8, drawn.width);
  EXPECT_EQ(file[22] | file[23] << 8, drawn.height);
  const Rgb top_left = palette[picture.DrawnColour(0, 0)];
  // The picture's top row is written last, so its top-left pixel starts the file's last row.
  const std::uint8_t* last_row =
      file.data() + 54 + row * static_cast<std::size_t>(drawn.height - 1);
  EXPECT_EQ((Rgb{last_row[2], last_row[1], last_row[0]}), top_left);
}

// Scales are held to 1 to 16: 0 is drawn at 1 and 17 at 16.
INSTANTIATE_TEST_SUITE_P(PictureImage, DrawnScale,
                         ::testing::Values(ScaleCase{1, 1}, ScaleCase{3, 3}, ScaleCase{16, 16},
                                           ScaleCase{0, 1}, ScaleCase{17, 16}));

}  // namespace
}  // namespace pixloom
