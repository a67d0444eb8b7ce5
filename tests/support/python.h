// Python, for the tests that read the program's outputs with a reader of
// their own: its json module, its imaging library (PIL).
#pragma once

#include <string>
#include <vector>

#include "core/model/picture.h"

namespace pixloom::testing {

// The system's python3, which starts faster than a version manager's shim;
// empty when there is none.
std::string Python();

// The first system python3 with PIL: Debian's python3-pil belongs to
// /usr/bin/python3. Empty when none has it.
std::string PythonWithPil();

// A picture file as PIL reads it.
struct PilImage {
  std::string header;  // format, width, height and mode: "PNG 128 64 P"
  int width = 0, height = 0;
  std::vector<Rgb> pixels;  // as RGB, rows top first
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Opens every file in `paths` in one run of `python` (with PIL), in order.
std::vector<PilImage> OpenWithPil(const std::string& python, const std::vector<std::string>& paths);

}  // namespace pixloom::testing
