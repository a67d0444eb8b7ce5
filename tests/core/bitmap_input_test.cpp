// The input bitmap's checks in their order, the palette tables and the
// eight-pixel mapping through them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/model/bitmap_input.h"
#include "core/model/picture.h"
#include "tests/support/builders.h"
#include "tests/support/picture_cells.h"

namespace pixloom {
namespace {

using testing::SetPixelColour;

using pixloom::testing::Bitmap16;

struct RefusalCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // Empty for a bitmap that must be accepted; message is then not compared.
  std::optional<BitmapRefusal> refusal;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class BitmapChecks : public ::testing::TestWithParam<RefusalCase> {};

// A bitmap with several faults must be refused for the one checked first. The cases pin the order
// signature, compression, size, depth, length: a picture 256 wide with depth 8 and compression 1
// is refused as compressed, and with compression out of the way for its size.
TEST_P(BitmapChecks, FirstFailingCheckDecides) {
  const RefusalCase& c = GetParam();
  const Result<void, BitmapError> check = CheckBitmap(c.bytes);
  EXPECT_EQ(check.ok() ? std::nullopt : std::optional(check.error().refusal), c.refusal);
  if (!check) {
    EXPECT_EQ(check.error().Message(), c.message);
  }
}

// The start of the message; the test of all texts adds width and height. The cases in the table
// spell the whole text out, since their message is a plain pointer and can't be put together from
// parts.
const char kSizeMessage[] =
    "InputFile has not the right image size.\rSize must be 128 X 64.\rCurrent size: ";
const char kDepthMessage[] =
    "InputFile has not the right color depth.\rColor depth must 4 bit. (16 colors)";
const char kCompressedMessage[] = "Can't read compressed Bitmaps.\rPlease use RGB encoding.";
const char kNotBitmapMessage[] = "Inputfile is not a valid windows bitmap.";
// 4,214 is 118 bytes before the pixels plus 128 * 64 / 2 = 4,096 bytes at two pixels a byte. The
// cases with 118 and 4,213 bytes lie below that limit.
const char kTooShortMessage[] =
    "Inputfile is too short.\rA 128 X 64 bitmap with 16 colors needs 4214 bytes.";

INSTANTIATE_TEST_SUITE_P(
    Files, BitmapChecks,
    ::testing::Values(
        RefusalCase{"Valid", Bitmap16().bytes(), std::nullopt, ""},
        RefusalCase{"LongerThanNeeded", Bitmap16().Size(50'000).bytes(), std::nullopt, ""},
        // Only the low bytes of the depth and compression fields count.
        RefusalCase{"HighBytesOfDepthAndCompression", Bitmap16().Byte(29, 1).Byte(31, 1).bytes(),
                    std::nullopt, ""},
        RefusalCase{"Empty", {}, BitmapRefusal::kNotABitmap, kNotBitmapMessage},
        RefusalCase{"OnlyB", {'B'}, BitmapRefusal::kNotABitmap, kNotBitmapMessage},
        RefusalCase{"WrongSignature", Bitmap16().Byte(1, 'A').bytes(), BitmapRefusal::kNotABitmap,
                    kNotBitmapMessage},
        RefusalCase{"SignatureBeforeEverything",
                    Bitmap16().Width(9).BitsPerPixel(8).Compression(2).Byte(0, 'b').bytes(),
                    BitmapRefusal::kNotABitmap, kNotBitmapMessage},
        RefusalCase{"RunLengthCompressed", Bitmap16().Compression(2).bytes(),
                    BitmapRefusal::kCompressed, kCompressedMessage},
        RefusalCase{"CompressionBeforeSizeAndDepth",
                    Bitmap16().Width(256).BitsPerPixel(8).Compression(1).bytes(),
                    BitmapRefusal::kCompressed, kCompressedMessage},
        RefusalCase{"TwoHundredFiftySixColours", Bitmap16().BitsPerPixel(8).bytes(),
                    BitmapRefusal::kWrongDepth, kDepthMessage},
        RefusalCase{"Monochrome", Bitmap16().BitsPerPixel(1).bytes(), BitmapRefusal::kWrongDepth,
                    kDepthMessage},
        RefusalCase{"TooWide", Bitmap16().Width(284).bytes(), BitmapRefusal::kWrongSize,
                    "InputFile has not the right image size.\rSize must be 128 X 64.\r"
                    "Current size: 284 X 64."},
        RefusalCase{"TopDown", Bitmap16().Height(-64).bytes(), BitmapRefusal::kWrongSize,
                    "InputFile has not the right image size.\rSize must be 128 X 64.\r"
                    "Current size: 128 X -64."},
        RefusalCase{"SizeBeforeDepth", Bitmap16().Width(256).BitsPerPixel(8).bytes(),
                    BitmapRefusal::kWrongSize,
                    "InputFile has not the right image size.\rSize must be 128 X 64.\r"
                    "Current size: 256 X 64."},
        RefusalCase{"HugeWidth", Bitmap16().Width(INT32_MIN).Height(INT32_MAX).bytes(),
                    BitmapRefusal::kWrongSize,
                    "InputFile has not the right image size.\rSize must be 128 X 64.\r"
                    "Current size: -2147483648 X 2147483647."},
        // Bytes past the end count as zero: a bare signature has size 0 X 0.
        RefusalCase{"BareSignature",
                    {'B', 'M'},
                    BitmapRefusal::kWrongSize,
                    "InputFile has not the right image size.\rSize must be 128 X 64.\r"
                    "Current size: 0 X 0."},
        RefusalCase{"HeaderWithoutPixels", Bitmap16().Size(118).bytes(), BitmapRefusal::kTooShort,
                    kTooShortMessage},
        RefusalCase{"OneByteShort", Bitmap16().Size(4'213).bytes(), BitmapRefusal::kTooShort,
                    kTooShortMessage},
        // The depth is checked before the length.
        RefusalCase{"ShortAndWrongDepth", Bitmap16().BitsPerPixel(8).Size(60).bytes(),
                    BitmapRefusal::kWrongDepth, kDepthMessage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapChecks, EveryRefusalHasItsText) {
  const std::pair<BitmapRefusal, std::string> cases[] = {
      {BitmapRefusal::kNoFile, "Inputfile doesn't exist."},
      {BitmapRefusal::kTooBig, "Can't open file:\rIt exeeds buffer.\r(File to big)"},
      {BitmapRefusal::kNotABitmap, kNotBitmapMessage},
      {BitmapRefusal::kCompressed, kCompressedMessage},
      {BitmapRefusal::kWrongSize, std::string(kSizeMessage) + "7 X 8."},
      {BitmapRefusal::kWrongDepth, kDepthMessage},
      {BitmapRefusal::kTooShort, kTooShortMessage},
  };
  // Ties the list to the number of refusals, so adding one without its text here stops the build.
  static_assert(std::size(cases) == kBitmapRefusalCount);
  for (const auto& [refusal, text] : cases) EXPECT_EQ(BitmapRefusalMessage(refusal, 7, 8), text);
}

TEST(BitmapChecks, LittleEndianSignedFields) {
  // Offsets 0 and 4 hold 128 and -64 with the low byte first. Offset 5 is unaligned and straddles
  // two fields: FF FF FF 01 reads as 0x01FFFFFF.
  const std::vector<std::uint8_t> bytes = {0x80, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0xFF, 0xFF, 0x01};
  EXPECT_EQ(ReadInt32LE(bytes, 0), 128);
  EXPECT_EQ(ReadInt32LE(bytes, 4), -64);
  EXPECT_EQ(ReadInt32LE(bytes, 5), 0x01FFFFFF);
  EXPECT_EQ(ReadInt32LE(bytes, 8), 1);  // past the end counts as zero
  // An offset this large wraps round when 2 is added: SIZE_MAX - 1 + 2 is 0, where the list holds
  // 0x80. A bounds check made on the wrapped sum would take that byte as the field's third and not
  // give 0.
  EXPECT_EQ(ReadInt32LE(bytes, SIZE_MAX - 1), 0);
}

struct PaletteCase {
  const char* name;
  bool casio, black_to_blue;
  // Entry i is what palette index i becomes: 0 for white, 1 to 3 for the plane the pixel is set
  // in, 4 for an index without a colour.
  ColourTable colours;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

class PaletteTables : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteTables, IndexToColourNumber) {
  const PaletteCase& c = GetParam();
  EXPECT_EQ(PaletteColours(c.casio, c.black_to_blue), c.colours);
}

// PixelMapper must give the same answer as the table it stands for, so the expected bits are
// worked out pixel by pixel from the table that IndexToColourNumber checks.
TEST_P(PaletteTables, MapperAgreesWithTheTableForEveryPixelByte) {
  const PaletteCase& c = GetParam();
  const PixelMapper& mapper = PixelMapperFor(c.casio, c.black_to_blue);
  std::mt19937 random(3);
  for (unsigned byte = 0; byte < 256; ++byte) {
    // The byte under test goes into each of the four places in turn with random neighbours, so a
    // mapper that mixed up places or let one byte disturb another would fail.
    for (int slot = 0; slot < 4; ++slot) {
      std::uint8_t four[4];
      for (auto& b : four) b = static_cast<std::uint8_t>(random());
      four[slot] = static_cast<std::uint8_t>(byte);
      const PixelMapper::Octet octet = mapper.Map(four);
      for (int pixel = 0; pixel < 8; ++pixel) {
        // The high four bits are the left pixel: pixel 4 is the high half of four[2], pixel 5 its
        // low half.
        const int index = pixel % 2 == 0 ? four[pixel / 2] >> 4 : four[pixel / 2] & 15;
        const int colour = c.colours[static_cast<std::size_t>(index)];
        // The leftmost pixel is the top bit: pixel 0 is bit 7, pixel 5 bit 2.
        const int bit = 7 - pixel;
        for (int plane = 1; plane <= 3; ++plane)
          ASSERT_EQ((octet.planes[static_cast<std::size_t>(plane - 1)] >> bit) & 1,
                    colour == plane ? 1 : 0)
              << "byte " << byte << " pixel " << pixel << " plane " << plane;
        // A pixel without a colour sets its bit here and none in the planes, as 4 matches no plane
        // number; white sets no bit at all.
        ASSERT_EQ((octet.invalid >> bit) & 1, colour == kInvalidColour ? 1 : 0);
      }
    }
  }
}

// Turning black to blue changes index 0 from 4 to 2 when casio is false, and indexes 8 and 15 when
// it is true; the other entries stay the same.
INSTANTIATE_TEST_SUITE_P(
    Palettes, PaletteTables,
    ::testing::Values(
        //                                     0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15
        PaletteCase{"Windows", false, false, {{4, 4, 3, 4, 4, 4, 4, 4, 4, 1, 4, 4, 2, 4, 4, 0}}},
        PaletteCase{
            "WindowsBlackToBlue", false, true, {{2, 4, 3, 4, 4, 4, 4, 4, 4, 1, 4, 4, 2, 4, 4, 0}}},
        PaletteCase{"Casio", true, false, {{0, 2, 3, 4, 1, 4, 4, 4, 4, 2, 3, 4, 1, 4, 4, 4}}},
        PaletteCase{
            "CasioBlackToBlue", true, true, {{0, 2, 3, 4, 1, 4, 4, 4, 2, 2, 3, 4, 1, 4, 4, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FirstInvalidCase {
  const char* name;
  // Overwrites an otherwise white bitmap; positions must stay below kBitmapPixelBytes, as the
  // array isn't bounds-checked.
  std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // pixel byte -> value
  std::optional<std::size_t> first_invalid;
};

void PrintTo(const FirstInvalidCase& c, std::ostream* os) { *os << c.name; }

class MapPixelsFirstInvalid : public ::testing::TestWithParam<FirstInvalidCase> {};

// Windows palette: 0xFF is two white pixels, index 1 has no colour.
TEST_P(MapPixelsFirstInvalid, NamesTheFirstPixelByteWithAnInvalidPixel) {
  std::array<std::uint8_t, kBitmapPixelBytes> pixels;
  pixels.fill(0xFF);
  for (const auto& [at, value] : GetParam().bytes) pixels[at] = value;
  CalcPicture picture;
  SetPixelColour(picture, 0, 0, kRed);  // an earlier picture is overwritten
  EXPECT_EQ(MapPixels(pixels, PixelMapperFor(false, false), picture), GetParam().first_invalid);
  EXPECT_EQ(picture.DrawnColour(0, 0), kWhite);
  // The invalid pixels come out white too: the whole picture must equal a blank one, whatever was
  // in it before.
  EXPECT_EQ(picture, CalcPicture{});
}

// Byte 6 is the third of the group 4 to 7, so the mapper's group of four must be narrowed down to
// the exact byte; the later fault at 3000 must not replace it.
INSTANTIATE_TEST_SUITE_P(Bytes, MapPixelsFirstInvalid,
                         ::testing::Values(FirstInvalidCase{"None", {}, std::nullopt},
                                           FirstInvalidCase{"FirstHighNibble", {{0, 0x1F}}, 0},
                                           FirstInvalidCase{"FirstLowNibble", {{0, 0xF1}}, 0},
                                           FirstInvalidCase{
                                               "ThirdOfAGroup", {{6, 0xF1}, {3000, 0x11}}, 6},
                                           FirstInvalidCase{"LastByte", {{4095, 0xF3}}, 4095}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pixloom
