// The output bitmap file: headers, row order and the blue-green-red pixels,
// first of the plain surface encoder the other tests compare against, then
// of the program's own drawing and encoding of a picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/model/bmp_writer.h"
#include "core/runs/picture_run.h"
#include "tests/support/picture_cells.h"
#include "tests/support/surface_bitmap.h"

namespace pixloom {
namespace {

using testing::SetPixelColour;

using testing::EncodeBitmap;

std::uint32_t LE(const std::vector<std::uint8_t>& file, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i)
    value |= std::uint32_t{file[at + static_cast<std::size_t>(i)]} << (8 * i);
  return value;
}

RgbSurface White() {
  RgbSurface surface;
  surface.Fill({255, 255, 255});
  return surface;
}

TEST(BitmapWriter, HeadersDescribeAnUncompressed24BitBottomUpBitmap) {
  const std::vector<std::uint8_t> file = EncodeBitmap(White());
  ASSERT_EQ(file.size(), 24'630u);
  struct Field {
    const char* name;
    std::size_t at;
    int size;
    std::uint32_t value;
  };
  const Field fields[] = {
      {"signature", 0, 2, 'B' | 'M' << 8},
      {"file size", 2, 4, 24'630},
      {"reserved", 6, 4, 0},
      {"pixel offset", 10, 4, 54},
      {"info header size", 14, 4, 40},
      {"width", 18, 4, 128},
      {"height (positive: bottom row first)", 22, 4, 64},
      {"planes", 26, 2, 1},
      {"bits per pixel", 28, 2, 24},
      {"compression", 30, 4, 0},
      {"image size", 34, 4, 24'576},
      {"colours used", 46, 4, 0},
  };
  for (const auto& f : fields) EXPECT_EQ(LE(file, f.at, f.size), f.value) << f.name;
}

TEST(BitmapWriter, PixelsAreStoredBlueGreenRedFromTheBottomRow) {
  struct Case {
    int x, y;
    Rgb colour;
    std::size_t offset;
  };
  const Case cases[] = {
      {0, 63, {255, 0, 0}, 54},                  // bottom-left: first pixel of the file
      {127, 63, {0, 0, 255}, 54 + 3 * 127},      // bottom-right: the first row's last
      {1, 63, {0, 128, 0}, 54 + 3},              // the second pixel of a pair
      {126, 62, {1, 2, 3}, 54 + 384 + 3 * 126},  // the last pair of a row
      {0, 0, {10, 20, 30}, 54 + 63 * 384},       // top-left: the last row
      {127, 0, {200, 100, 50}, 24'630 - 3},      // top-right: the file's last three bytes
  };
  for (const auto& c : cases) {
    RgbSurface surface = White();
    surface.SetPixel(c.x, c.y, c.colour);
    const std::vector<std::uint8_t> file = EncodeBitmap(surface);
    ASSERT_EQ(file.size(), 24'630u);
    for (std::size_t i = 54; i < file.size(); ++i) {
      std::uint8_t expected = 255;
      if (i == c.offset) expected = c.colour.b;
      if (i == c.offset + 1) expected = c.colour.g;
      if (i == c.offset + 2) expected = c.colour.r;
      ASSERT_EQ(file[i], expected) << "pixel (" << c.x << ", " << c.y << ") byte " << i;
    }
  }
}

TEST(BitmapWriter, EveryPixelLandsInItsPlace) {
  RgbSurface surface;
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      surface.SetPixel(x, y,
                       {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                        static_cast<std::uint8_t>(x ^ y)});
  const std::vector<std::uint8_t> file = EncodeBitmap(surface);
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) {
      const std::size_t at =
          54 + static_cast<std::size_t>(63 - y) * 384 + 3 * static_cast<std::size_t>(x);
      ASSERT_EQ(file[at], x ^ y) << x << ", " << y;
      ASSERT_EQ(file[at + 1], y) << x << ", " << y;
      ASSERT_EQ(file[at + 2], x) << x << ", " << y;
    }
}

// Pictures that reach every colour code: planes filled on their own, so that
// cells overlap in every combination, and a few plain ones.
std::vector<CalcPicture> TestPictures() {
  std::vector<CalcPicture> pictures(5);
  std::mt19937 random(42);
  for (int c = 1; c <= 3; ++c)
    for (int n = 0; n < kPlaneBytes; ++n) {
      pictures[1].Plane(c).SetOrderByte(n, static_cast<std::uint8_t>(random()));
      pictures[2].Plane(c).SetOrderByte(n, 0xFF);
    }
  pictures[3].Plane(kRed).bytes().fill(0xFF);
  SetPixelColour(pictures[4], 127, 0, kBlue);    // the last run of the surface
  SetPixelColour(pictures[4], 127, 63, kGreen);  // the last run of the file
  return pictures;
}

TEST(PictureDrawing, TheSurfaceShowsTheHighestPlaneOfEveryCell) {
  for (const CalcPicture& picture : TestPictures()) {
    PictureConversion conversion;
    RenderPicture(conversion, picture);
    ASSERT_TRUE(conversion.surface.has_value());
    for (int y = 0; y < kPictureHeight; ++y)
      for (int x = 0; x < kPictureWidth; ++x)
        ASSERT_TRUE(conversion.surface->Pixel(x, y) == DisplayColour(picture.DrawnColour(x, y)))
            << "pixel (" << x << ", " << y << ")";
  }
}

TEST(PictureDrawing, APictureEncodesAsTheSurfaceItWasDrawnOn) {
  for (const CalcPicture& picture : TestPictures()) {
    PictureConversion conversion;
    RenderPicture(conversion, picture);
    std::vector<std::uint8_t> file(kOutputBitmapSize, 0xEE);
    EncodePictureInto(picture,
                      std::span<std::uint8_t, kOutputBitmapSize>(file.data(), file.size()));
    EXPECT_EQ(file, EncodeBitmap(*conversion.surface));
  }
}

TEST(PictureDrawing, ANewPictureReplacesEveryPixelOfTheSurface) {
  PictureConversion conversion;
  const std::vector<CalcPicture> pictures = TestPictures();
  RenderPicture(conversion, pictures[2]);
  RenderPicture(conversion, pictures[0]);
  for (const Rgb& pixel : conversion.surface->pixels()) ASSERT_TRUE(pixel == (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace pixloom
