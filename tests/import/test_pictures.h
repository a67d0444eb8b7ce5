// What several of import's tests share: a fit's name for their messages,
// a reduction's colour numbers painted in the four colours, as a picture
// to measure, and libjpeg as a writer of the JPEGs they decode.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// clang-format off
#include <cstdio>  // jpeglib.h uses FILE and size_t without including what defines them
#include <jpeglib.h>
// clang-format on

#include "core/import/decode.h"
#include "core/import/fit.h"
#include "core/import/image.h"
#include "core/model/look_palette.h"

namespace pixloom::testing {

std::string Name(Fit fit);

// What a decoding said: nothing when it was done, else its sentence.
template <typename T>
std::string Said(const Result<T, DecodeError>& decoded) {
  return decoded ? std::string() : decoded.error().Message();
}

// The 128 x 64 colour numbers `numbers`, each painted in its colour.
RgbImage Painted(const std::vector<std::uint8_t>& numbers, const std::array<Rgb, 4>& colours);

// A JPEG of `width` x `height` pixels of `components` samples each in
// `space`: libjpeg's defaults, then whatever `form` changes of them (quality,
// progression, sampling), and each row's samples from `row`.
std::vector<std::uint8_t> WriteJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                    const std::function<void(jpeg_compress_struct&)>& form,
                                    const std::function<void(int y, JSAMPLE* samples)>& row);

}  // namespace pixloom::testing
