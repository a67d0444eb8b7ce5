// A picture drawn for files other than the output bitmap file: each pixel a
// square of whole pixels, in the colours of a look. Bitmaps are written here;
// PNG files by cli_support/png_writer.h, where libpng is.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/look_palette.h"
#include "core/model/picture.h"

namespace pixloom {

// How many screen pixels a side a picture's pixel may take.
inline constexpr int kMaxPictureScale = 16;

// A picture as drawn: the colour number each pixel shows, rows top first.
struct DrawnPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> colours;
  friend bool operator==(const DrawnPicture&, const DrawnPicture&) = default;
};

// Draws `picture` as the output bitmap file shows it (green over blue over
// red over white), each pixel a `scale` x `scale` square; `scale` is taken
// into 1 to kMaxPictureScale.
DrawnPicture DrawScaled(const CalcPicture& picture, int scale);

// An uncompressed 24-bit Windows bitmap of the drawing in `palette`: the
// output bitmap file's layout at any size (rows bottom first; a row of 128 x
// scale pixels needs no padding).
std::vector<std::uint8_t> EncodeBitmap24(const DrawnPicture& drawn, const LookPalette& palette);

}  // namespace pixloom
