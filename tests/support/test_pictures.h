// Pictures for tests: random planes that overlap, and a picture file's text
// laid out as the program writes it.
#pragma once

#include <random>
#include <string>

#include "core/picture.h"
#include "core/picture_text.h"

namespace pixloom::testing {

// Each plane filled on its own, so that pixels overlap across planes.
inline CalcPicture RandomPlanes(unsigned seed) {
  std::mt19937 random(seed);
  CalcPicture picture;
  for (int c = 1; c <= 3; ++c)
    for (int n = 0; n < kPlaneBytes; ++n)
      picture.Plane(c).SetOrderByte(n, static_cast<std::uint8_t>(random()));
  return picture;
}

// The whole picture text of `picture`, built afresh.
inline std::string PictureText(const CalcPicture& picture, int picture_memory,
                               const PictureTrailer& trailer) {
  std::string text;
  BuildPictureText(text, picture, picture_memory, trailer);
  return text;
}

// The text of a one-picture file for picture memory 1.
inline std::string PictureFileText(const CalcPicture& picture) {
  return PictureText(picture, 1, {"someone@example.invalid", "15.12.2026", "Creator: test."});
}

}  // namespace pixloom::testing
