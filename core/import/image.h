// A picture from outside, decoded: any size, 8-bit sRGB, any alpha already
// composited on white.
#pragma once

#include <cstdint>
#include <vector>

namespace pixloom {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // red, green, blue; rows top first, no padding
};

}  // namespace pixloom
