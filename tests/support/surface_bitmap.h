// A surface as a 24-bit Windows bitmap file, the plain way: every header
// field and every pixel written one at a time from the surface itself.
//
// The program never encodes a surface; it encodes a picture straight from its
// planes (EncodePictureInto). This encoder shares nothing with that one, so
// that tests, fuzz targets and benchmarks can hold the program's bitmaps
// against the view they were drawn on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/model/bmp_writer.h"
#include "core/model/picture.h"
#include "core/model/surface.h"

namespace pixloom::testing {

namespace surface_bitmap_detail {

inline void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace surface_bitmap_detail

// Writes the whole bitmap file for `surface` into `out`: the 14-byte file
// header, the 40-byte information header, then the rows bottom row first,
// each pixel blue, green, red. A row of 128 pixels is 384 bytes, a multiple
// of four, so rows carry no padding.
inline void EncodeBitmapInto(const RgbSurface& surface,
                             std::span<std::uint8_t, kOutputBitmapSize> out) {
  using surface_bitmap_detail::PutLittleEndian;
  constexpr std::uint32_t kFileHeader = 14, kInfoHeader = 40;
  constexpr std::uint32_t kRow = 3 * static_cast<std::uint32_t>(kPictureWidth);
  constexpr std::uint32_t kPixels = kRow * static_cast<std::uint32_t>(kPictureHeight);
  constexpr std::uint32_t kOffset = kFileHeader + kInfoHeader;
  static_assert(kRow % 4 == 0, "rows would need padding");
  static_assert(kOffset + kPixels == kOutputBitmapSize);

  std::uint8_t* const h = out.data();
  // File header.
  h[0] = 'B';
  h[1] = 'M';
  PutLittleEndian(h + 2, kOffset + kPixels, 4);  // file size
  PutLittleEndian(h + 6, 0, 4);                  // two reserved words
  PutLittleEndian(h + 10, kOffset, 4);           // where the pixels start
  // Information header: a positive height stores the bottom row first.
  std::uint8_t* const info = h + kFileHeader;
  PutLittleEndian(info + 0, kInfoHeader, 4);
  PutLittleEndian(info + 4, static_cast<std::uint32_t>(kPictureWidth), 4);
  PutLittleEndian(info + 8, static_cast<std::uint32_t>(kPictureHeight), 4);
  PutLittleEndian(info + 12, 1, 2);   // colour planes
  PutLittleEndian(info + 14, 24, 2);  // bits per pixel
  PutLittleEndian(info + 16, 0, 4);   // no compression
  PutLittleEndian(info + 20, kPixels, 4);
  PutLittleEndian(info + 24, 0, 4);  // no preferred resolution
  PutLittleEndian(info + 28, 0, 4);
  PutLittleEndian(info + 32, 0, 4);  // no palette
  PutLittleEndian(info + 36, 0, 4);

  std::size_t at = kOffset;
  for (int y = kPictureHeight - 1; y >= 0; --y)
    for (int x = 0; x < kPictureWidth; ++x) {
      const Rgb pixel = surface.Pixel(x, y);
      out[at++] = pixel.b;
      out[at++] = pixel.g;
      out[at++] = pixel.r;
    }
}

// The whole bitmap file for `surface`.
inline std::vector<std::uint8_t> EncodeBitmap(const RgbSurface& surface) {
  std::vector<std::uint8_t> file(kOutputBitmapSize);
  EncodeBitmapInto(surface, std::span<std::uint8_t, kOutputBitmapSize>(file.data(), file.size()));
  return file;
}

}  // namespace pixloom::testing
