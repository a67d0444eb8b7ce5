// How different two pictures look: both in linear light, each channel
// blurred by a Gaussian of sigma one pixel (radius 3, edges clamped), as the
// eye merges a dither's dots, then compared in CIELAB (D65) by the mean
// Delta E 1976 over all pixels. Lower is better, 0 for equal pictures;
// about 2 is the least difference one notices side by side.
#pragma once

#include "core/import/image.h"

namespace pixloom::testing {

// `a` and `b` must be the same size.
double PerceivedError(const RgbImage& a, const RgbImage& b);

}  // namespace pixloom::testing
