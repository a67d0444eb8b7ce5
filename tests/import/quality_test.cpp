// How good the four-colour result looks, against ImageMagick's
// Floyd-Steinberg remap onto the same four colours from the very same
// fitted 128 x 64 pixels: photographs, flat-colour art, a line drawing,
// lettering and a gradient. Each case prints both perceived errors, ours
// first; ours must be the lower.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/import/fit.h"
#include "core/import/reduce.h"
#include "tests/import/perceived_error.h"
#include "tests/import/test_pictures.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace pixloom::testing {
namespace {

namespace fs = std::filesystem;

const std::string kConvert = "/usr/bin/convert";

struct Source {
  const char* name;
  const char* kind;
  std::vector<std::string> make;  // convert's arguments that make the picture
  // A file the picture is made from, and the Debian package that ships it.
  const char* file = nullptr;
  const char* package = nullptr;
};

constexpr const char* kDebianLogo = "/usr/share/pixmaps/debian-logo.png";
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// ImageMagick's Floyd-Steinberg takes half a second a picture (it clears a
// large cache each time), so the pictures are few and each of its kind.
// clang-format off
const Source kSources[] = {
    {"rose", "photograph", {"rose:"}},
    {"logo", "flat-colour art", {"logo:"}},
    {"debian_logo", "flat logo, soft edges", {kDebianLogo}, kDebianLogo, "debconf"},
    {"lines", "anti-aliased line drawing",
     {"-size", "256x128", "xc:white", "-fill", "none",
      "-strokewidth", "3", "-stroke", "black", "-draw", "circle 64,64 64,16",
      "-stroke", "#c00000", "-draw", "line 130,10 250,118",
      "-stroke", "#0040c0", "-draw", "bezier 130,118 170,0 210,128 250,10",
      "-strokewidth", "1", "-stroke", "black", "-draw", "rectangle 4,4 251,123"}},
    {"lettering", "black and red text",
     {"-size", "256x128", "xc:white", "-font", kFont,
      "-pointsize", "44", "-fill", "black", "-annotate", "+12+58", "Pixloom",
      "-pointsize", "30", "-fill", "#d02020", "-annotate", "+12+108", "calc 4 colours"},
     kFont, "fonts-dejavu-core"},
    {"grey_ramp", "gradient, white to black",
     {"-size", "64x128", "gradient:white-black", "-rotate", "90"}},
};
// clang-format on

void PrintTo(const Source& c, std::ostream* os) { *os << c.name; }

// A binary PPM with 8-bit samples, as ImageMagick writes it.
RgbImage ReadPpm(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::size_t at = 0;
  const auto token = [&] {
    std::string text;
    while (at < bytes.size()) {
      const char c = static_cast<char>(bytes[at]);
      if (c == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++at;
        if (!text.empty()) break;
      } else {
        text += c;
        ++at;
      }
    }
    return text;
  };
  RgbImage image;
  if (token() != "P6") return image;
  const int width = std::stoi(token()), height = std::stoi(token());
  if (token() != "255") return image;
  const std::size_t size = std::size_t{3} * width * height;
  if (bytes.size() - at != size) return image;
  image.width = width;
  image.height = height;
  image.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return image;
}

void WritePpm(const std::string& path, const RgbImage& image) {
  const std::string header =
      "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
  WriteBytes(path, bytes);
}

class Quality : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override {
    if (!fs::exists(kConvert)) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  void Convert(std::vector<std::string> args) {
    const ProcessResult r = RunProgram(kConvert, args);
    ASSERT_EQ(r.status, 0) << "convert failed: " << r.err;
  }
  TempDir dir_;
};

TEST_P(Quality, OursLooksNearerThanImageMagicksRemap) {
  const Source& source = GetParam();
  if (source.file) {
    ASSERT_TRUE(fs::exists(source.file))
        << source.file << " is missing: install Debian's " << source.package;
  }

  // The picture, alpha on white, as 8-bit RGB.
  std::vector<std::string> make = source.make;
  make.insert(make.end(), {"-background", "white", "-flatten", "-alpha", "off", "-type",
                           "TrueColor", "-depth", "8", "ppm:" + dir_.File("source.ppm")});
  ASSERT_NO_FATAL_FAILURE(Convert(make));
  const RgbImage picture = ReadPpm(dir_.File("source.ppm"));
  ASSERT_GT(picture.width, 0) << "unreadable PPM from convert";

  // Fitted; what both reductions start from, and what both are measured
  // against. An RGB PNG, not a grey one: ImageMagick remaps a grey PNG in
  // grey, onto the four colours' grey levels.
  const LinearImage fitted = FitPicture(picture, Fit::kLetterbox);
  const RgbImage reference = ToSrgb(fitted);
  const std::array<Rgb, 4> colours = LookColours(Look::kBitmap);
  WritePpm(dir_.File("fitted.ppm"), reference);
  RgbImage palette;
  palette.width = 4;
  palette.height = 1;
  for (const Rgb& c : colours) palette.pixels.insert(palette.pixels.end(), {c.r, c.g, c.b});
  WritePpm(dir_.File("palette.ppm"), palette);
  ASSERT_NO_FATAL_FAILURE(Convert({dir_.File("fitted.ppm"), "PNG24:" + dir_.File("fitted.png")}));
  ASSERT_NO_FATAL_FAILURE(Convert({dir_.File("palette.ppm"), "PNG24:" + dir_.File("palette.png")}));
  ASSERT_NO_FATAL_FAILURE(Convert({dir_.File("fitted.png"), "-dither", "FloydSteinberg", "-remap",
                                   dir_.File("palette.png"), "ppm:" + dir_.File("theirs.ppm")}));
  const RgbImage theirs = ReadPpm(dir_.File("theirs.ppm"));
  ASSERT_EQ(theirs.width, 128);
  ASSERT_EQ(theirs.height, 64);
  for (std::size_t i = 0; i < theirs.pixels.size(); i += 3) {
    const Rgb c{theirs.pixels[i], theirs.pixels[i + 1], theirs.pixels[i + 2]};
    ASSERT_NE(std::find(colours.begin(), colours.end(), c), colours.end())
        << "ImageMagick's result has a colour outside the four at pixel " << i / 3;
  }

  const RgbImage ours = Painted(ReduceColours(fitted, Dither::kDiffusion, colours), colours);
  const double our_error = PerceivedError(reference, ours);
  const double their_error = PerceivedError(reference, theirs);
  std::printf("[ quality  ] %-16s %-32s ours %6.2f  ImageMagick %6.2f\n", source.name, source.kind,
              our_error, their_error);
  EXPECT_LT(our_error, their_error);
}

INSTANTIATE_TEST_SUITE_P(ReduceColours, Quality, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pixloom::testing
