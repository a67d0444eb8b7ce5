/*
 * Turns fits into words for test messages, and colour numbers into RGB pixels through a four-entry
 * palette.
 */
#include "tests/import/test_pictures.h"

namespace pixloom::testing {

std::string Name(Fit fit) {
  switch (fit) {
    case Fit::kLetterbox:
      return "letterbox";
    case Fit::kCrop:
      return "crop";
    case Fit::kStretch:
      return "stretch";
  }
  return "?";
}

RgbImage Painted(const std::vector<std::uint8_t>& numbers, const std::array<Rgb, 4>& colours) {
  RgbImage image;
  image.width = 128;
  image.height = 64;
  // Each number indexes `colours`, so it must be 0 to 3; 128 * 64 numbers fill the size set above.
  for (std::uint8_t n : numbers)
    image.pixels.insert(image.pixels.end(), {colours[n].r, colours[n].g, colours[n].b});
  return image;
}

}  // namespace pixloom::testing
