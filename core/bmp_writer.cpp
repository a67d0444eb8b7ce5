#include "core/bmp_writer.h"

#include <bit>
#include <cstring>

namespace pixloom {
namespace {

void PutLE16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLE32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One row of the file from one row of the surface: red, green, blue becomes
// blue, green, red. Two pixels at a time as one 64-bit word, r0 g0 b0 r1 g1
// b1 in its low six bytes: the greens stay, the reds move up two bytes and
// the blues down two. Each store writes two bytes too many, which the next
// store covers; the row's last pair is loaded and stored exactly.
void ConvertRow(const Rgb* in, std::uint8_t* out) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(in);
    constexpr std::uint64_t kMiddle = 0x0000'FF00'00FF'00ull;
    constexpr std::uint64_t kOuter = 0x0000'00FF'0000'FFull;
    auto swap = [](std::uint64_t v) {
      return (v & kMiddle) | ((v & kOuter) << 16) | ((v >> 16) & kOuter);
    };
    for (int x = 0; x < kPictureWidth - 2; x += 2, bytes += 6, out += 6) {
      std::uint64_t v;
      std::memcpy(&v, bytes, sizeof v);
      v = swap(v);
      std::memcpy(out, &v, sizeof v);
    }
    std::uint64_t v = 0;
    std::memcpy(&v, bytes, 6);
    v = swap(v);
    std::memcpy(out, &v, 6);
  } else {
    for (int x = 0; x < kPictureWidth; ++x, out += 3) {
      out[0] = in[x].b;
      out[1] = in[x].g;
      out[2] = in[x].r;
    }
  }
}

static_assert(sizeof(Rgb) == 3, "the surface's pixels are read three bytes each");
static_assert(kOutputRowSize % 4 == 0, "rows would need padding");
static_assert(kOutputBitmapSize == 24'630);

}  // namespace

void EncodeBitmapInto(const RgbSurface& surface, std::span<std::uint8_t, kOutputBitmapSize> out) {
  std::uint8_t* const h = out.data();
  // File header.
  h[0] = 'B';
  h[1] = 'M';
  PutLE32(h + 2, static_cast<std::uint32_t>(kOutputBitmapSize));
  PutLE32(h + 6, 0);  // two reserved words
  PutLE32(h + 10, static_cast<std::uint32_t>(kOutputPixelOffset));
  // Information header: a positive height stores the bottom row first.
  std::uint8_t* const info = h + kOutputFileHeaderSize;
  PutLE32(info + 0, static_cast<std::uint32_t>(kOutputInfoHeaderSize));
  PutLE32(info + 4, kPictureWidth);
  PutLE32(info + 8, kPictureHeight);
  PutLE16(info + 12, 1);   // colour planes
  PutLE16(info + 14, 24);  // bits per pixel
  PutLE32(info + 16, 0);   // no compression
  PutLE32(info + 20, static_cast<std::uint32_t>(kOutputPixelBytes));
  PutLE32(info + 24, 0);   // no preferred resolution
  PutLE32(info + 28, 0);
  PutLE32(info + 32, 0);   // no palette
  PutLE32(info + 36, 0);

  const Rgb* const pixels = surface.pixels().data();
  std::uint8_t* row = h + kOutputPixelOffset;
  for (int y = kPictureHeight - 1; y >= 0; --y, row += kOutputRowSize)
    ConvertRow(pixels + y * kPictureWidth, row);
}

std::vector<std::uint8_t> EncodeBitmap(const RgbSurface& surface) {
  std::vector<std::uint8_t> file(kOutputBitmapSize);
  EncodeBitmapInto(surface, std::span<std::uint8_t, kOutputBitmapSize>(file.data(), file.size()));
  return file;
}

}  // namespace pixloom
