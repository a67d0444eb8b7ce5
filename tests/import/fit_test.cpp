// Fitting a picture to 128 x 64: where the three fits put a picture of
// another shape, averaging in linear light when scaling down, blocks when
// scaling up, and the sRGB curve both ways.
#include "core/import/fit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/import/test_pictures.h"

namespace pixloom {
namespace {

using Colour = std::array<std::uint8_t, 3>;
using testing::Name;

constexpr Colour kWhite = {255, 255, 255};
constexpr Colour kA = {200, 30, 30}, kB = {30, 160, 40}, kC = {20, 40, 200}, kD = {90, 90, 90};

RgbImage Picture(int width, int height, auto colour_at) {
  RgbImage image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Colour c = colour_at(x, y);
      image.pixels.insert(image.pixels.end(), c.begin(), c.end());
    }
  return image;
}

RgbImage Flat(int width, int height, Colour colour) {
  return Picture(width, height, [&](int, int) { return colour; });
}

Colour At(const RgbImage& image, int x, int y) {
  const std::size_t i = 3 * (static_cast<std::size_t>(y) * image.width + x);
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
}

// The fitted picture as 8-bit sRGB, checked to be 128 x 64 first.
RgbImage Fitted(const RgbImage& source, Fit fit) {
  const LinearImage fitted = FitPicture(source, fit);
  EXPECT_EQ(fitted.width, 128);
  EXPECT_EQ(fitted.height, 64);
  EXPECT_EQ(fitted.rgb.size(), 128u * 64 * 3);
  return ToSrgb(fitted);
}

// Four stripes of equal size, A to D, across a wide picture or down a tall
// one, so that every block of the result has one known colour.
RgbImage Stripes(int width, int height) {
  const bool wide = width > height;
  return Picture(width, height, [&](int x, int y) {
    const int stripe = wide ? x * 4 / width : y * 4 / height;
    return std::array{kA, kB, kC, kD}[stripe];
  });
}

struct Block {
  int x0, y0, x1, y1;  // inclusive
  Colour colour;
};

struct PlacementCase {
  const char* name;
  int width, height;
  Fit fit;
  std::vector<Block> blocks;  // together the whole frame
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, EveryBlockLandsWhereTheFitPutsIt) {
  const PlacementCase& c = GetParam();
  const RgbImage out = Fitted(Stripes(c.width, c.height), c.fit);
  int covered = 0;
  for (const Block& b : c.blocks) {
    covered += (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
    for (int y = b.y0; y <= b.y1; ++y)
      for (int x = b.x0; x <= b.x1; ++x)
        ASSERT_EQ(At(out, x, y), b.colour) << "at (" << x << ", " << y << ")";
  }
  EXPECT_EQ(covered, 128 * 64) << "the blocks of the case leave part of the frame unchecked";
}

INSTANTIATE_TEST_SUITE_P(
    FitPicture, Placement,
    ::testing::Values(
        // 256 x 64, stripes 64 wide: halved and centred with bars above and
        // below; the middle 128 columns at full height; squeezed across.
        PlacementCase{"wide_letterbox",
                      256,
                      64,
                      Fit::kLetterbox,
                      {{0, 0, 127, 15, kWhite},
                       {0, 48, 127, 63, kWhite},
                       {0, 16, 31, 47, kA},
                       {32, 16, 63, 47, kB},
                       {64, 16, 95, 47, kC},
                       {96, 16, 127, 47, kD}}},
        PlacementCase{"wide_crop", 256, 64, Fit::kCrop, {{0, 0, 63, 63, kB}, {64, 0, 127, 63, kC}}},
        PlacementCase{
            "wide_stretch",
            256,
            64,
            Fit::kStretch,
            {{0, 0, 31, 63, kA}, {32, 0, 63, 63, kB}, {64, 0, 95, 63, kC}, {96, 0, 127, 63, kD}}},
        // 64 x 128, stripes 32 high: halved into the middle 32 columns; the
        // middle 64 rows doubled; stretched across, squeezed down.
        PlacementCase{"tall_letterbox",
                      64,
                      128,
                      Fit::kLetterbox,
                      {{0, 0, 47, 63, kWhite},
                       {80, 0, 127, 63, kWhite},
                       {48, 0, 79, 15, kA},
                       {48, 16, 79, 31, kB},
                       {48, 32, 79, 47, kC},
                       {48, 48, 79, 63, kD}}},
        PlacementCase{
            "tall_crop", 64, 128, Fit::kCrop, {{0, 0, 127, 31, kB}, {0, 32, 127, 63, kC}}},
        PlacementCase{"tall_stretch",
                      64,
                      128,
                      Fit::kStretch,
                      {{0, 0, 127, 15, kA},
                       {0, 16, 127, 31, kB},
                       {0, 32, 127, 47, kC},
                       {0, 48, 127, 63, kD}}},
        // A small picture of the same shape grows in whole blocks under
        // every fit: 32 x 16 by four.
        PlacementCase{
            "small_grows_in_blocks",
            32,
            16,
            Fit::kLetterbox,
            {{0, 0, 31, 63, kA}, {32, 0, 63, 63, kB}, {64, 0, 95, 63, kC}, {96, 0, 127, 63, kD}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitPicture, A128By64PictureComesThroughExactlyUnderEveryFit) {
  std::mt19937 random(7);
  const RgbImage source = Picture(128, 64, [&](int, int) {
    return Colour{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                  static_cast<std::uint8_t>(random())};
  });
  for (Fit fit : {Fit::kLetterbox, Fit::kCrop, Fit::kStretch}) {
    SCOPED_TRACE(Name(fit));
    EXPECT_EQ(Fitted(source, fit).pixels, source.pixels);
  }
}

// Halving averages 2 x 2 pixels. Black and white average to half the light,
// sRGB 188; averaging the sRGB numbers would give 128, too dark.
TEST(FitPicture, ScalingDownAveragesInLinearLight) {
  const RgbImage checker = Picture(256, 128, [](int x, int y) {
    return (x + y) % 2 ? kWhite : Colour{0, 0, 0};
  });
  const RgbImage stripes = Picture(256, 128, [](int x, int) {  // 2 x 1: one black, one white
    return x % 2 ? kWhite : Colour{0, 0, 0};
  });
  for (const RgbImage* source : {&checker, &stripes})
    for (Fit fit : {Fit::kLetterbox, Fit::kCrop, Fit::kStretch}) {
      SCOPED_TRACE(Name(fit));
      const LinearImage out = FitPicture(*source, fit);
      for (float v : out.rgb) ASSERT_NEAR(v, 0.5f, 1e-5f);
      EXPECT_EQ(At(ToSrgb(out), 64, 32), (Colour{188, 188, 188}));
    }
}

// Scaling by a factor that is not whole: each output pixel weighs the
// source pixels by how much of it they cover. 3 x 3 source pixels across
// 2 x 2 output pixels (scale 2/3): the first output pixel takes all of
// source pixel 0 and half of pixel 1 on each axis.
TEST(FitPicture, PartlyCoveredPixelsCountByTheirShare) {
  // 192 x 96 to 128 x 64; one white pixel in each 3 x 3 cell, at the
  // cell's centre: it lies half in each of the four output pixels of the
  // cell, which each cover 1.5 x 1.5 source pixels.
  const RgbImage source = Picture(192, 96, [](int x, int y) {
    return x % 3 == 1 && y % 3 == 1 ? kWhite : Colour{0, 0, 0};
  });
  const LinearImage out = FitPicture(source, Fit::kStretch);
  // (0.5 x 0.5 of a pixel) / (1.5 x 1.5) = 1/9 of the light.
  for (float v : out.rgb) ASSERT_NEAR(v, 1.0f / 9, 1e-5f);
}

// A picture that does not fill the frame's height evenly: 200 x 64 scales by
// 0.64 to 128 x 40.96, from row 11 (half of 23.04, to a whole pixel): its
// last row, 51, is 96% picture and 4% bar.
TEST(FitPicture, TheLetterboxEdgeRowBlendsWithTheBar) {
  const LinearImage out = FitPicture(Flat(200, 64, {0, 0, 0}), Fit::kLetterbox);
  const auto row = [&](int y) { return out.rgb[3 * (y * 128 + 60)]; };
  EXPECT_FLOAT_EQ(row(10), 1.0f);
  EXPECT_FLOAT_EQ(row(11), 0.0f);
  EXPECT_FLOAT_EQ(row(50), 0.0f);
  EXPECT_NEAR(row(51), 0.04f, 1e-5f);
  EXPECT_FLOAT_EQ(row(52), 1.0f);
}

// Sizes far from the frame's, and ones just off it: crop and stretch fill
// the frame with the picture alone, so a flat picture stays flat to the
// last edge pixel; letterbox gives only the colour, white, or the two
// mixed.
TEST(FitPicture, AFlatPictureStaysFlatAtAnySize) {
  constexpr Colour kColour = {90, 160, 220};
  const float linear[3] = {LinearFromSrgb(90), LinearFromSrgb(160), LinearFromSrgb(220)};
  const int sizes[][2] = {{1, 1},
                          {1, 1000},
                          {1000, 1},
                          {3, 5},
                          {129, 65},
                          {127, 63},
                          {130, 64},
                          {128, 65},
                          {2000, 1000},
                          {7, 300},
                          // a sliver 300,000 rows tall: built a row at a time
                          {3, 300'000}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
    const RgbImage source = Flat(size[0], size[1], kColour);
    for (Fit fit : {Fit::kCrop, Fit::kStretch}) {
      SCOPED_TRACE(Name(fit));
      const RgbImage out = Fitted(source, fit);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(At(out, x, y), kColour) << x << ", " << y;
    }
    const LinearImage boxed = FitPicture(source, Fit::kLetterbox);
    for (std::size_t i = 0; i < boxed.rgb.size(); i += 3) {
      // colour * (1 - s) + white * s, the same s for each channel
      const float s = (boxed.rgb[i] - linear[0]) / (1 - linear[0]);
      ASSERT_GE(s, -1e-5f);
      ASSERT_LE(s, 1 + 1e-5f);
      for (int c = 1; c < 3; ++c)
        ASSERT_NEAR(boxed.rgb[i + c], linear[c] * (1 - s) + s, 1e-5f) << i / 3;
    }
  }
}

TEST(FitPicture, AnEmptyPictureGivesAWhiteFrame) {
  for (Fit fit : {Fit::kLetterbox, Fit::kCrop, Fit::kStretch}) {
    const LinearImage out = FitPicture(RgbImage{}, fit);
    ASSERT_EQ(out.rgb.size(), 128u * 64 * 3);
    for (float v : out.rgb) ASSERT_EQ(v, 1.0f);
  }
}

// A decoder may shrink a picture as far as it still comes at least twice
// its fitted size on each axis (the size it has in output pixels, what the
// crop cuts off included), each side rounded up as libjpeg rounds it: the
// crop keeps more of a picture than the letterbox, and a side too thin for
// a half keeps the whole picture.
TEST(PictureFitter, ShrinksWhileTwiceTheFittedSizeIsLeft) {
  struct Case {
    int width, height;
    Fit fit;
    int shrink;
  } cases[] = {
      {128, 64, Fit::kLetterbox, 1},     // fitted as it is
      {508, 254, Fit::kLetterbox, 1},    // 254 x 127 at a half, for 2 x 128 x 64
      {512, 256, Fit::kLetterbox, 2},    // 256 x 128 at a half
      {511, 255, Fit::kLetterbox, 2},    // 256 x 128 too, rounded up
      {1020, 510, Fit::kLetterbox, 2},   // 255 x 128 at a quarter
      {1024, 512, Fit::kLetterbox, 4},   // 256 x 128 at a quarter
      {1360, 1020, Fit::kLetterbox, 4},  // 170 x 128 at an eighth, for 2 x 85.3 x 64
      {1366, 1024, Fit::kLetterbox, 8},  // 171 x 128, for 2 x 85.4 x 64
      {4000, 3000, Fit::kLetterbox, 8},  // 500 x 375, for 2 x 85.3 x 64
      {510, 383, Fit::kLetterbox, 2},    // 255 x 192 at a half, for 2 x 85.2 x 64
      {510, 383, Fit::kCrop, 1},         // but for 2 x 128 x 96.1
      {1016, 762, Fit::kCrop, 2},        // 254 x 191 at a quarter, for 2 x 128 x 96
      {1024, 768, Fit::kCrop, 4},        // 256 x 192 at a quarter
      {1366, 1024, Fit::kCrop, 4},       // 171 x 128 at an eighth, for 2 x 128 x 95.9
      {4000, 3000, Fit::kCrop, 8},       // 500 x 375, for 2 x 128 x 96
      {2040, 1020, Fit::kStretch, 4},    // 255 x 128 at an eighth
      {2048, 1024, Fit::kStretch, 8},    // 256 x 128 at an eighth
      {4000, 3000, Fit::kStretch, 8},    // 500 x 375
      {508, 4000, Fit::kStretch, 1},     // 254 wide at a half
      {508, 4000, Fit::kLetterbox, 8},   // 64 x 500, for 2 x 16.3 x 64
      {508, 4000, Fit::kCrop, 1},        // 254 wide at a half, for 2 x 128
      {65000, 1100, Fit::kCrop, 8},      // 8125 x 138, for 2 x 3782 x 64
      {100, 50, Fit::kStretch, 1},       // fitted larger
      {0, 0, Fit::kLetterbox, 1},        // no picture
  };
  for (const Case& c : cases) {
    PictureFitter fitter(c.fit);
    EXPECT_EQ(fitter.Shrink(c.width, c.height), c.shrink)
        << c.width << " x " << c.height << " " << Name(c.fit);
  }
}

TEST(SrgbCurve, EveryLevelComesBackAndKnownPointsHold) {
  for (int v = 0; v < 256; ++v)
    ASSERT_EQ(SrgbFromLinear(LinearFromSrgb(static_cast<std::uint8_t>(v))), v);
  EXPECT_EQ(LinearFromSrgb(0), 0.0f);
  EXPECT_EQ(LinearFromSrgb(255), 1.0f);
  EXPECT_NEAR(LinearFromSrgb(10), 10 / 255.0 / 12.92, 1e-7);  // the straight part
  EXPECT_NEAR(LinearFromSrgb(188), 0.50289, 1e-5);            // the power part
  EXPECT_NEAR(LinearFromSrgb(128), 0.21586, 1e-5);
  EXPECT_EQ(SrgbFromLinear(0.5f), 188);
  EXPECT_EQ(SrgbFromLinear(-0.5f), 0);
  EXPECT_EQ(SrgbFromLinear(1.5f), 255);
}

}  // namespace
}  // namespace pixloom
