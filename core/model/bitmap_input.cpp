/*
 * Checks a bitmap file's bytes and turns its 4-bit pixels into a picture's three colour planes.
 * CheckBitmap settles on the first refusal, which BitmapRefusalMessage puts into words. For an
 * accepted file, PixelMapperFor picks one of four lookup tables built from PaletteColours, and
 * MapPixels runs the pixel bytes through it. The check has to succeed first, since it is what
 * ensures that the 4,096 pixel bytes are there.
 */
#include "core/model/bitmap_input.h"

#include <bit>
#include <iterator>

namespace pixloom {
namespace {

// One text per refusal, in the enum's order. The size message is completed
// with the file's own width and height.
constexpr std::string_view kRefusalTexts[] = {
    "Inputfile doesn't exist.",
    "Can't open file:\rIt exeeds buffer.\r(File to big)",
    "Inputfile is not a valid windows bitmap.",
    "Can't read compressed Bitmaps.\rPlease use RGB encoding.",
    "InputFile has not the right image size.\rSize must be 128 X 64.\rCurrent size: ",
    "InputFile has not the right color depth.\rColor depth must 4 bit. (16 colors)",
    "Inputfile is too short.\rA 128 X 64 bitmap with 16 colors needs 4214 bytes.",
};
// The array takes its size from its texts, so a refusal added without one fails here instead of
// indexing past the end.
static_assert(std::size(kRefusalTexts) == kBitmapRefusalCount, "one text for each refusal");

// Offsets count from the file's start, so each includes the 14-byte file header: the width is at
// 14 + 4.
constexpr std::size_t kWidthOffset = 18;
constexpr std::size_t kHeightOffset = 22;
constexpr std::size_t kBitsPerPixelOffset = 28;
constexpr std::size_t kCompressionOffset = 30;

}  // namespace

std::string BitmapRefusalMessage(BitmapRefusal refusal, std::int32_t width, std::int32_t height) {
  std::string text(kRefusalTexts[static_cast<std::size_t>(refusal)]);
  // A 64 by 32 file ends its message with "Current size: 64 X 32."
  if (refusal == BitmapRefusal::kWrongSize) {
    text += std::to_string(width);
    text += " X ";
    text += std::to_string(height);
    text += '.';
  }
  return text;
}

Result<void, BitmapError> CheckBitmap(std::span<const std::uint8_t> file) {
  BitmapError error;
  error.width = ReadInt32LE(file, kWidthOffset);
  error.height = ReadInt32LE(file, kHeightOffset);
  // An empty file reads as zeros and stops here. The height is compared signed, so a top-down
  // bitmap with height -64 is refused as the wrong size.
  if (ByteAt(file, 0) != 'B' || ByteAt(file, 1) != 'M')
    error.refusal = BitmapRefusal::kNotABitmap;
  else if (ByteAt(file, kCompressionOffset) != 0)
    error.refusal = BitmapRefusal::kCompressed;
  else if (error.width != 128 || error.height != 64)
    error.refusal = BitmapRefusal::kWrongSize;
  else if (ByteAt(file, kBitsPerPixelOffset) != 4)
    error.refusal = BitmapRefusal::kWrongDepth;
  else if (file.size() < kBitmapMinimumSize)
    error.refusal = BitmapRefusal::kTooShort;
  else
    return {};
  return Fail(error);
}

ColourTable PaletteColours(bool casio_palette, bool black_to_blue) {
  ColourTable table;
  // Indices not assigned below stay invalid.
  table.fill(4);
  // Without the option, black itself is an invalid colour.
  const std::uint8_t black = black_to_blue ? 2 : 4;
  if (casio_palette) {
    table[0] = 0;
    table[1] = table[9] = 2;
    table[2] = table[10] = 3;
    table[4] = table[12] = 1;
    table[8] = table[15] = black;
  } else {
    table[0] = black;
    table[2] = 3;
    table[9] = 1;
    table[12] = 2;
    table[15] = 0;
  }
  return table;
}

PixelMapper::PixelMapper(const ColourTable& colours) {
  // What one pixel gives: its plane bit, or its invalid bit.
  auto pixel_bits = [&colours](unsigned index) -> std::uint32_t {
    const unsigned colour = colours[index];
    if (colour >= 1 && colour <= 3) return std::uint32_t{1} << (8 * (colour - 1));
    if (colour == 4) return std::uint32_t{1} << 24;
    return 0;
  };
  // With the Windows palette, byte 0x9C is red then blue: 1 << 1 for plane 1 and 1 << 8 for plane
  // 2, so the entry is 0x102.
  for (unsigned byte = 0; byte < 256; ++byte)
    pairs_[byte] = (pixel_bits(byte >> 4) << 1) | pixel_bits(byte & 0x0F);
}

const PixelMapper& PixelMapperFor(bool casio_palette, bool black_to_blue) {
  static const std::array<PixelMapper, 4> mappers = {
      PixelMapper(PaletteColours(false, false)), PixelMapper(PaletteColours(false, true)),
      PixelMapper(PaletteColours(true, false)), PixelMapper(PaletteColours(true, true))};
  // The index relies on the order above: Casio adds 2, black to blue adds 1.
  return mappers[(casio_palette ? 2u : 0u) + (black_to_blue ? 1u : 0u)];
}

std::optional<std::size_t> MapPixels(std::span<const std::uint8_t, kBitmapPixelBytes> pixels,
                                     const PixelMapper& mapper, CalcPicture& picture) {
  // Eight pixels (four bitmap bytes) make one packed byte of each plane; the
  // bitmap's rows run bottom first like the planes', so group g is byte g.
  std::uint8_t* plane1 = picture.Plane(1).bytes().data();
  std::uint8_t* plane2 = picture.Plane(2).bytes().data();
  std::uint8_t* plane3 = picture.Plane(3).bytes().data();
  const std::uint8_t* in = pixels.data();
  std::optional<std::size_t> first_invalid;
  for (std::size_t g = 0; g < kPlaneBytes; ++g) {
    const PixelMapper::Octet octet = mapper.Map(in + 4 * g);
    plane1[g] = octet.planes[0];
    plane2[g] = octet.planes[1];
    plane3[g] = octet.planes[2];
    // Mapping goes on after an invalid pixel, so the planes are always filled. Two pixels share a
    // byte, hence the halving: in group 10, a mask of 0x10 has three leading zeros, giving byte 40
    // + 1 = 41.
    if (octet.invalid != 0 && !first_invalid) [[unlikely]]
      first_invalid = 4 * g + static_cast<std::size_t>(std::countl_zero(octet.invalid)) / 2;
  }
  return first_invalid;
}

}  // namespace pixloom
