// Reduces a fitted picture to the calculator's four colours: white and the
// colour numbers 1, 2 and 3.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/import/fit.h"
#include "core/model/look_palette.h"
#include "core/model/picture.h"

namespace pixloom {

// kDiffusion: error diffusion, then refined pixel by pixel until the result,
// blurred as the eye blurs neighbouring pixels, is as near as it gets (by
// Delta E) to the picture blurred alike. The best-looking; a few ms.
// kOrdered: a fixed 8 x 8 Bayer pattern of each colour's nearest mix of the
// four; regular, and a flat area stays the same pattern throughout.
// kNone: each pixel the nearest of the four as seen (CIELAB).
// Under all three, a picture already in the four colours comes through
// pixel for pixel, and the same picture always gives the same result.
// Where `fitted` is pure white (the letterbox's bars, a white ground) the
// result is white under all three: no dot of the picture spills into it.
enum class Dither { kDiffusion, kOrdered, kNone };

// A colour number (0 to 3) for each pixel of `fitted`, rows top first.
// `fitted` is 128 x 64, as FitPicture makes it; any other size gives an
// empty result.
std::vector<std::uint8_t> ReduceColours(const LinearImage& fitted, Dither dither,
                                        const std::array<Rgb, 4>& colours);

}  // namespace pixloom
