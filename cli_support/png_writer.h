// A drawn picture as a PNG file: a palette of the look's four colours and
// two bits a pixel, written by libpng.
#pragma once

#include <cstdint>
#include <vector>

#include "cli_support/picture_image.h"

namespace pixloom {

// Empty only when libpng fails, which it does not for a valid drawing.
std::vector<std::uint8_t> EncodePng(const DrawnPicture& drawn, const LookPalette& palette);

}  // namespace pixloom
