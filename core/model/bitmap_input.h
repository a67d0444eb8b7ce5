// The input bitmap: the checks a file must pass before it is loaded, and the
// palette tables that turn its pixels' palette indices into colour numbers.
// Pure functions over bytes; the bitmap run does the I/O and the asking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/model/picture.h"
#include "core/result.h"

namespace pixloom {

// The accepted file: a 14-byte file header, a 40-byte information header, 16
// palette entries of 4 bytes, then 64 rows of 64 pixel bytes, bottom row
// first, two pixels a byte with the left one in the high four bits. The
// pixels are always taken from byte 118, whatever the header's offset says.
inline constexpr std::size_t kBitmapPixelOffset = 118;
inline constexpr std::size_t kBitmapPixelBytes = 4'096;
inline constexpr std::size_t kBitmapMinimumSize = kBitmapPixelOffset + kBitmapPixelBytes;  // 4,214

// Why a bitmap file is refused, in the order the checks run: the first one
// that fails decides the message.
enum class BitmapRefusal {
  kNoFile,      // the path names no existing file
  kTooBig,      // larger than the 50,000-byte bitmap buffer
  kNotABitmap,  // bytes 0 and 1 are not "BM"
  kCompressed,  // byte 30, the compression field's low byte, is not 0
  kWrongSize,   // width (bytes 18..21) not 128 or height (22..25) not 64
  kWrongDepth,  // byte 28, the bits per pixel's low byte, is not 4
  kTooShort,    // shorter than the 4,214 bytes the header and pixels need
  kCount,       // the number of refusals, not one of them
};
inline constexpr int kBitmapRefusalCount = static_cast<int>(BitmapRefusal::kCount);

// The message text of a refusal, from the table in bitmap_input.cpp that
// has one text for each value. The size message ends with the file's
// width, " X ", its height and ".".
std::string BitmapRefusalMessage(BitmapRefusal refusal, std::int32_t width = 0,
                                 std::int32_t height = 0);

// A refused bitmap: why, and its width and height as read from the header,
// which the size message shows.
struct BitmapError {
  BitmapRefusal refusal = BitmapRefusal::kNotABitmap;
  std::int32_t width = 0, height = 0;

  std::string Message() const { return BitmapRefusalMessage(refusal, width, height); }
  friend bool operator==(const BitmapError&, const BitmapError&) = default;
};

// The checks a loaded file must pass, over its bytes: signature, compression,
// size, colour depth, then its length. Bytes past the end of `file` count as
// zero, as they are in the bitmap buffer, so a short file meets the first
// four checks like a long one and is then refused as too short.
Result<void, BitmapError> CheckBitmap(std::span<const std::uint8_t> file);

// Colour number (0 to 4) of each palette index (0 to 15) under one palette.
using ColourTable = std::array<std::uint8_t, 16>;

// "Windows palette": 0 black, 2 dark green, 9 red, 12 blue, 15 white.
// "Casio palette": 0 white, 1/9 blue, 2/10 green, 4/12 red; 8 and 15 are
// black. With "Convert black to blue" black becomes blue; every other index
// is the invalid colour 4.
ColourTable PaletteColours(bool casio_palette, bool black_to_blue);

// Maps bitmap pixel bytes to plane bytes eight pixels at a time, through a
// table of what each pixel byte (two pixels) gives every plane.
class PixelMapper {
 public:
  explicit PixelMapper(const ColourTable& colours);

  // Eight pixels, leftmost first: each plane's packed byte (leftmost pixel
  // the most significant bit) and a mask of the pixels with the invalid
  // colour, which are white in every plane.
  struct Octet {
    std::array<std::uint8_t, 3> planes;  // planes 1, 2 and 3
    std::uint8_t invalid;
  };

  // Four bitmap bytes: eight pixels of one row.
  Octet Map(const std::uint8_t* four) const {
    const std::uint32_t v =
        (pairs_[four[0]] << 6) | (pairs_[four[1]] << 4) | (pairs_[four[2]] << 2) | pairs_[four[3]];
    return Octet{{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                  static_cast<std::uint8_t>(v >> 16)},
                 static_cast<std::uint8_t>(v >> 24)};
  }

 private:
  // For each pixel byte: two bits per plane, at bits 0, 8 and 16, and two
  // invalid bits at 24, the left pixel's the higher of each pair.
  std::array<std::uint32_t, 256> pairs_{};
};

// The mapper of a palette and option, made once.
const PixelMapper& PixelMapperFor(bool casio_palette, bool black_to_blue);

// Maps the 4,096 pixel bytes (from byte 118 of the file) into the picture's
// three planes; pixels of the invalid colour become white. Returns the number
// (0 to 4,095) of the first pixel byte that holds an invalid pixel, if any.
std::optional<std::size_t> MapPixels(std::span<const std::uint8_t, kBitmapPixelBytes> pixels,
                                     const PixelMapper& mapper, CalcPicture& picture);

}  // namespace pixloom
