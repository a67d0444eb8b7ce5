// A large JPEG decoded smaller by libjpeg, as the fitting asks: what the
// fitting is given, and how near its picture comes to the one fitted from
// every pixel, on made-up pictures about the thresholds and on real
// photographs (scikit-image's, where installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/import/decode.h"
#include "core/import/fit.h"
#include "core/import/reduce.h"
#include "tests/import/perceived_error.h"
#include "tests/import/test_pictures.h"

// clang-format off
#include <cstdio>  // jpeglib.h uses FILE and size_t without including what defines them
#include <jpeglib.h>
// clang-format on

namespace pixloom::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// How a JPEG of quality 90 is written; by default baseline, colour halved
// both ways (libjpeg's defaults).
struct JpegForm {
  bool progressive = false;
  bool full_colour = false;  // colour not halved
  bool grey = false;         // one component
  int restart_rows = 0;      // restart markers in every scan's data
  bool own_tables = false;   // Huffman tables made for each scan, sent before it
};

Bytes Jpeg(const RgbImage& image, const JpegForm& form) {
  return WriteJpeg(
      image.width, image.height, 3, JCS_RGB,
      [&form](jpeg_compress_struct& info) {
        jpeg_set_quality(&info, 90, TRUE);
        if (form.grey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
        if (form.full_colour)
          for (int i = 0; i < info.num_components; ++i)
            info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
        info.restart_in_rows = form.restart_rows;
        info.optimize_coding = form.own_tables ? TRUE : FALSE;
        if (form.progressive) jpeg_simple_progression(&info);
      },
      [&image](int y, JSAMPLE* samples) {
        const std::size_t stride = std::size_t{3} * static_cast<std::size_t>(image.width);
        std::copy_n(&image.pixels[stride * static_cast<std::size_t>(y)], stride, samples);
      });
}

Bytes Jpeg(const RgbImage& image, bool progressive) {
  return Jpeg(image, JpegForm{.progressive = progressive});
}

// A picture with what photographs have: smooth shading, fine texture, and
// hard edges (a dark disc, a bright bar) that a wrong scale or place shows.
RgbImage Scene(int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.reserve(std::size_t{3} * width * height);
  const double cx = 0.37 * width, cy = 0.55 * height, r = 0.2 * std::min(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      double red = 150 + 80 * std::sin(6.0 * u + 2.0 * v);
      double green = 120 + 70 * std::cos(5.0 * v - 3.0 * u);
      double blue = 110 + 60 * std::sin(9.0 * u * v + 1.0);
      const double texture = 25 * std::sin(x * 0.9) * std::sin(y * 1.3);
      red += texture, green += texture, blue += texture;
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) red = green = blue = 20;
      if (u > 0.7 && u < 0.78) red = 250, green = 240, blue = 60;
      for (const double c : {red, green, blue})
        image.pixels.push_back(static_cast<std::uint8_t>(std::clamp(c, 0.0, 255.0)));
    }
  return image;
}

// The fitter, with the size it was given.
class WatchedFitter : public PictureRows {
 public:
  explicit WatchedFitter(Fit fit) : fitter_(fit) {}
  void Begin(int width, int height) override {
    width_ = width, height_ = height;
    fitter_.Begin(width, height);
  }
  int Shrink(int width, int height) const override { return fitter_.Shrink(width, height); }
  void Row(const std::uint8_t* rgb) override { fitter_.Row(rgb); }
  LinearImage Finish() { return fitter_.Finish(); }
  int width_ = 0, height_ = 0;

 private:
  PictureFitter fitter_;
};

struct Fitting {
  LinearImage whole;   // fitted from every pixel
  LinearImage shrunk;  // fitted from what the decoder gave
  int width = 0, height = 0;
};

// `file`, whose every pixel is `decoded`, fitted from those pixels and as
// import fits it.
Fitting FitBothWays(const Bytes& file, const RgbImage& decoded, Fit fit) {
  Fitting out;
  out.whole = FitPicture(decoded, fit);
  WatchedFitter fitter(fit);
  MemoryPictureInput input(file);
  EXPECT_EQ(Said(DecodePictureRows(input, fitter)), "");
  out.shrunk = fitter.Finish();
  out.width = fitter.width_, out.height = fitter.height_;
  return out;
}

RgbImage Decoded(const Bytes& file) {
  Result<RgbImage, DecodeError> decoded = DecodePicture(file);
  EXPECT_TRUE(decoded.ok()) << Said(decoded);
  return decoded.ok() ? std::move(*decoded) : RgbImage{};
}

struct ShrinkCase {
  int width, height;
  Fit fit;
  int shrink;  // what the fitter asks for
  bool progressive = false;
};

void PrintTo(const ShrinkCase& c, std::ostream* os) {
  *os << c.width << " x " << c.height << " " << Name(c.fit)
      << (c.progressive ? " progressive" : "");
}

