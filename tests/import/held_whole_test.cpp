// Pictures that their library must hold whole, at the sizes of photographs,
// decoded with the default limits: a progressive JPEG and an interlaced PNG
// of 6000 x 4000 pixels and a lossless WebP of 8000 x 8000, each written
// here. Past the limits, a clear refusal from the header.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/import/decode.h"
#include "tests/import/test_pictures.h"

namespace pixloom {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Said;

// The colour of each pixel the writers below are given: broad bands, which
// every coder keeps within a few steps.
std::uint8_t Sample(int x, int y, int channel) {
  const int band = (x / 1000 + y / 1000 + channel) % 3;
  return static_cast<std::uint8_t>(40 + 80 * band);
}

// A colour progressive JPEG, colour halved both ways.
Bytes ProgressiveJpeg(int width, int height) {
  return testing::WriteJpeg(
      width, height, 3, JCS_RGB, [](jpeg_compress_struct& info) { jpeg_simple_progression(&info); },
      [width](int y, JSAMPLE* samples) {
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < 3; ++c) samples[3 * x + c] = Sample(x, y, c);
      });
}

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// An 8-bit RGB PNG in Adam7's seven passes.
Bytes InterlacedPng(int width, int height) {
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the picture";
    return {};
  }
  png_set_write_fn(png, &file, AppendPng, nullptr);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Every pass is given every row whole; libpng takes the pass's pixels.
  const int passes = png_set_interlace_handling(png);
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(3 * x + c)] = Sample(x, y, c);
      png_write_row(png, row.data());
    }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

// A lossless WebP of one colour, written bit by bit: its five prefix codes
// each of a single symbol, so that its pixels take no bits at all.
Bytes FlatLosslessWebp(int width, int height, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue) {
  Bytes data;
  int used = 0;  // bits of data's last byte
  auto put = [&](std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++used) {
      if (used % 8 == 0) data.push_back(0);
      data.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (used % 8));
    }
  };
  data.push_back(0x2F);  // the signature
  put(static_cast<std::uint32_t>(width - 1), 14);
  put(static_cast<std::uint32_t>(height - 1), 14);
  put(0, 1);  // no alpha
  put(0, 3);  // version 0
  put(0, 1);  // no transform
  put(0, 1);  // no colour cache
  put(0, 1);  // one set of prefix codes for the whole picture
  // Green, red, blue, alpha, distance: a simple code of one 8-bit symbol,
  // the distance's of the 1-bit symbol 0.
  for (const std::uint8_t symbol : {green, red, blue, std::uint8_t{255}}) {
    put(1, 1), put(0, 1), put(1, 1);
    put(symbol, 8);
  }
  put(1, 1), put(0, 1), put(0, 1), put(0, 1);
  if (data.size() % 2 != 0) data.push_back(0);
  const auto le32 = [](Bytes& out, std::size_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  Bytes file = {'R', 'I', 'F', 'F'};
  le32(file, 4 + 8 + data.size());
  file.insert(file.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  le32(file, data.size());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// The rows' count and the first pixel of every one, asking for the picture
// `shrink` times smaller, as the fitting does for a large JPEG.
struct Watch : PictureRows {
  explicit Watch(int shrink) : shrink(shrink) {}
  void Begin(int w, int h) override { width = w, height = h; }
  int Shrink(int, int) const override { return shrink; }
  void Row(const std::uint8_t* rgb) override {
    firsts.insert(firsts.end(), rgb, rgb + 3);
    ++rows;
  }
  int shrink;
  int width = 0, height = 0, rows = 0;
  Bytes firsts;
};

// What a photographer's pictures need held whole: the JPEG's coefficients
// (72 MB), the PNG's rows (72 MB), the WebP's pixels (256 MB), all past what
// was once the limit (48 MB).
TEST(HeldWhole, PhotographsOfTheUsualSizesAreDecoded) {
  struct Case {
    std::string what;
    Bytes file;
    int shrink, width, height;
    int tolerance;                           // on each channel: JPEG's
    std::optional<std::array<int, 3>> flat;  // its one colour, or Sample's bands
  } cases[] = {
      {"progressive JPEG", ProgressiveJpeg(6000, 4000), 8, 750, 500, 6, std::nullopt},
      {"interlaced PNG", InterlacedPng(6000, 4000), 1, 6000, 4000, 0, std::nullopt},
      {"lossless WebP", FlatLosslessWebp(8000, 8000, 200, 30, 40), 1, 8000, 8000, 0,
       std::array{200, 30, 40}},
  };
  for (const Case& c : cases) {
    Watch rows(c.shrink);
    MemoryPictureInput input(c.file);
    ASSERT_EQ(Said(DecodePictureRows(input, rows)), "") << c.what;
    EXPECT_EQ(rows.width, c.width) << c.what;
    EXPECT_EQ(rows.height, c.height) << c.what;
    ASSERT_EQ(rows.rows, c.height) << c.what;
    int wrong = 0;
    for (int y = 0; y < c.height && wrong < 5; ++y)
      for (int channel = 0; channel < 3; ++channel) {
        const int want = c.flat ? (*c.flat)[static_cast<std::size_t>(channel)]
                                : Sample(0, y * c.shrink, channel);
        const int got = rows.firsts[static_cast<std::size_t>(3 * y + channel)];
        // A JPEG's 8 x 8 average at a band's edge is neither band.
        if (c.shrink > 1 && (y * c.shrink) % 1000 >= 1000 - c.shrink) continue;
        if (std::abs(got - want) > c.tolerance) {
          ADD_FAILURE() << c.what << ": row " << y << " channel " << channel << " is " << got
                        << ", not " << want;
          ++wrong;
        }
      }
  }
}

// A progressive JPEG of 15000 x 15000 pixels in CMYK, no colour halved,
// would hold 1.8 GB of coefficients: refused from its header, saying why.
TEST(HeldWhole, APictureNeedingMoreIsRefusedFromItsHeader) {
  Bytes file = testing::WriteJpeg(
      16, 16, 4, JCS_CMYK,
      [](jpeg_compress_struct& info) {
        for (int i = 0; i < info.num_components; ++i)
          info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
        jpeg_simple_progression(&info);
      },
      [](int, JSAMPLE* samples) { std::fill_n(samples, 16 * 4, JSAMPLE{100}); });
  // The frame header: its length, precision, height and width.
  const std::uint8_t marker[] = {0xFF, 0xC2};
  const auto sof = std::search(file.begin(), file.end(), std::begin(marker), std::end(marker));
  ASSERT_NE(sof, file.end());
  const auto at = static_cast<std::size_t>(sof - file.begin());
  file[at + 5] = file[at + 7] = 15000 >> 8;
  file[at + 6] = file[at + 8] = 15000 & 0xFF;
  EXPECT_EQ(Said(DecodePicture(file)),
            "The picture is 15000 x 15000 pixels: more than 1 GB to decode.");
}

}  // namespace
}  // namespace pixloom
