// Reducing a fitted picture to the four colours: the looks' colours,
// pictures already in the four colours kept pixel for pixel, the nearest
// colour without dither, the mean colour kept by the dithers, colours
// coming into smooth areas without lines, pure white kept white, and the
// same result every time.
#include "core/import/reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/import/fit.h"
#include "core/model/picture.h"

namespace pixloom {
namespace {

constexpr Dither kDithers[] = {Dither::kDiffusion, Dither::kOrdered, Dither::kNone};
constexpr Look kLooks[] = {Look::kBitmap, Look::kCalculator};

std::string Name(Dither dither) {
  switch (dither) {
    case Dither::kDiffusion:
      return "diffusion";
    case Dither::kOrdered:
      return "ordered";
    case Dither::kNone:
      return "none";
  }
  return "?";
}

std::string Name(Look look) { return look == Look::kBitmap ? "bitmap" : "calculator"; }

LinearImage Image(auto linear_at) {
  LinearImage image;
  image.width = 128;
  image.height = 64;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const std::array<float, 3> c = linear_at(x, y);
      image.rgb.insert(image.rgb.end(), c.begin(), c.end());
    }
  return image;
}

std::array<float, 3> Linear(Rgb c) {
  return {LinearFromSrgb(c.r), LinearFromSrgb(c.g), LinearFromSrgb(c.b)};
}

// A picture in the four colours: `number_at` gives each pixel's.
LinearImage InColours(const std::array<Rgb, 4>& colours, auto number_at) {
  return Image([&](int x, int y) { return Linear(colours[number_at(x, y)]); });
}

TEST(LookColours, TheBitmapLookIsTheBitmapsColours) {
  const std::array<Rgb, 4> colours = LookColours(Look::kBitmap);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(colours[n], DisplayColour(n)) << n;
}

TEST(LookColours, TheCalculatorLookIsTheScreensApproximation) {
  const std::array<Rgb, 4> want = {Rgb{200, 208, 188}, Rgb{214, 98, 40}, Rgb{36, 56, 150},
                                   Rgb{40, 120, 56}};
  EXPECT_EQ(LookColours(Look::kCalculator), want);
}

// Pictures already in the four colours, as line art, lettering or an
// earlier import are: every dither must keep every pixel, with no dots
// added, under both looks.
struct FourColourCase {
  const char* name;
  int (*number_at)(int x, int y);
};

const FourColourCase kFourColourCases[] = {
    {"one_colour_each", [](int, int) { return 2; }},
    {"blocks", [](int x, int y) { return (x / 16 + y / 16) % 4; }},
    {"single_pixels_on_white",
     [](int x, int y) { return x % 7 == 3 && y % 5 == 2 ? 1 + (x + y) % 3 : 0; }},
    {"one_pixel_lines",
     [](int x, int y) {
       return x == y || x == 127 - y ? 3 : y == 40 ? 1 : x == 90 ? 2 : 0;
     }},
    {"checker_of_two", [](int x, int y) { return (x + y) % 2 ? 1 : 3; }},
    {"noise",
     [](int x, int y) { return static_cast<int>((x * 2654435761u ^ y * 40503u) >> 7) & 3; }},
};

void PrintTo(const FourColourCase& c, std::ostream* os) { *os << c.name; }

class FourColours : public ::testing::TestWithParam<FourColourCase> {};

TEST_P(FourColours, ComeThroughUnchangedUnderEveryDitherAndLook) {
  for (Look look : kLooks) {
    const std::array<Rgb, 4> colours = LookColours(look);
    const LinearImage picture = InColours(colours, GetParam().number_at);
    for (Dither dither : kDithers) {
      SCOPED_TRACE(Name(look) + ", " + Name(dither));
      const std::vector<std::uint8_t> out = ReduceColours(picture, dither, colours);
      ASSERT_EQ(out.size(), 128u * 64);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
          ASSERT_EQ(out[y * 128 + x], GetParam().number_at(x, y))
              << "at (" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReduceColours, FourColours, ::testing::ValuesIn(kFourColourCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without dither each pixel takes the colour nearest to it as seen (CIELAB),
// not the nearest sRGB numbers.
TEST(ReduceColours, NoDitherTakesTheNearestColour) {
  struct Case {
    Rgb colour;
    int want;
  };
  const Case cases[] = {
      {{250, 240, 245}, kWhite},
      {{230, 20, 30}, kRed},
      {{240, 60, 50}, kRed},
      {{20, 30, 220}, kBlue},
      {{10, 90, 20}, kGreen},
      {{60, 200, 60}, kGreen},
      {{40, 40, 40}, kGreen},
      {{255, 200, 210}, kWhite},
      // Purple is nearer blue than red as seen (Delta E 85 against 96); by
      // the sRGB numbers it lies nearer red (159 against 202).
      {{150, 0, 120}, kBlue},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> out =
        ReduceColours(Image([&](int, int) { return Linear(c.colour); }), Dither::kNone,
                      LookColours(Look::kBitmap));
    ASSERT_EQ(out.size(), 128u * 64);
    for (std::uint8_t n : out)
      ASSERT_EQ(n, c.want) << int{c.colour.r} << ", " << int{c.colour.g} << ", " << int{c.colour.b};
  }
}

// A flat area in a colour the four can mix comes out as a pattern whose
// mean, in linear light, is that colour: the dithers keep the tone. Roughly:
// the ordered dither's 64 parts round the mix, and diffusion's refinement
// weighs what is seen, in CIELAB, which leans a dark mix's mean a little.
TEST(ReduceColours, DithersKeepTheMeanColourOfFlatAreas) {
  // Mixes of the four, as shares of colours 0 to 3.
  const std::array<float, 4> mixes[] = {
      {0.5f, 0.5f, 0, 0},       {0.25f, 0.25f, 0.25f, 0.25f}, {0.7f, 0, 0.3f, 0},
      {0.1f, 0.2f, 0.2f, 0.5f}, {0, 0.5f, 0, 0.5f},           {0.9f, 0.05f, 0.05f, 0},
  };
  for (Look look : kLooks) {
    const std::array<Rgb, 4> colours = LookColours(look);
    for (const auto& mix : mixes) {
      std::array<float, 3> want{};
      for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) want[c] += mix[k] * Linear(colours[k])[c];
      for (Dither dither : {Dither::kDiffusion, Dither::kOrdered}) {
        SCOPED_TRACE(Name(look) + ", " + Name(dither) + ", mix " + std::to_string(mix[0]) + " " +
                     std::to_string(mix[1]) + " " + std::to_string(mix[2]) + " " +
                     std::to_string(mix[3]));
        const std::vector<std::uint8_t> out =
            ReduceColours(Image([&](int, int) { return want; }), dither, colours);
        ASSERT_EQ(out.size(), 128u * 64);
        std::array<double, 3> mean{};
        for (std::uint8_t n : out)
          for (int c = 0; c < 3; ++c) mean[c] += Linear(colours[n])[c] / out.size();
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(mean[c], want[c], 0.03) << "channel " << c;
      }
    }
  }
}

// Smooth areas: gradients, down the picture or across it, and flat
// colours. A colour must come into them gradually: no line of pixels (a
// row, or a column for a gradient across) may hold one of the four colours
// far more often than the lines around it do. Error diffusion choosing
// plainly the nearest colour gathers up the error towards a colour alike
// all along a row, then lets it out at once, as one row of evenly spaced
// pixels: white across the dark olive between yellow and navy, green
// across a deep red, blue along the top of a dark area.
struct SmoothCase {
  const char* name;
  Rgb from, to;  // the colours at the two ends, blended evenly in sRGB values
  bool across;   // from left to right, not from top to bottom
};

const SmoothCase kSmoothCases[] = {
    {"yellow_to_navy", {255, 255, 0}, {0, 0, 128}, false},
    {"yellow_to_navy_across", {255, 255, 0}, {0, 0, 128}, true},
    {"red_to_blue", {255, 0, 0}, {0, 0, 255}, false},
    {"orange_to_purple", {255, 165, 0}, {128, 0, 128}, false},
    {"white_to_black", {255, 255, 255}, {0, 0, 0}, false},
    {"white_to_black_across", {255, 255, 255}, {0, 0, 0}, true},
    {"black_to_yellow", {0, 0, 0}, {255, 255, 0}, false},
    {"flat_olive", {128, 128, 60}, {128, 128, 60}, false},
    {"flat_pale_pink", {250, 230, 235}, {250, 230, 235}, false},
    {"flat_dark_grey", {30, 30, 30}, {30, 30, 30}, false},
};

void PrintTo(const SmoothCase& c, std::ostream* os) { *os << c.name; }

class SmoothAreas : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(SmoothAreas, TakeEachColourInGraduallyWithNoLineStandingOut) {
  const SmoothCase& c = GetParam();
  const int lines = c.across ? 128 : 64, length = c.across ? 64 : 128;
  const LinearImage picture = Image([&](int x, int y) {
    const double t = ((c.across ? x : y) + 0.5) / lines;
    const auto blend = [&](std::uint8_t a, std::uint8_t b) {
      return LinearFromSrgb(static_cast<std::uint8_t>(std::lround(a + (b - a) * t)));
    };
    return std::array{blend(c.from.r, c.to.r), blend(c.from.g, c.to.g), blend(c.from.b, c.to.b)};
  });
  for (Look look : kLooks) {
    SCOPED_TRACE(Name(look));
    const std::vector<std::uint8_t> out =
        ReduceColours(picture, Dither::kDiffusion, LookColours(look));
    ASSERT_EQ(out.size(), 128u * 64);
    for (int n = 0; n < 4; ++n) {
      // How often colour n comes in each line.
      std::vector<int> count(lines, 0);
      for (int i = 0; i < 128 * 64; ++i)
        if (out[i] == n) ++count[c.across ? i % 128 : i / 128];
      // Each line against the four lines on either side. The first and
      // last lines are left out: the eye's blur, and so the refinement, takes
      // the picture's edge as going on beyond them.
      for (int t = 1; t + 1 < lines; ++t) {
        int around = 0, counted = 0;
        for (int u = std::max(0, t - 4); u <= std::min(lines - 1, t + 4); ++u)
          if (u != t) around += count[u], ++counted;
        const double mean = static_cast<double>(around) / counted;
        EXPECT_LE(count[t], 2 * mean + 8)
            << "colour " << n << " is " << count[t] << " of the " << length << " pixels of "
            << (c.across ? "column " : "row ") << t << ", against " << mean
            << " in the lines around it";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReduceColours, SmoothAreas, ::testing::ValuesIn(kSmoothCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lightness the eye sees of a result: each pixel's colour in linear
// light, blurred by a Gaussian of sigma 1 pixel (radius 3, the edge pixels
// repeated beyond it), taken to CIELAB's L*.
std::vector<double> SeenLightness(const std::vector<std::uint8_t>& out,
                                  const std::array<Rgb, 4>& colours) {
  std::vector<double> y(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::array<float, 3> c = Linear(colours[out[i]]);
    y[i] = 0.2126729 * c[0] + 0.7151522 * c[1] + 0.0721750 * c[2];
  }
  double g[7], sum = 0;
  for (int k = -3; k <= 3; ++k) sum += g[k + 3] = std::exp(-0.5 * k * k);
  const auto blur = [&](const std::vector<double>& in, bool across) {
    std::vector<double> result(in.size(), 0.0);
    for (int yy = 0; yy < 64; ++yy)
      for (int x = 0; x < 128; ++x)
        for (int k = -3; k <= 3; ++k) {
          const int u = across ? std::clamp(x + k, 0, 127) : x;
          const int v = across ? yy : std::clamp(yy + k, 0, 63);
          result[yy * 128 + x] += g[k + 3] / sum * in[v * 128 + u];
        }
    return result;
  };
  std::vector<double> l = blur(blur(y, true), false);
  for (double& v : l) v = v > 216.0 / 24389 ? 116 * std::cbrt(v) - 16 : 24389.0 / 27 * v;
  return l;
}

double LightnessOf(Rgb c) {
  const std::array<float, 3> linear = Linear(c);
  const double y = 0.2126729 * linear[0] + 0.7151522 * linear[1] + 0.0721750 * linear[2];
  return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : 24389.0 / 27 * y;
}

// Light colours that the four cannot mix, a yellow and a light green, keep
// their lightness: the default dither draws them with a mix as light as they
// are (mostly white), not with the dark olive whose plain Delta E is least.
// The three pixels along the picture's edges are left out, where the eye's
// blur repeats a single edge pixel.
TEST(ReduceColours, LightColoursStayLight) {
  const Rgb fields[] = {{255, 255, 0}, {144, 238, 144}, {255, 215, 0}, {135, 206, 235}};
  for (Look look : kLooks)
    for (const Rgb field : fields) {
      SCOPED_TRACE(Name(look) + ", field " + std::to_string(field.r) + " " +
                   std::to_string(field.g) + " " + std::to_string(field.b));
      const std::vector<std::uint8_t> out = ReduceColours(
          Image([&](int, int) { return Linear(field); }), Dither::kDiffusion, LookColours(look));
      ASSERT_EQ(out.size(), 128u * 64);
      const std::vector<double> seen = SeenLightness(out, LookColours(look));
      // The lightness the four reach: the calculator's ground is darker
      // than a yellow.
      double lightest = 0;
      for (Rgb c : LookColours(look)) lightest = std::max(lightest, LightnessOf(c));
      const double want = std::min(LightnessOf(field), lightest);
      double worst = 0;
      for (int y = 3; y < 61; ++y)
        for (int x = 3; x < 125; ++x) worst = std::max(worst, std::abs(seen[y * 128 + x] - want));
      EXPECT_LE(worst, 10) << "L* " << want << " drawn as dark as " << want - worst;
    }
}

// Gradients keep their lightness order: the mean seen lightness of each row
// (or column) goes the way the picture's does, by no step against it of
// more than 0.5 L*. Matched by plain Delta E, the yellow end of yellow to
// navy turned as dark as the olive middle, and the rows went up and down.
TEST(ReduceColours, GradientsKeepTheirLightnessOrder) {
  const SmoothCase gradients[] = {
      {"yellow_to_navy", {255, 255, 0}, {0, 0, 128}, false},
      {"yellow_to_navy_across", {255, 255, 0}, {0, 0, 128}, true},
      {"light_green_to_black", {144, 238, 144}, {0, 0, 0}, false},
      {"white_to_black", {255, 255, 255}, {0, 0, 0}, false},
  };
  for (Look look : kLooks)
    for (const SmoothCase& c : gradients) {
      SCOPED_TRACE(Name(look) + ", " + c.name);
      const int lines = c.across ? 128 : 64;
      const LinearImage picture = Image([&](int x, int y) {
        const double t = ((c.across ? x : y) + 0.5) / lines;
        const auto blend = [&](std::uint8_t a, std::uint8_t b) {
          return LinearFromSrgb(static_cast<std::uint8_t>(std::lround(a + (b - a) * t)));
        };
        return std::array{blend(c.from.r, c.to.r), blend(c.from.g, c.to.g),
                          blend(c.from.b, c.to.b)};
      });
      const std::vector<std::uint8_t> out =
          ReduceColours(picture, Dither::kDiffusion, LookColours(look));
      ASSERT_EQ(out.size(), 128u * 64);
      const std::vector<double> seen = SeenLightness(out, LookColours(look));
      std::vector<double> mean(lines, 0.0);
      for (int i = 0; i < 128 * 64; ++i)
        mean[c.across ? i % 128 : i / 128] += seen[i] / (128 * 64 / lines);
      // Each gradient here goes from light to dark. The first and last lines
      // are left out, as the eye's blur takes the edge as going on.
      for (int t = 2; t + 1 < lines; ++t)
        EXPECT_LE(mean[t], mean[t - 1] + 0.5)
            << (c.across ? "column " : "row ") << t << " is lighter than the one before it";
    }
}

// Where the fitted picture is pure white, the letterbox's bars or a white
// ground in the picture itself, every dither gives white and nothing else:
// no dot spills out of the picture's edge into the white beside it.
struct WhiteCase {
  const char* name;
  int width, height;
  std::array<std::uint8_t, 3> (*colour_at)(int x, int y);
};

// A few levels of noise on a smooth field, as a photograph has.
std::uint8_t Noisy(double level, int x, int y) {
  const int noise = static_cast<int>(((x * 2654435761u ^ y * 40503u) >> 9) & 15) - 8;
  return static_cast<std::uint8_t>(std::clamp(std::lround(level) + noise, 0l, 255l));
}

const WhiteCase kWhiteCases[] = {
    // Bars above and below, a photograph-like field of colours.
    {"wide_photograph", 300, 100,
     [](int x, int y) {
       return std::array{Noisy(60 + 150 * x / 300.0, x, y), Noisy(40 + 120 * y / 100.0, x, y),
                         Noisy(180 - 120 * x / 300.0, x, y)};
     }},
    // Bars above and below, a dark gradient across.
    {"wide_gradient", 256, 64,
     [](int x, int) {
       const auto v = static_cast<std::uint8_t>(20 + x / 4);
       return std::array<std::uint8_t, 3>{v, static_cast<std::uint8_t>(v / 2), 30};
     }},
    // Bars left and right, a dark olive down to a deep red.
    {"tall_gradient", 90, 100,
     [](int, int y) {
       return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(100 + y),
                                          static_cast<std::uint8_t>(100 - y), 40};
     }},
    // No bars: a white ground round a dark disc and a colourful square.
    {"white_ground", 128, 64,
     [](int x, int y) {
       if ((x - 40) * (x - 40) + (y - 32) * (y - 32) < 20 * 20)
         return std::array<std::uint8_t, 3>{40, 30, 50};
       if (x >= 76 && x < 112 && y >= 14 && y < 50)
         return std::array<std::uint8_t, 3>{230, 140, 20};
       return std::array<std::uint8_t, 3>{255, 255, 255};
     }},
};

void PrintTo(const WhiteCase& c, std::ostream* os) { *os << c.name; }

class PureWhite : public ::testing::TestWithParam<WhiteCase> {};

TEST_P(PureWhite, StaysWhiteUnderEveryDitherAndLook) {
  const WhiteCase& c = GetParam();
  RgbImage source;
  source.width = c.width;
  source.height = c.height;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const std::array<std::uint8_t, 3> colour = c.colour_at(x, y);
      source.pixels.insert(source.pixels.end(), colour.begin(), colour.end());
    }
  const LinearImage fitted = FitPicture(source, Fit::kLetterbox);
  ASSERT_EQ(fitted.rgb.size(), 128u * 64 * 3);
  std::vector<int> white;
  for (int i = 0; i < 128 * 64; ++i)
    if (fitted.rgb[3 * i] == 1 && fitted.rgb[3 * i + 1] == 1 && fitted.rgb[3 * i + 2] == 1)
      white.push_back(i);
  ASSERT_GE(white.size(), 1000u) << "the fixture has too little pure white to show anything";
  for (Look look : kLooks)
    for (Dither dither : kDithers) {
      SCOPED_TRACE(Name(look) + ", " + Name(dither));
      const std::vector<std::uint8_t> out = ReduceColours(fitted, dither, LookColours(look));
      ASSERT_EQ(out.size(), 128u * 64);
      int coloured = 0;
      for (int i : white)
        if (out[i] != kWhite && coloured++ < 5)
          ADD_FAILURE() << "colour " << int{out[i]} << " at (" << i % 128 << ", " << i / 128 << ")";
      EXPECT_EQ(coloured, 0) << "pixels coloured where the picture is pure white";
    }
}

INSTANTIATE_TEST_SUITE_P(ReduceColours, PureWhite, ::testing::ValuesIn(kWhiteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same picture gives the same result, call after call.
TEST(ReduceColours, GivesTheSameResultEveryTime) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> level(0.0f, 1.0f);
  const LinearImage picture = Image([&](int, int) {
    return std::array{level(random), level(random), level(random)};
  });
  for (Dither dither : kDithers) {
    SCOPED_TRACE(Name(dither));
    const std::vector<std::uint8_t> first =
        ReduceColours(picture, dither, LookColours(Look::kBitmap));
    for (int run = 0; run < 2; ++run)
      EXPECT_EQ(ReduceColours(picture, dither, LookColours(Look::kBitmap)), first);
  }
}

TEST(ReduceColours, RefusesAPictureThatIsNot128By64) {
  LinearImage wrong;
  wrong.width = 64;
  wrong.height = 64;
  wrong.rgb.assign(64 * 64 * 3, 0.5f);
  for (Dither dither : kDithers)
    EXPECT_TRUE(ReduceColours(wrong, dither, LookColours(Look::kBitmap)).empty()) << Name(dither);
}

}  // namespace
}  // namespace pixloom
