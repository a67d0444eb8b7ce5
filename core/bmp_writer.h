// The output bitmap file: the picture view's surface as an uncompressed
// 24-bit Windows bitmap. The 14-byte file header starting "BM", the 40-byte
// information header, then 64 rows of 128 pixels, bottom row first, each
// pixel blue, green, red. A row is 384 bytes, already a multiple of four, so
// rows carry no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/surface.h"

namespace pixloom {

inline constexpr std::size_t kOutputFileHeaderSize = 14;
inline constexpr std::size_t kOutputInfoHeaderSize = 40;
inline constexpr std::size_t kOutputPixelOffset = kOutputFileHeaderSize + kOutputInfoHeaderSize;
inline constexpr std::size_t kOutputRowSize = 3 * kPictureWidth;  // 384
inline constexpr std::size_t kOutputPixelBytes = kOutputRowSize * kPictureHeight;
inline constexpr std::size_t kOutputBitmapSize = kOutputPixelOffset + kOutputPixelBytes;  // 24,630

// Writes the whole bitmap file for `surface` into `out`.
void EncodeBitmapInto(const RgbSurface& surface, std::span<std::uint8_t, kOutputBitmapSize> out);

// The whole bitmap file for `surface`.
std::vector<std::uint8_t> EncodeBitmap(const RgbSurface& surface);

}  // namespace pixloom
