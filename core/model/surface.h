// A drawn picture's surface: 128 x 64 RGB pixels, top row first. The runs
// draw on it for an observer that shows the pictures (the window does).
#pragma once

#include <array>

#include "core/model/picture.h"

namespace pixloom {

class RgbSurface {
 public:
  Rgb Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
  void SetPixel(int x, int y, Rgb colour) { pixels_[Index(x, y)] = colour; }
  void Fill(Rgb colour) { pixels_.fill(colour); }
  const std::array<Rgb, kPictureCells>& pixels() const { return pixels_; }
  friend bool operator==(const RgbSurface&, const RgbSurface&) = default;

 private:
  static constexpr unsigned Index(int x, int y) {
    return static_cast<unsigned>(y * kPictureWidth + x);
  }
  std::array<Rgb, kPictureCells> pixels_{};
};

}  // namespace pixloom
