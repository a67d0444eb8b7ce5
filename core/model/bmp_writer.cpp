#include "core/model/bmp_writer.h"

#include <array>
#include <cstring>

#include "core/bytes.h"

namespace pixloom {
namespace {

// Drawing. As a two-bit code per cell, the high bit set for blue or green and
// the low bit for red or green, the eight cells of a packed byte give a high
// and a low code byte:
//   high = blue | green,   low = green | (red & ~blue).
// Four cells, a nibble of each, pick one of 256 runs of four pixels.
constexpr std::size_t kRunBytes = 12;
constexpr std::size_t kRunStride = 16;  // each run padded for one 16-byte copy
using RunTable = std::array<std::uint8_t, 256 * kRunStride>;

RunTable MakeRuns(PixelLayout layout) {
  constexpr std::array<int, 4> kCodeColours = {kWhite, kRed, kBlue, kGreen};
  RunTable table{};
  for (unsigned index = 0; index < 256; ++index)
    for (unsigned j = 0; j < 4; ++j) {
      const unsigned code = ((index >> (7 - j)) & 1u) << 1 | ((index >> (3 - j)) & 1u);
      const Rgb colour = DisplayColour(kCodeColours[code]);
      std::uint8_t* at = &table[index * kRunStride + 3 * j];
      at[0] = layout == PixelLayout::kSurface ? colour.r : colour.b;
      at[1] = colour.g;
      at[2] = layout == PixelLayout::kSurface ? colour.b : colour.r;
    }
  return table;
}

const RunTable& Runs(PixelLayout layout) {
  static const RunTable surface = MakeRuns(PixelLayout::kSurface);
  static const RunTable file = MakeRuns(PixelLayout::kFile);
  return layout == PixelLayout::kSurface ? surface : file;
}

}  // namespace

void PutBitmapHeaders(std::uint8_t* h, const BitmapHeaders& headers) {
  // File header.
  h[0] = 'B';
  h[1] = 'M';
  PutLE32(h + 2, headers.pixel_offset + headers.pixel_bytes);  // the file's size
  PutLE32(h + 6, 0);                                           // two reserved words
  PutLE32(h + 10, headers.pixel_offset);
  // Information header.
  std::uint8_t* const info = h + kOutputFileHeaderSize;
  PutLE32(info + 0, static_cast<std::uint32_t>(kOutputInfoHeaderSize));
  PutLE32(info + 4, headers.width);
  PutLE32(info + 8, headers.height);
  PutLE16(info + 12, 1);  // colour planes
  PutLE16(info + 14, headers.bits_per_pixel);
  PutLE32(info + 16, 0);  // no compression
  PutLE32(info + 20, headers.pixel_bytes);
  PutLE32(info + 24, headers.resolution);
  PutLE32(info + 28, headers.resolution);
  PutLE32(info + 32, headers.colours_used);
  PutLE32(info + 36, 0);  // every colour important
}

void DrawPicture(const CalcPicture& picture, PixelLayout layout,
                 std::span<std::uint8_t, kOutputPixelBytes> out) {
  const RunTable& runs = Runs(layout);
  const std::uint8_t* const red = picture.Plane(kRed).bytes().data();
  const std::uint8_t* const blue = picture.Plane(kBlue).bytes().data();
  const std::uint8_t* const green = picture.Plane(kGreen).bytes().data();
  constexpr std::uint64_t kHighNibbles = 0xF0F0'F0F0'F0F0'F0F0ull;
  constexpr std::uint64_t kLowNibbles = 0x0F0F'0F0F'0F0F'0F0Full;

  std::uint8_t* at = out.data();
  std::uint8_t* const last_run = out.data() + out.size() - kRunBytes;
  for (int line = 0; line < kPictureHeight; ++line) {
    // Packed rows are stored bottom row first, like the file's.
    const int row = layout == PixelLayout::kFile ? line : kPictureHeight - 1 - line;
    // Eight packed bytes at a time, each byte a lane of a 64-bit word.
    for (int half = 0; half < 2; ++half) {
      const std::size_t i = static_cast<std::size_t>(kRowBytes * row + 8 * half);
      std::uint64_t r, b, g;
      std::memcpy(&r, red + i, 8);
      std::memcpy(&b, blue + i, 8);
      std::memcpy(&g, green + i, 8);
      const std::uint64_t high = b | g, low = g | (r & ~b);
      const std::uint64_t left = (high & kHighNibbles) | ((low >> 4) & kLowNibbles);
      const std::uint64_t right = ((high << 4) & kHighNibbles) | (low & kLowNibbles);
      std::array<std::uint8_t, 8> lefts, rights;  // in the packed bytes' order
      std::memcpy(lefts.data(), &left, 8);
      std::memcpy(rights.data(), &right, 8);
      for (std::size_t j = 0; j < 8; ++j, at += 2 * kRunBytes) {
        std::memcpy(at, &runs[lefts[j] * kRunStride], kRunStride);
        // The padded copy would run past the end only for the very last run.
        if (at + kRunBytes != last_run)
          std::memcpy(at + kRunBytes, &runs[rights[j] * kRunStride], kRunStride);
        else
          std::memcpy(at + kRunBytes, &runs[rights[j] * kRunStride], kRunBytes);
      }
    }
  }
}

void EncodePictureInto(const CalcPicture& picture, std::span<std::uint8_t, kOutputBitmapSize> out) {
  PutBitmapHeaders(out.data(), BitmapHeaders{});
  DrawPicture(picture, PixelLayout::kFile, out.subspan<kOutputPixelOffset>());
}

static_assert(kOutputRowSize % 4 == 0, "rows would need padding");
static_assert(kOutputBitmapSize == 24'630);

}  // namespace pixloom
