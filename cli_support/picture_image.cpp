/*
 * Enlarges a picture into a drawing of one colour number a byte, and turns such a drawing into the
 * bytes of a bitmap file, where the palette first comes in, so one drawing can be encoded in
 * several looks.
 */
#include "cli_support/picture_image.h"

#include <algorithm>
#include <cstring>

#include "core/model/bmp_writer.h"

namespace pixloom {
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
    // The x loop leaves `out` just past this row, where the copies go: at scale 3, one row of 384
    // bytes is drawn and then copied twice.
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
  // Bitmap rows fill whole groups of four bytes: 5 pixels take 15 bytes, rounded up to 16. The
  // zeros the file starts with serve as padding.
  const std::size_t row_size = (3 * width + 3) / 4 * 4;
  const std::size_t pixel_bytes = row_size * height;
  std::vector<std::uint8_t> file(kHeaders + pixel_bytes, 0);
  BitmapHeaders headers;
  headers.width = static_cast<std::uint32_t>(width);
  headers.height = static_cast<std::uint32_t>(height);
  headers.pixel_offset = static_cast<std::uint32_t>(kHeaders);
  headers.pixel_bytes = static_cast<std::uint32_t>(pixel_bytes);
  PutBitmapHeaders(file.data(), headers);
  for (std::size_t line = 0; line < height; ++line) {
    const std::uint8_t* colour = drawn.colours.data() + (height - 1 - line) * width;
    std::uint8_t* out = file.data() + kHeaders + line * row_size;
    for (std::size_t x = 0; x < width; ++x, out += 3) {
      // The mask keeps the index within 0 to 3 whatever the byte holds.
      const Rgb rgb = palette[colour[x] & 3u];
      out[0] = rgb.b;
      out[1] = rgb.g;
      out[2] = rgb.r;
    }
  }
  return file;
}

}  // namespace pixloom
