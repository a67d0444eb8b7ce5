/*
 * Turns what a run of the program leaves behind into values a test can compare: bitmap bytes into
 * pixels, text into lines, a picture file into text that no longer depends on the clock.
 * DecodeBitmap reads its header through Get32 and checks layout, size and data length before it
 * touches a pixel. The functions share no state, so tests may call them in any order.
 */
#include "tests/cli/cli_test_util.h"

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace pixloom::testing {
namespace {

// Joins four bytes, lowest first, without a bounds check: the caller makes sure that at + 3 lies
// inside `in`.
std::uint32_t Get32(const std::vector<std::uint8_t>& in, std::size_t at) {
  return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
         static_cast<std::uint32_t>(in[at + 2]) << 16 |
         static_cast<std::uint32_t>(in[at + 3]) << 24;
}

}  // namespace

// The flag moves different indices in the two tables: index 0 without casio_palette, 8 and 15 with
// it, each from 4 to 2.
int ExpectedColour(std::uint8_t index, bool casio_palette, bool black_to_blue) {
  if (!casio_palette) {
    switch (index) {
      case 0:
        return black_to_blue ? 2 : 4;
      case 2:
        return 3;
      case 9:
        return 1;
      case 12:
        return 2;
      case 15:
        return 0;
      default:
        return 4;
    }
  }
  switch (index) {
    case 0:
      return 0;
    case 1:
    case 9:
      return 2;
    case 2:
    case 10:
      return 3;
    case 4:
    case 12:
      return 1;
    case 8:
    case 15:
      return black_to_blue ? 2 : 4;
    default:
      return 4;
  }
}

std::optional<DecodedBitmap> DecodeBitmap(const std::vector<std::uint8_t>& bytes,
                                          std::string* why) {
  auto fail = [&](const char* reason) -> std::optional<DecodedBitmap> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return fail("not a bitmap");
  const std::uint32_t offset = Get32(bytes, 10);
  const auto width = static_cast<std::int32_t>(Get32(bytes, 18));
  const auto height = static_cast<std::int32_t>(Get32(bytes, 22));
  const unsigned bpp = bytes[28] | bytes[29] << 8;
  if (Get32(bytes, 30) != 0) return fail("compressed");
  if (bpp != 24 && bpp != 32) return fail("not 24 or 32 bits per pixel");
  // These limits also keep -height and y * width + x below within an int.
  if (width <= 0 || height == 0 || width > 4096 || height > 4096 || height < -4096)
    return fail("odd size");
  const int rows = height < 0 ? -height : height;
  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
  // The offset is compared first, as the unsigned subtraction would wrap if it lay past the end.
  if (offset > bytes.size() || bytes.size() - offset < stride * static_cast<std::size_t>(rows))
    return fail("pixel data cut short");
  DecodedBitmap bitmap;
  bitmap.width = width;
  bitmap.height = rows;
  bitmap.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
  for (int y = 0; y < rows; ++y) {
    // A positive height means the bottom row is stored first, a negative one the top row.
    const int stored_row = height < 0 ? y : rows - 1 - y;
    const std::size_t row_at = offset + stride * static_cast<std::size_t>(stored_row);
    for (int x = 0; x < width; ++x) {
      const std::size_t at = row_at + static_cast<std::size_t>(x) * (bpp / 8);
      bitmap.pixels[static_cast<std::size_t>(y * width + x)] =
          Rgb{bytes[at + 2], bytes[at + 1], bytes[at]};
    }
  }
  return bitmap;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only CR LF ends a line; a closing CR LF adds no empty line after it.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

Bitmap16 Striped() {
  Bitmap16 bitmap;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) bitmap.Pixel(x, y, (x / 8 + y / 8) % 2 ? 9 : 15);
  return bitmap;
}

std::string WithoutTime(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (line.rfind("Time and date of conversion:", 0) != 0) kept += line;
    start = end;
  }
  return kept;
}

ProcessResult RunPixloomCli(const std::vector<std::string>& args, const std::string& cwd) {
  return RunProgram(PIXLOOM_CLI_PATH, args, cwd);
}

}  // namespace pixloom::testing
