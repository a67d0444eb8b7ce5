// Helpers for the pixloom-cli tests: the colours the mapping should give,
// the real binary run as a child process, a reader of the bitmaps it
// writes, the lines of the texts it writes, and an input bitmap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/picture.h"
#include "tests/support/builders.h"
#include "tests/support/run_program.h"

namespace pixloom::testing {

// Palette indices, 128 x 64, top row first: indices[128 * y + x]; the
// bitmaps themselves come from Bitmap16 (tests/support/builders.h).
using Indices = std::vector<std::uint8_t>;

// The colour number the mapping gives a palette index: 0 to 3, or 4 for a
// colour the calculator lacks. Written from the tables, not from core.
int ExpectedColour(std::uint8_t index, bool casio_palette, bool black_to_blue);

// The pixels of an uncompressed 24- or 32-bit bitmap file, top row first;
// nullopt (with the reason in `why`) for anything else.
struct DecodedBitmap {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};
std::optional<DecodedBitmap> DecodeBitmap(const std::vector<std::uint8_t>& bytes,
                                          std::string* why = nullptr);

// The lines of a text file, each without its CR LF.
std::vector<std::string> Lines(const std::string& text);

// A picture file's text without its line of the time and date of conversion;
// any other text or bytes as they are.
std::string WithoutTime(const std::string& text);

// A bitmap of 8 x 8 squares, indices 9 and 15 in turn.
Bitmap16 Striped();

// Runs pixloom-cli with `args`, stdin from /dev/null, in `cwd` (when not
// empty); no shell is involved, so names arrive as given.
ProcessResult RunPixloomCli(const std::vector<std::string>& args, const std::string& cwd = "");

}  // namespace pixloom::testing
