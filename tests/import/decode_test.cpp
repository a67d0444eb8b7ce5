// The decoders, on the small pictures in tests/data/import (written by
// make_fixtures.py there): the pixels of every format and its variants, alpha
// on white, sizes refused before decoding, and damaged or cut files refused
// with a reason.
#include "core/import/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/import/test_pictures.h"

namespace pixloom {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::Said;
using Rows = std::vector<std::string>;

const std::filesystem::path kData = PIXLOOM_IMPORT_DATA;

Bytes Fixture(const std::string& name) {
  std::ifstream in(kData / name, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct Colour {
  int r, g, b;
};

// What each letter of the expected rows decodes to. '?' is not checked: a
// pixel at the edge of two colours in a lossy picture.
struct Letter {
  char letter;
  Colour colour;
};
constexpr Letter kLetters[] = {
    {'A', {200, 30, 40}},
    {'B', {20, 60, 220}},
    {'K', {0, 0, 0}},
    {'D', {250, 240, 100}},
    {'W', {255, 255, 255}},
    {'b', {137, 157, 237}},  // B at alpha 128, on white
    {'d', {254, 251, 216}},  // D at alpha 64
    {'g', {100, 100, 100}},
    {'G', {50, 50, 50}},
    {'h', {152, 152, 152}},  // grey 50 at alpha 128
    {'i', {191, 191, 191}},  // grey 0 at alpha 64
    // 16-bit BMP: 5 bits a colour, widened by repeating their top bits
    {'a', {206, 24, 41}},
    {'e', {16, 57, 222}},
    {'f', {255, 247, 99}},
    {'E', {16, 56, 222}},  // green in 6 bits
    {'F', {255, 243, 99}},
    // the blocks of the lossy pictures
    {'R', {200, 40, 40}},
    {'U', {40, 80, 200}},
    {'Y', {230, 210, 60}},
    {'r', {60, 60, 60}},
    {'u', {190, 190, 190}},
    {'y', {120, 120, 120}},
    {'M', {200, 100, 50}},
    {'C', {30, 160, 220}},
    {'p', {44, 23, 1}},
    {'q', {27, 77, 127}},
};

Colour LetterColour(char letter) {
  for (const Letter& l : kLetters)
    if (l.letter == letter) return l.colour;
  ADD_FAILURE() << "no colour for '" << letter << "'";
  return {};
}

// Each letter of `from` replaced by the one at its place in `to`.
Rows Recolour(Rows rows, std::string_view from, std::string_view to) {
  for (std::string& row : rows)
    for (char& c : row)
      if (const auto at = from.find(c); at != std::string_view::npos) c = to[at];
  return rows;
}

// The pictures as make_fixtures.py writes them.
const Rows kP4 = {"ABKDA", "KDABB", "DAKKB"};
const Rows kP2 = {"ABAAB", "BBABA", "AABBB"};
const Rows kP16 = {"DABBBDBDDKDDBABK", "DBDBDDABAKDBAAKD", "ABDKBBKBDBAABDAK", "KAKBBDDKAKAAKBKB",
                   "DBKDAKKKBAKDDDAD", "KDKKDBBKDDKKKBAD", "KABBDABDKBDBKKKB", "KAKDBBDBABDKDKAD"};
Rows Blocks() {
  Rows rows(8, "RRRRRRRRUUUUUUUU");
  rows.resize(16, "YYYYYYYYRRRRRRRR");
  return rows;
}
// The blocks, less the two rows and columns about their edges, where lossy
// chroma blurs.
Rows BlockInsides() {
  Rows rows = Blocks();
  for (int i = 0; i < 16; ++i) {
    rows[7][i] = rows[8][i] = '?';
    rows[i][7] = rows[i][8] = '?';
  }
  return rows;
}

struct PictureCase {
  std::string file;
  Rows rows;          // what it must decode to, a letter a pixel
  int tolerance = 0;  // on each channel, for the lossy coders
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.file; }

std::string CaseName(const ::testing::TestParamInfo<PictureCase>& info) {
  std::string name = info.param.file;
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

class DecodePictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DecodePictureTest, GivesItsPixelsOnWhite) {
  const PictureCase& c = GetParam();
  const Result<RgbImage, DecodeError> outcome = DecodePicture(Fixture(c.file));
  ASSERT_TRUE(outcome.ok()) << Said(outcome);
  EXPECT_EQ(Said(outcome), "");
  const RgbImage& image = *outcome;
  const int width = static_cast<int>(c.rows[0].size()), height = static_cast<int>(c.rows.size());
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(width * height * 3));
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const char letter = c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      if (letter == '?') continue;
      const Colour want = LetterColour(letter);
      const std::uint8_t* got = &image.pixels[static_cast<std::size_t>((y * width + x) * 3)];
      if (std::abs(got[0] - want.r) > c.tolerance || std::abs(got[1] - want.g) > c.tolerance ||
          std::abs(got[2] - want.b) > c.tolerance) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{got[0]} << "," << int{got[1]}
                      << "," << int{got[2]} << ", not '" << letter << "' " << want.r << ","
                      << want.g << "," << want.b;
        if (++wrong == 5) return;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Png, DecodePictureTest,
    ::testing::Values(PictureCase{"png_rgb8.png", kP4},
                      // 16-bit samples are sRGB, not linear: 200 * 257 gives 200
                      PictureCase{"png_rgb16.png", kP4},
                      PictureCase{"png_grey1.png", Recolour(kP2, "AB", "KW")},
                      PictureCase{"png_grey_alpha8.png", Recolour(kP4, "ABKD", "ghWi")},
                      // tRNS on a palette (shorter than it), on a grey value, on a colour
                      PictureCase{"png_palette4_trns.png", Recolour(kP4, "BK", "bW")},
                      PictureCase{"png_grey16_trns.png", Recolour(kP4, "ABKD", "gGWK")},
                      PictureCase{"png_rgb8_trns.png", Recolour(kP4, "K", "W")},
                      // Adam7, every pass with pixels, and alpha
                      PictureCase{"png_rgba8_interlaced.png", Recolour(kP16, "BKD", "bWd")}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Jpeg, DecodePictureTest,
    ::testing::Values(PictureCase{"jpeg_rgb.jpg", Blocks(), 3},
                      PictureCase{"jpeg_progressive.jpg", Blocks(), 3},
                      PictureCase{"jpeg_grey.jpg", Recolour(Blocks(), "RUY", "ruy"), 3},
                      // Adobe's inverted CMYK, with black in it
                      PictureCase{"jpeg_cmyk_adobe.jpg", Recolour(Blocks(), "RUY", "MCW"), 3},
                      // no Adobe marker: the samples are the inks themselves
                      PictureCase{"jpeg_cmyk_plain.jpg", Recolour(Blocks(), "RUY", "pqW"), 3}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Gif, DecodePictureTest,
    ::testing::Values(PictureCase{"gif_basic.gif", kP4},
                      // a local colour table and no global one
                      PictureCase{"gif_interlaced.gif", kP16},
                      PictureCase{"gif_transparent.gif", Recolour(kP4, "K", "W")},
                      // the first frame only, placed on its white screen
                      PictureCase{"gif_animated.gif", {"WWWWWW", "WWABKW", "WWKDAW", "WWWWWW"}},
                      PictureCase{"gif_beyond_screen.gif", kP4}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Bmp, DecodePictureTest,
    ::testing::Values(PictureCase{"bmp_1bit.bmp", kP2}, PictureCase{"bmp_4bit.bmp", kP4},
                      PictureCase{"bmp_8bit.bmp", kP4},
                      PictureCase{"bmp_16bit_555.bmp", Recolour(kP4, "ABD", "aef")},
                      PictureCase{"bmp_16bit_565.bmp", Recolour(kP4, "ABD", "aEF")},
                      PictureCase{"bmp_24bit.bmp", kP4}, PictureCase{"bmp_24bit_top_down.bmp", kP4},
                      // a fourth byte of zeros is no alpha
                      PictureCase{"bmp_32bit.bmp", kP4},
                      PictureCase{"bmp_32bit_alpha.bmp", Recolour(kP4, "BKD", "bWd")},
                      PictureCase{"bmp_v4_24bit.bmp", kP4}, PictureCase{"bmp_os2_24bit.bmp", kP4},
                      // run-length coded: runs, pixels one by one, and absolute runs
                      PictureCase{"bmp_rle8.bmp", kP4}, PictureCase{"bmp_rle4.bmp", kP4}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(Webp, DecodePictureTest,
                         ::testing::Values(PictureCase{"webp_lossless.webp", kP4},
                                           PictureCase{"webp_lossless_alpha.webp",
                                                       Recolour(kP4, "BKD", "bWd")},
                                           PictureCase{"webp_lossy.webp", BlockInsides(), 24},
                                           // the first frame; the second is black
                                           PictureCase{"webp_animated.webp", kP4}),
                         CaseName);

// Files refused whole, with the sentence the command shows.
TEST(DecodePicture, RefusesWhatItCannotReadWithItsReason) {
  const std::string kSaveAs = ": save the picture as a Windows BMP, or as PNG.";
  struct Case {
    std::string what;
    Bytes file;
    std::string error;
  } cases[] = {
      {"nothing", {}, "The file is empty."},
      {"text", Text("hello, world"), "Not a PNG, JPEG, GIF, BMP or WebP picture."},
      {"half a PNG signature", Text("\x89PNG"), "Not a PNG, JPEG, GIF, BMP or WebP picture."},
      {"RIFF, not WebP", Text("RIFF\x04\0\0\0WAVE"sv),
       "Not a PNG, JPEG, GIF, BMP or WebP picture."},
      {"a GIF of no size", Fixture("gif_empty.gif"), "The picture has no pixels: it is 0 x 0."},
      {"a BMP of no width", Fixture("bmp_empty.bmp"), "The picture has no pixels: it is 0 x 3."},
      {"a BMP header cut short", Text("BM\0\0\0\0"sv),
       "Damaged BMP picture: the file ends inside its header."},
      {"OS/2's second BMP header", Fixture("bmp_os2v2.bmp"),
       "BMP pictures with a header of 64 bytes are not supported" + kSaveAs},
      // stb_image reads OS/2 colour tables four entries short
      {"OS/2 BMP of 8 bits", Fixture("bmp_os2_8bit.bmp"),
       "OS/2 BMP pictures with a colour table are not supported" + kSaveAs},
      {"OS/2 BMP of 1 bit", Fixture("bmp_os2_1bit.bmp"),
       "OS/2 BMP pictures with a colour table are not supported" + kSaveAs},
  };
  for (const Case& c : cases) {
    const Result<RgbImage, DecodeError> outcome = DecodePicture(c.file);
    EXPECT_FALSE(outcome.ok()) << c.what;
    EXPECT_EQ(Said(outcome), c.error) << c.what;
  }
}

// A header claiming a picture past the limit is refused from the header
// alone: none of these files holds a single pixel of what it claims.
TEST(DecodePicture, RefusesAHugePictureFromItsHeader) {
  struct Case {
    std::string file, size;
  } cases[] = {
      {"huge.png", "30000 x 20000"},           {"huge.jpg", "30000 x 20000"},
      {"huge.gif", "30000 x 20000"},           {"huge.bmp", "30000 x 20000"},
      {"huge.webp", "16383 x 16383"},  // the most a lossy WebP header can say
      {"huge_animated.webp", "30000 x 20000"},
  };
  for (const Case& c : cases) {
    const Result<RgbImage, DecodeError> outcome = DecodePicture(Fixture(c.file));
    EXPECT_FALSE(outcome.ok()) << c.file;
    EXPECT_EQ(Said(outcome),
              "The picture is " + c.size + " pixels: more than 250 million pixels to decode.")
        << c.file;
  }
}

// The pixels of the whole picture: for a GIF its screen, not its first
// frame; for an animated WebP its canvas.
TEST(DecodePicture, DecodesUpToItsPixelLimitExactly) {
  struct Case {
    std::string file;
    std::uint64_t pixels;
  } cases[] = {
      {"png_rgb8.png", 5 * 3},       {"jpeg_rgb.jpg", 16 * 16}, {"jpeg_progressive.jpg", 16 * 16},
      {"gif_animated.gif", 6 * 4},   {"bmp_24bit.bmp", 5 * 3},  {"webp_lossless.webp", 5 * 3},
      {"webp_animated.webp", 5 * 3},
  };
  for (const Case& c : cases) {
    const Bytes file = Fixture(c.file);
    EXPECT_TRUE(DecodePicture(file, {.pixels = c.pixels}).ok()) << c.file;
    const Result<RgbImage, DecodeError> refused = DecodePicture(file, {.pixels = c.pixels - 1});
    EXPECT_FALSE(refused.ok()) << c.file;
    EXPECT_NE(Said(refused).find("pixels: more than " + std::to_string(c.pixels - 1) +
                                 " pixels to decode."),
              std::string::npos)
        << c.file << ": " << Said(refused);
  }
}

// What a decoder must hold whole, against the memory limit: a progressive
// JPEG's coefficients, 128 bytes a block of each component; an interlaced
// PNG at four bytes a pixel; an interlaced GIF frame at one; a WebP file and,
// when lossless, its picture at four bytes a pixel (a lossy one comes a row
// at a time); an animation's first frame as a still picture, and not its
// canvas; a BMP of 16 bits, which stb_image reads, its pixels (not its file);
// a run-length coded BMP, SDL2's picture of it.
TEST(DecodePicture, HoldsUpToItsMemoryLimitExactly) {
  struct Case {
    std::string file;
    std::uint64_t bytes;  // besides the file, for WebP and BMP
    bool and_file;
  } cases[] = {
      {"jpeg_progressive.jpg", 4 * 3 * 128, false},
      {"png_rgba8_interlaced.png", 16 * 8 * 4, false},
      {"gif_interlaced.gif", 16 * 8, false},
      {"webp_lossless.webp", 5 * 3 * 4, true},
      {"webp_animated.webp", 5 * 3 * 4, true},  // a lossless frame
      {"bmp_16bit_565.bmp", 5 * 3 * 3, false},
      // SDL2's picture of a run-length coded one, a byte a pixel, its rows padded to four
      {"bmp_rle8.bmp", 8 * 3, false},
      {"bmp_rle4.bmp", 8 * 3, false},
  };
  for (const Case& c : cases) {
    const Bytes file = Fixture(c.file);
    const std::uint64_t bytes = c.bytes + (c.and_file ? file.size() : 0);
    EXPECT_TRUE(DecodePicture(file, {.memory = bytes}).ok()) << c.file;
    const Result<RgbImage, DecodeError> refused = DecodePicture(file, {.memory = bytes - 1});
    EXPECT_FALSE(refused.ok()) << c.file;
    EXPECT_NE(
        Said(refused).find("pixels: more than " + std::to_string(bytes - 1) + " bytes to decode."),
        std::string::npos)
        << c.file << ": " << Said(refused);
  }
}

// Everything else comes a row at a time, whatever the memory limit: the
// same pixels with none to spare.
TEST(DecodePicture, StreamsRowsWithoutHoldingThePicture) {
  for (const char* name :
       {"png_rgb8.png",          "png_rgb16.png",         "png_grey1.png",
        "png_grey_alpha8.png",   "png_palette4_trns.png", "png_grey16_trns.png",
        "png_rgb8_trns.png",     "jpeg_rgb.jpg",          "jpeg_grey.jpg",
        "jpeg_cmyk_adobe.jpg",   "jpeg_cmyk_plain.jpg",   "jpeg_420.jpg",
        "gif_basic.gif",         "gif_transparent.gif",   "gif_animated.gif",
        "gif_beyond_screen.gif", "bmp_24bit.bmp",         "bmp_24bit_top_down.bmp",
        "bmp_32bit.bmp",         "bmp_32bit_alpha.bmp",   "bmp_v4_24bit.bmp",
        "bmp_1bit.bmp",          "bmp_4bit.bmp",          "bmp_8bit.bmp"}) {
    const Bytes file = Fixture(name);
    const Result<RgbImage, DecodeError> whole = DecodePicture(file);
    const Result<RgbImage, DecodeError> streamed = DecodePicture(file, {.memory = 0});
    ASSERT_TRUE(whole.ok()) << name << ": " << Said(whole);
    ASSERT_TRUE(streamed.ok()) << name << ": " << Said(streamed);
    EXPECT_EQ(streamed->width, whole->width) << name;
    EXPECT_EQ(streamed->height, whole->height) << name;
    EXPECT_EQ(streamed->pixels, whole->pixels) << name;
  }
}

// A picture coded otherwise than its plain twin, whose decoder holds it
// whole (SDL2's of a run-length coded BMP; libpng's passes of an interlaced
// PNG), gives the very same pixels.
TEST(DecodePicture, GivesTheSamePixelsAsItsPlainTwin) {
  struct Case {
    std::string file, twin;
  } cases[] = {
      {"bmp_rle8.bmp", "bmp_8bit.bmp"},
      {"bmp_rle4.bmp", "bmp_4bit.bmp"},
      {"png_rgba8_interlaced.png", "png_rgba8.png"},
  };
  for (const Case& c : cases) {
    const Result<RgbImage, DecodeError> outcome = DecodePicture(Fixture(c.file));
    const Result<RgbImage, DecodeError> twin = DecodePicture(Fixture(c.twin));
    ASSERT_TRUE(outcome.ok()) << c.file << ": " << Said(outcome);
    ASSERT_TRUE(twin.ok()) << c.twin << ": " << Said(twin);
    EXPECT_EQ(outcome->width, twin->width) << c.file;
    EXPECT_EQ(outcome->height, twin->height) << c.file;
    EXPECT_EQ(outcome->pixels, twin->pixels) << c.file;
  }
}

// A file cut anywhere from the end of its signature to the end of its
// pixels is refused as damaged. What follows the pixels (PNG's IEND, the
// GIF trailer) may be lost; a JPEG must reach its end marker.
TEST(DecodePicture, RefusesAFileCutShort) {
  struct Case {
    std::string file;
    std::size_t signature;  // bytes that tell the format
    std::size_t tail;       // bytes after the pixels
    std::string format;
  } cases[] = {
      {"png_rgb8.png", 8, 12, "PNG"},     {"png_rgba8_interlaced.png", 8, 12, "PNG"},
      {"jpeg_rgb.jpg", 3, 0, "JPEG"},     {"jpeg_progressive.jpg", 3, 0, "JPEG"},
      {"gif_basic.gif", 6, 1, "GIF"},     {"gif_interlaced.gif", 6, 1, "GIF"},
      {"bmp_24bit.bmp", 2, 1, "BMP"},  // the last row's padding byte
      {"bmp_4bit.bmp", 2, 1, "BMP"},      {"bmp_rle8.bmp", 2, 0, "BMP"},
      {"bmp_rle4.bmp", 2, 0, "BMP"},      {"webp_lossless.webp", 12, 0, "WebP"},
      {"webp_lossy.webp", 12, 0, "WebP"}, {"webp_animated.webp", 12, 0, "WebP"},
  };
  for (const Case& c : cases) {
    const Bytes file = Fixture(c.file);
    const std::size_t end = file.size() - c.tail;
    ASSERT_TRUE(DecodePicture(Bytes(file.begin(), file.begin() + end)).ok()) << c.file;
    for (int eighth = 0; eighth <= 8; ++eighth) {
      const std::size_t cut =
          eighth == 8 ? end - 1 : c.signature + (end - c.signature) * eighth / 8;
      const Result<RgbImage, DecodeError> outcome =
          DecodePicture(Bytes(file.begin(), file.begin() + cut));
      EXPECT_FALSE(outcome.ok()) << c.file << " cut to " << cut;
      EXPECT_EQ(Said(outcome).rfind("Damaged " + c.format + " picture: ", 0), 0u)
          << c.file << " cut to " << cut << ": " << Said(outcome);
      EXPECT_EQ(Said(outcome).back(), '.') << Said(outcome);
    }
  }
}

// The reasons given for a cut file, where they are ours and not a library's.
TEST(DecodePicture, SaysAFileEndsBeforeItsPicture) {
  struct Case {
    std::string file;
    std::size_t cut;
    std::string error;
  } cases[] = {
      {"jpeg_rgb.jpg", 300, "Damaged JPEG picture: premature end of JPEG file."},
      // only the end marker lost: still refused
      {"jpeg_rgb.jpg", 651, "Damaged JPEG picture: premature end of JPEG file."},
      {"gif_basic.gif", 40, "Damaged GIF picture: the file ends before its picture does."},
      {"gif_basic.gif", 35, "Damaged GIF picture: the file ends before its picture does."},
      {"bmp_24bit.bmp", 80, "Damaged BMP picture: the file ends before its last row."},
      {"webp_lossless.webp", 40, "Damaged WebP picture: the file ends before its picture does."},
  };
  for (const Case& c : cases) {
    const Bytes file = Fixture(c.file);
    EXPECT_EQ(Said(DecodePicture(Bytes(file.begin(), file.begin() + c.cut))), c.error)
        << c.file << " cut to " << c.cut;
  }
}

// Damage the libraries notice, a byte changed in a known place.
TEST(DecodePicture, RefusesACorruptedFile) {
  struct Case {
    std::string file;
    std::size_t at;
    std::uint8_t value;
    std::string error;  // the start of it
  } cases[] = {
      {"png_rgb8.png", 16, 0x7F, "Damaged PNG picture: IHDR: CRC error"},  // the width
      {"png_rgb8.png", 45, 0x00, "Damaged PNG picture: IDAT: "},           // zlib notices first
      {"png_rgb8.png", 77, 0x00, "Damaged PNG picture: IDAT: CRC error"},
      {"jpeg_rgb.jpg", 181, 0x3F, "Damaged JPEG picture: bogus DHT index"},
      {"jpeg_rgb.jpg", 162, 12, "Unsupported JPEG picture: "},  // 12-bit samples
      {"gif_basic.gif", 25, 'x', "Damaged GIF picture: wrong record type detected."},
      {"gif_basic.gif", 35, 12, "Damaged GIF picture: "},  // LZW codes of 13 bits
      {"bmp_24bit.bmp", 28, 2, "BMP pictures of 2 bits a pixel are not supported."},
      {"bmp_24bit.bmp", 26, 2, "Damaged BMP picture: its header is invalid."},  // two planes
      {"bmp_24bit.bmp", 21, 0xFF, "Damaged BMP picture: its width is negative."},
      {"bmp_8bit.bmp", 10, 54, "Damaged BMP picture: it has no colour table."},  // pixels at 54
      {"bmp_24bit.bmp", 30, 4,                                                   // JPEG inside
       "Compressed BMP pictures are not supported: save the picture as an uncompressed BMP, or "
       "as PNG."},
      {"bmp_rle8.bmp", 30, 2,
       "Damaged BMP picture: its run-length coding does not match its 8 bits a pixel."},
      {"bmp_rle8.bmp", 25, 0xFF,
       "Damaged BMP picture: it is run-length coded and its height is "
       "negative."},
      {"webp_lossless.webp", 20, 0x00, "Damaged WebP picture: its data are invalid."},
      {"webp_animated.webp", 30, 0x7F, "Damaged WebP picture: "},
  };
  for (const Case& c : cases) {
    Bytes file = Fixture(c.file);
    ASSERT_LT(c.at, file.size()) << c.file;
    file[c.at] = c.value;
    const Result<RgbImage, DecodeError> outcome = DecodePicture(file);
    EXPECT_FALSE(outcome.ok()) << c.file << " at " << c.at;
    EXPECT_EQ(Said(outcome).rfind(c.error, 0), 0u)
        << c.file << " at " << c.at << ": " << Said(outcome);
  }
}

// Each scan of a progressive JPEG passes over the whole picture; past 500
// the file is taken for a trap. Real ones have about ten.
TEST(DecodePicture, RefusesAJpegOfEndlessScans) {
  const Bytes file = Fixture("jpeg_progressive.jpg");
  std::size_t last_scan = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) last_scan = i;
  ASSERT_GT(last_scan, 0u);
  auto repeated = [&](int times) {
    Bytes bytes(file.begin(), file.end() - 2);  // less the end marker
    for (int i = 1; i < times; ++i)
      bytes.insert(bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(last_scan),
                   file.end() - 2);
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
  };
  EXPECT_TRUE(DecodePicture(repeated(100)).ok());
  EXPECT_EQ(Said(DecodePicture(repeated(600))), "Damaged JPEG picture: more than 500 scans.");
}

// A grey progressive JPEG of `size` x `size` pixels, with libjpeg's own
// scans or with `scans`.
Bytes ProgressiveJpeg(int size, const std::vector<jpeg_scan_info>& scans) {
  return testing::WriteJpeg(
      size, size, 1, JCS_GRAYSCALE,
      [&scans](jpeg_compress_struct& info) {
        jpeg_simple_progression(&info);
        if (!scans.empty()) {
          info.scan_info = scans.data();
          info.num_scans = static_cast<int>(scans.size());
        }
      },
      [size](int y, JSAMPLE* samples) {
        for (int x = 0; x < size; ++x)
          samples[x] = static_cast<JSAMPLE>((x * 7 + y * 13 + x * y) & 0xFF);
      });
}

// Scans that are all valid and still pass over the picture hundreds of
// times: the DC, then each coefficient on its own, first its top bits and
// then each lower bit in a scan of its own.
std::vector<jpeg_scan_info> ManyScans() {
  std::vector<jpeg_scan_info> scans;
  scans.push_back({1, {0}, 0, 0, 0, 0});
  for (int k = 1; k < 64; ++k) {
    scans.push_back({1, {0}, k, k, 0, 4});
    for (int bit = 4; bit > 0; --bit) scans.push_back({1, {0}, k, k, bit, bit - 1});
  }
  return scans;
}

// The limit on scans is one of work, not of their count alone: valid scans
// that pass over a big picture far more often than any encoder's are
// refused at the first one past the limit, before the picture is decoded;
// libjpeg's own progression passes.
TEST(DecodePicture, RefusesAJpegWhoseScansWouldTakeTooLong) {
  struct Case {
    std::string what;
    std::vector<jpeg_scan_info> scans;
    std::string error;
  } cases[] = {
      {"316 scans", ManyScans(),
       "Unsupported JPEG picture: its scans pass over it more than 50 times."},
      {"libjpeg's progression", {}, ""},
  };
  for (const Case& c : cases) {
    const Bytes file = ProgressiveJpeg(2048, c.scans);
    const Result<RgbImage, DecodeError> outcome = DecodePicture(file);
    EXPECT_EQ(Said(outcome), c.error) << c.what;
    EXPECT_EQ(outcome.ok(), c.error.empty()) << c.what;
  }
}

// A JPEG asked to come smaller comes smaller, each pixel its block's
// average: libjpeg's scaling, for pictures far larger than they are shown.
TEST(DecodePicture, ShrinksAJpegWhenAsked) {
  struct Eighth : PictureRows {
    int width = 0, height = 0;
    Bytes pixels;
    void Begin(int w, int h) override { width = w, height = h; }
    int Shrink(int, int) const override { return 8; }
    void Row(const std::uint8_t* rgb) override {
      pixels.insert(pixels.end(), rgb, rgb + 3 * width);
    }
  } rows;
  const Bytes file = Fixture("jpeg_rgb.jpg");
  MemoryPictureInput input(file);
  ASSERT_EQ(Said(DecodePictureRows(input, rows)), "");
  ASSERT_EQ(rows.width, 2);
  ASSERT_EQ(rows.height, 2);
  const Rows blocks = {"RU", "YR"};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const Colour want =
          LetterColour(blocks[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
      const std::uint8_t* got = &rows.pixels[static_cast<std::size_t>((y * 2 + x) * 3)];
      EXPECT_NEAR(got[0], want.r, 4) << x << ", " << y;
      EXPECT_NEAR(got[1], want.g, 4) << x << ", " << y;
      EXPECT_NEAR(got[2], want.b, 4) << x << ", " << y;
    }
}

// Every fixture, cut at every length and with each byte inverted in turn:
// the outcome is a picture of the size it says, or a reason without one.
// With the sanitizers on, this is a small fuzz run of every format.
TEST(DecodePicture, EveryCutOrChangedFileGivesAPictureOrAReason) {
  auto check = [](const Bytes& file, const std::string& what) {
    const Result<RgbImage, DecodeError> outcome = DecodePicture(file);
    if (outcome.ok()) {
      const RgbImage& image = *outcome;
      ASSERT_GT(image.width, 0) << what;
      ASSERT_GT(image.height, 0) << what;
      ASSERT_EQ(image.pixels.size(),
                static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3)
          << what;
      ASSERT_EQ(Said(outcome), "") << what;
    } else {
      ASSERT_FALSE(Said(outcome).empty()) << what;
      ASSERT_EQ(Said(outcome).back(), '.') << what << ": " << Said(outcome);
      ASSERT_EQ(Said(outcome).find('\n'), std::string::npos) << what << ": " << Said(outcome);
    }
  };
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kData)) {
    if (entry.path().extension() == ".py") continue;
    const std::string name = entry.path().filename().string();
    const Bytes file = Fixture(name);
    ++files;
    for (std::size_t cut = 0; cut < file.size(); ++cut)
      check(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)),
            name + " cut to " + std::to_string(cut));
    for (std::size_t at = 0; at < file.size(); ++at) {
      Bytes changed = file;
      changed[at] ^= 0xFF;
      check(changed, name + " with byte " + std::to_string(at) + " inverted");
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace pixloom
