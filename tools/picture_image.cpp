/*
 * Enlarges a calculator picture and encodes it as an uncompressed 24-bit BMP in memory. DrawScaled
 * writes one colour number a pixel, top row first; EncodeBitmap24 takes that result, looks each
 * number up in the palette and stores the rows bottom first.
 */
#include "tools/picture_image.h"

#include <algorithm>
#include <cstring>

namespace pixloom {
namespace {

// Writes byte by byte, low byte first, so the result does not depend on the machine's byte order.
void PutLE16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLE32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

DrawnPicture DrawScaled(const CalcPicture& picture, int scale) {
  scale = std::clamp(scale, 1, kMaxPictureScale);
  DrawnPicture drawn;
  drawn.width = kPictureWidth * scale;
  drawn.height = kPictureHeight * scale;
  drawn.colours.resize(static_cast<std::size_t>(drawn.width) *
                       static_cast<std::size_t>(drawn.height));
  const auto width = static_cast<std::size_t>(drawn.width);
  std::uint8_t* out = drawn.colours.data();
  for (int y = 0; y < kPictureHeight; ++y) {
    // The inner loop leaves `out` one row further on, where the copies of this row go.
    std::uint8_t* const row = out;
    for (int x = 0; x < kPictureWidth; ++x, out += scale)
      std::memset(out, picture.DrawnColour(x, y), static_cast<std::size_t>(scale));
    // The other rows of the square repeat the first.
    for (int copy = 1; copy < scale; ++copy, out += width) std::memcpy(out, row, width);
  }
  return drawn;
}

std::vector<std::uint8_t> EncodeBitmap24(const DrawnPicture& drawn, const LookPalette& palette) {
  constexpr std::size_t kHeaders = 14 + 40;
  const auto width = static_cast<std::size_t>(drawn.width);
  const auto height = static_cast<std::size_t>(drawn.height);
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and 18 / 4 * 4 gives 16.
  const std::size_t row_size = (3 * width + 3) / 4 * 4;
  const std::size_t pixel_bytes = row_size * height;
  // The zeros serve as row padding and as the header fields not set below.
  std::vector<std::uint8_t> file(kHeaders + pixel_bytes, 0);
  std::uint8_t* const h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  PutLE32(h + 2, static_cast<std::uint32_t>(file.size()));
  PutLE32(h + 10, static_cast<std::uint32_t>(kHeaders));
  std::uint8_t* const info = h + 14;
  PutLE32(info + 0, 40);
  PutLE32(info + 4, static_cast<std::uint32_t>(width));
  PutLE32(info + 8, static_cast<std::uint32_t>(height));  // positive: bottom row first
  PutLE16(info + 12, 1);
  PutLE16(info + 14, 24);
  PutLE32(info + 20, static_cast<std::uint32_t>(pixel_bytes));
  for (std::size_t line = 0; line < height; ++line) {
    const std::uint8_t* colour = drawn.colours.data() + (height - 1 - line) * width;
    std::uint8_t* out = file.data() + kHeaders + line * row_size;
    for (std::size_t x = 0; x < width; ++x, out += 3) {
      // The mask keeps the palette index within 0 to 3.
      const Rgb rgb = palette[colour[x] & 3u];
      out[0] = rgb.b;
      out[1] = rgb.g;
      out[2] = rgb.r;
    }
  }
  return file;
}

}  // namespace pixloom
