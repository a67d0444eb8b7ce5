// Decodes the pictures `pixloom-cli import` takes: PNG, JPEG, GIF (its first
// frame), BMP of any depth and WebP, each through Debian's maintained
// library for it.
//
// The format is told by the first bytes, whatever the file's name says:
// libpng (every bit depth and colour type, 16-bit, palettes, tRNS, Adam7),
// libjpeg-turbo (colour, greyscale, CMYK and YCCK, Adobe's inverted CMYK
// too), giflib (the first frame on its logical screen), stb_image for BMP
// (1, 4, 8, 16, 24 and 32 bits, bit fields, OS/2's first header in
// truecolour; not compressed ones), libwebp (lossy, lossless, alpha, and
// the first frame of an animation through libwebpdemux).
//
// A picture is refused, before any pixel is decoded, when it has none or
// when its header's size needs more than the memory limit at four bytes a
// pixel (a progressive JPEG: its coefficients as well as its rows); and a damaged one is refused
// when its library notices: a file cut short anywhere before its last pixel (a JPEG before its end
// marker), a checksum, a code that cannot be. The libraries print nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/import/image.h"

namespace pixloom {

// What a decoded picture may need in memory (four bytes a pixel) before it
// is refused, unread, from the size in its header.
inline constexpr std::uint64_t kDecodeMemoryLimit = std::uint64_t{256} << 20;

struct DecodeOutcome {
  std::optional<RgbImage> image;  // nullopt: refused, and `error` says why
  std::string error;              // one sentence, without the file's name
};

// Errors read like "Damaged PNG picture: IDAT: CRC error." or "The picture
// is 30000 x 20000 pixels: more than 256 MB to decode."; never throws.
DecodeOutcome DecodePicture(std::span<const std::uint8_t> file,
                            std::uint64_t memory_limit = kDecodeMemoryLimit);

}  // namespace pixloom
