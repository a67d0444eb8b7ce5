// Pictures set up a pixel at a time, and the plane byte order spelled out
// pixel by pixel: for tests, benchmarks and fuzz targets, which check the
// product's packed planes against these plain rules.
#pragma once

#include <cstdint>

#include "core/model/picture.h"

namespace pixloom::testing {

// Byte n (0..1023) of the plane byte order lies in byte column 15 - n/64 and
// row 63 - n%64: byte columns from right to left, each from the bottom row up.
constexpr int ByteColumnOfOrder(int n) { return 15 - n / 64; }
constexpr int RowOfOrder(int n) { return 63 - n % 64; }

// Colour number 1..3 sets cell k in that plane and clears it in the other
// two; 0 and the invalid colour 4 clear it in all three.
inline void SetCellColour(CalcPicture& picture, int k, int colour_number) {
  for (int c = 1; c <= 3; ++c) picture.Plane(c).SetCell(k, c == colour_number);
}
inline void SetPixelColour(CalcPicture& picture, int x, int y, int colour_number) {
  SetCellColour(picture, ColourPlane::CellOf(x, y), colour_number);
}

// A picture that uses every colour, with no long runs of one value: the same
// picture for the same seed.
inline CalcPicture BusyPicture(std::uint32_t seed) {
  CalcPicture picture;
  std::uint32_t state = seed;
  for (int k = 0; k < kPictureCells; ++k) {
    state = state * 1'664'525u + 1'013'904'223u;
    SetCellColour(picture, k, static_cast<int>(state >> 30));
  }
  return picture;
}

// The hexadecimal digit of four plane cells, a being the leftmost pixel:
// 8a + 4b + 2c + d as "0".."9", "A".."F".
inline char NibbleDigit(int a, int b, int c, int d) {
  return kHexDigits[((a & 1) << 3) | ((b & 1) << 2) | ((c & 1) << 1) | (d & 1)];
}

}  // namespace pixloom::testing
