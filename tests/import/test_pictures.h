// What several of import's tests share: a fit's name for their messages,
// and a reduction's colour numbers painted in the four colours, as a picture
// to measure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/import/fit.h"
#include "core/import/image.h"
#include "core/look_palette.h"

namespace pixloom::testing {

std::string Name(Fit fit);

// The 128 x 64 colour numbers `numbers`, each painted in its colour.
RgbImage Painted(const std::vector<std::uint8_t>& numbers, const std::array<Rgb, 4>& colours);

}  // namespace pixloom::testing