class ShrunkJpeg : public ::testing::TestWithParam<ShrinkCase> {};

// Sizes on both sides of the thresholds, where the smaller picture is just
// twice the fitted size or just under, sides that do not divide by the
// shrink among them. Below the thresholds the picture is the very one
// fitted from every pixel; above them, one that looks the same, in the same
// place.
TEST_P(ShrunkJpeg, FitsAsFromEveryPixel) {
  const ShrinkCase& c = GetParam();
  const Bytes file = Jpeg(Scene(c.width, c.height), c.progressive);
  const Fitting fitting = FitBothWays(file, Decoded(file), c.fit);
  EXPECT_EQ(fitting.width, Shrunk(c.width, c.shrink));
  EXPECT_EQ(fitting.height, Shrunk(c.height, c.shrink));
  ASSERT_EQ(fitting.shrunk.rgb.size(), fitting.whole.rgb.size());
  if (c.shrink == 1) {
    EXPECT_EQ(fitting.shrunk.rgb, fitting.whole.rgb);
    return;
  }
  const double error = PerceivedError(ToSrgb(fitting.whole), ToSrgb(fitting.shrunk));
  std::printf("[ shrink   ] %4d x %4d %-9s 1/%d  %5.3f\n", c.width, c.height, Name(c.fit).c_str(),
              c.shrink, error);
  EXPECT_LT(error, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, ShrunkJpeg,
    ::testing::Values(
        ShrinkCase{508, 254, Fit::kLetterbox, 1}, ShrinkCase{512, 256, Fit::kLetterbox, 2},
        ShrinkCase{1020, 510, Fit::kLetterbox, 2}, ShrinkCase{1024, 512, Fit::kLetterbox, 4},
        ShrinkCase{1360, 1020, Fit::kLetterbox, 4}, ShrinkCase{1366, 1024, Fit::kLetterbox, 8},
        ShrinkCase{1366, 1024, Fit::kLetterbox, 8, true}, ShrinkCase{510, 383, Fit::kLetterbox, 2},
        ShrinkCase{510, 383, Fit::kCrop, 1}, ShrinkCase{1016, 762, Fit::kCrop, 2},
        ShrinkCase{1024, 768, Fit::kCrop, 4}, ShrinkCase{1024, 768, Fit::kCrop, 4, true},
        ShrinkCase{1366, 1024, Fit::kCrop, 4}, ShrinkCase{2040, 1020, Fit::kStretch, 4},
        ShrinkCase{2049, 1027, Fit::kStretch, 8}, ShrinkCase{508, 2000, Fit::kStretch, 1},
        ShrinkCase{508, 2000, Fit::kLetterbox, 8}),
    [](const auto& info) {
      const ShrinkCase& c = info.param;
      return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" + Name(c.fit) +
             (c.progressive ? "_progressive" : "");
    });

// A progressive JPEG holds its coefficients whole, every block's 64 whatever
// the shrink: refused past the memory limit as when decoded whole, and
// shrunk once it is held.
TEST(ShrunkJpeg, AProgressiveOneHoldsItsCoefficientsWhole) {
  const Bytes file = Jpeg(Scene(1024, 768), true);
  // 4:2:0: 128 x 96 luma blocks, 64 x 48 of each colour, 128 bytes each.
  const std::uint64_t bytes = (128 * 96 + 2 * 64 * 48) * 128;
  for (const Fit fit : {Fit::kLetterbox, Fit::kCrop}) {
    WatchedFitter fitter(fit);
    MemoryPictureInput input(file);
    EXPECT_EQ(Said(DecodePictureRows(input, fitter, {.memory = bytes - 1})),
              "The picture is 1024 x 768 pixels: more than 2 MB to decode.")
        << Name(fit);
    WatchedFitter held(fit);
    MemoryPictureInput again(file);
    // With room for libjpeg's own rows besides (fewer bytes when smaller).
    EXPECT_EQ(Said(DecodePictureRows(again, held, {.memory = bytes + (64u << 10)})), "")
        << Name(fit);
    EXPECT_EQ(held.width_, 256) << Name(fit);
  }
}

// A progressive JPEG of the scene, and the scale it is decoded at.
struct ProgressiveCase {
  const char* name;
  int scale;  // decoded at 1/scale
  JpegForm form = {};
  int width = 203, height = 147;
};

void PrintTo(const ProgressiveCase& c, std::ostream* os) { *os << c.name; }

Bytes ProgressiveJpeg(const ProgressiveCase& c) {
  JpegForm form = c.form;
  form.progressive = true;
  return Jpeg(Scene(c.width, c.height), form);
}

// libjpeg's own decoding of `file` at 1/`scale`, every scan read, into its
// own memory: what import must be given.
RgbImage LibjpegDecoded(const Bytes& file, int scale) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(scale);
  jpeg_start_decompress(&info);
  RgbImage image;
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.pixels.resize(std::size_t{3} * info.output_width * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &image.pixels[std::size_t{3} * info.output_width * info.output_scanline];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

// The rows a decoder gives, asked to shrink by `shrink`.
class Collected : public PictureRows {
 public:
  explicit Collected(int shrink) : shrink_(shrink) {}
  void Begin(int width, int height) override { image.width = width, image.height = height; }
  int Shrink(int, int) const override { return shrink_; }
  void Row(const std::uint8_t* rgb) override {
    image.pixels.insert(image.pixels.end(), rgb, rgb + std::size_t{3} * image.width);
  }
  RgbImage image;

 private:
  int shrink_;
};

// A file read as one from disk is, a buffer at a time: the decoder is not
// told it is all in memory.
class ReadInParts : public MemoryPictureInput {
 public:
  using MemoryPictureInput::MemoryPictureInput;
  std::optional<std::span<const std::uint8_t>> InMemory() const override { return std::nullopt; }
};

class ProgressiveJpegs : public ::testing::TestWithParam<ProgressiveCase> {};

// A progressive JPEG decoded smaller comes out pixel for pixel as libjpeg
// decodes it from every scan, whatever import leaves unread of it.
TEST_P(ProgressiveJpegs, GiveThePixelsOfEveryScan) {
  const ProgressiveCase& c = GetParam();
  const Bytes file = ProgressiveJpeg(c);
  const RgbImage want = LibjpegDecoded(file, c.scale);
  Collected rows(c.scale);
  MemoryPictureInput input(file);
  ASSERT_EQ(Said(DecodePictureRows(input, rows)), "");
  EXPECT_EQ(rows.image.width, want.width);
  EXPECT_EQ(rows.image.height, want.height);
  EXPECT_TRUE(rows.image.pixels == want.pixels) << "the pixels differ";
}

INSTANTIATE_TEST_SUITE_P(
    ShrunkJpeg, ProgressiveJpegs,
    ::testing::Values(ProgressiveCase{"colour_halved_eighth", 8},
                      ProgressiveCase{"colour_full_eighth", 8, {.full_colour = true}},
                      ProgressiveCase{"grey_eighth", 8, {.grey = true}},
                      ProgressiveCase{"restarts_eighth", 8, {.restart_rows = 1}},
                      ProgressiveCase{"tables_per_scan_eighth", 8, {.own_tables = true}},
                      ProgressiveCase{"colour_full_restarts_tables_eighth",
                                      8,
                                      {.full_colour = true, .restart_rows = 2, .own_tables = true}},
                      ProgressiveCase{"smaller_than_a_block_eighth", 8, {}, 5, 3},
                      ProgressiveCase{"colour_halved_quarter", 4},
                      ProgressiveCase{"colour_full_quarter", 4, {.full_colour = true}},
                      ProgressiveCase{"colour_halved_half", 2},
                      ProgressiveCase{"colour_halved_whole", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The same, read from disk a buffer (64 KiB) at a time, with the buffer's
// end falling on each byte about the places where what is passed to libjpeg
// and what is left unread meet: a scan's marker and header, kept and left,
// the tables before a scan, the end marker. The file is moved along by a
// comment segment after its start.
TEST(ShrunkJpeg, AProgressiveOneReadInPartsGivesThePixelsOfEveryScan) {
  const ProgressiveCase c{"parts", 8, {.restart_rows = 3, .own_tables = true}, 640, 480};
  const Bytes file = ProgressiveJpeg(c);
  const RgbImage want = LibjpegDecoded(file, 8);
  // Where each marker of interest starts: every scan's, every table's, the end.
  std::vector<std::size_t> marks;
  for (std::size_t i = 2; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && (file[i + 1] == 0xDA || file[i + 1] == 0xC4 || file[i + 1] == 0xD9))
      marks.push_back(i);
  ASSERT_GE(marks.size(), 10u) << "the fixture has fewer scans and tables than it should";
  constexpr std::size_t kPart = std::size_t{64} << 10;
  for (const std::size_t mark : marks)
    for (std::size_t into = 0; into < 12; ++into) {
      // A comment segment of `pad` bytes in all after the start marker puts
      // the end of the first part `into` bytes into the marker.
      const std::size_t at = mark + into;
      std::size_t pad = (kPart - at % kPart) % kPart;
      if (pad < 4) pad += kPart;
      if (pad > 0xFFFF + 2) continue;
      Bytes moved(file.size() + pad, 'x');
      std::copy_n(file.begin(), 2, moved.begin());
      moved[2] = 0xFF, moved[3] = 0xFE;  // a comment, its length counting itself
      moved[4] = static_cast<std::uint8_t>((pad - 2) >> 8);
      moved[5] = static_cast<std::uint8_t>((pad - 2) & 0xFF);
      std::copy(file.begin() + 2, file.end(), moved.begin() + static_cast<std::ptrdiff_t>(2 + pad));
      SCOPED_TRACE("the first part ends " + std::to_string(into) + " bytes into the marker at " +
                   std::to_string(mark));
      ASSERT_EQ((mark + pad + into) % kPart, 0u);
      Collected rows(8);
      ReadInParts input(moved);
      ASSERT_EQ(Said(DecodePictureRows(input, rows)), "");
      EXPECT_TRUE(rows.image.pixels == want.pixels) << "the pixels differ";
    }
}

const std::filesystem::path kPhotographs = "/usr/lib/python3/dist-packages/skimage/data";

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// `image` made `factor` times larger, bilinear, as a camera's picture of the
// same scene would be.
RgbImage Enlarged(const RgbImage& image, int factor) {
  RgbImage out;
  out.width = image.width * factor;
  out.height = image.height * factor;
  out.pixels.resize(std::size_t{3} * out.width * out.height);
  for (int y = 0; y < out.height; ++y) {
    const double sy = std::clamp((y + 0.5) / factor - 0.5, 0.0, image.height - 1.0);
    const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, image.height - 1);
    for (int x = 0; x < out.width; ++x) {
      const double sx = std::clamp((x + 0.5) / factor - 0.5, 0.0, image.width - 1.0);
      const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, image.width - 1);
      const auto at = [&](int px, int py, int c) {
        return image.pixels[std::size_t{3} * (std::size_t(py) * image.width + px) + c];
      };
      for (int c = 0; c < 3; ++c) {
        const double top = at(x0, y0, c) + (sx - x0) * (at(x1, y0, c) - at(x0, y0, c));
        const double bottom = at(x0, y1, c) + (sx - x0) * (at(x1, y1, c) - at(x0, y1, c));
        out.pixels[std::size_t{3} * (std::size_t(y) * out.width + x) + c] =
            static_cast<std::uint8_t>(std::lround(top + (sy - y0) * (bottom - top)));
      }
    }
  }
  return out;
}

// Real photographs as JPEGs of quality 90, at their own size and three
// times larger, under each fit: the fitted pictures from every pixel and
// from the smaller decode differ by far less than the eye notices (about
// 2), and so do their four colours. Each case prints both differences.
TEST(ShrunkJpeg, PhotographsLookTheSameFittedAndReduced) {
  const std::array<Rgb, 4> colours = LookColours(Look::kBitmap);
  int measured = 0;
  for (const char* name : {"chelsea.png", "astronaut.png", "coffee.png"}) {
    const Bytes png = ReadFile(kPhotographs / name);
    if (png.empty()) continue;
    const Result<RgbImage, DecodeError> photo = DecodePicture(png);
    ASSERT_TRUE(photo.ok()) << name << ": " << Said(photo);
    for (const int factor : {1, 3}) {
      const RgbImage picture = factor == 1 ? *photo : Enlarged(*photo, factor);
      const Bytes file = Jpeg(picture, false);
      const RgbImage decoded = Decoded(file);
      for (const Fit fit : {Fit::kLetterbox, Fit::kCrop, Fit::kStretch}) {
        const Fitting fitting = FitBothWays(file, decoded, fit);
        const int shrink = (picture.width + fitting.width - 1) / fitting.width;
        const double fitted = PerceivedError(ToSrgb(fitting.whole), ToSrgb(fitting.shrunk));
        // Each four-colour picture against the picture fitted from every
        // pixel: the smaller decode's must be about as near as the whole's.
        const RgbImage reference = ToSrgb(fitting.whole);
        const auto error_of = [&](const LinearImage& image) {
          return PerceivedError(
              reference, Painted(ReduceColours(image, Dither::kDiffusion, colours), colours));
        };
        const double from_whole = error_of(fitting.whole), from_shrunk = error_of(fitting.shrunk);
        std::printf(
            "[ shrink   ] %-14s %4d x %4d %-9s 1/%d  fitted %5.3f  four colours %6.3f, %6.3f\n",
            name, picture.width, picture.height, Name(fit).c_str(), shrink, fitted, from_whole,
            from_shrunk);
        if (factor > 1) {
          EXPECT_GE(shrink, 4) << name << " " << Name(fit);
        }
        EXPECT_LT(fitted, 0.75) << name << " " << factor << " " << Name(fit);
        EXPECT_LT(from_shrunk, from_whole + 0.5) << name << " " << factor << " " << Name(fit);
        ++measured;
      }
    }
  }
  if (measured == 0) GTEST_SKIP() << "scikit-image's photographs are not installed";
}

}  // namespace
}  // namespace pixloom::testing
