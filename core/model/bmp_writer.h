// The output bitmap file: a picture as drawn, as an uncompressed 24-bit
// Windows bitmap. The 14-byte file header starting "BM", the 40-byte
// information header, then 64 rows of 128 pixels, bottom row first, each
// pixel blue, green, red. A row is 384 bytes, already a multiple of four, so
// rows carry no padding. The same drawing fills a picture's RGB surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/model/picture.h"

namespace pixloom {

inline constexpr std::size_t kOutputFileHeaderSize = 14;
inline constexpr std::size_t kOutputInfoHeaderSize = 40;
inline constexpr std::size_t kOutputPixelOffset = kOutputFileHeaderSize + kOutputInfoHeaderSize;
inline constexpr std::size_t kOutputRowSize = 3 * kPictureWidth;  // 384
inline constexpr std::size_t kOutputPixelBytes = kOutputRowSize * kPictureHeight;
inline constexpr std::size_t kOutputBitmapSize = kOutputPixelOffset + kOutputPixelBytes;  // 24,630

// The fields of a bitmap file's 14-byte file header and 40-byte information
// header that differ between the bitmaps written. The rest are fixed: "BM",
// one colour plane, no compression, no important colours.
struct BitmapHeaders {
  std::uint32_t width = kPictureWidth;
  std::uint32_t height = kPictureHeight;  // positive: the bottom row is stored first
  std::uint32_t bits_per_pixel = 24;
  std::uint32_t pixel_offset = kOutputPixelOffset;  // the file is this and the pixels long
  std::uint32_t pixel_bytes = kOutputPixelBytes;
  std::uint32_t resolution = 0;    // pixels a metre, across and down; 0 for none
  std::uint32_t colours_used = 0;  // palette entries; 0 for no palette
};

// Writes both headers, 54 bytes, from `at`.
void PutBitmapHeaders(std::uint8_t* at, const BitmapHeaders& headers);

// How drawn pixels are laid out, three bytes each.
enum class PixelLayout {
  kSurface,  // red, green, blue; top row first: an RgbSurface
  kFile,     // blue, green, red; bottom row first: a bitmap file's pixels
};

// Draws `picture` as 8,192 pixels: white where no plane is set, elsewhere the
// display colour of the highest plane set (green over blue over red).
void DrawPicture(const CalcPicture& picture, PixelLayout layout,
                 std::span<std::uint8_t, kOutputPixelBytes> out);

// Writes the whole bitmap file of `picture` as drawn into `out`, straight
// from its planes: pixel for pixel the surface the picture is drawn on.
void EncodePictureInto(const CalcPicture& picture, std::span<std::uint8_t, kOutputBitmapSize> out);

}  // namespace pixloom
