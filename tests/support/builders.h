// Input files for tests, built in memory: a 128 x 64 16-colour Windows
// bitmap, and a calculator backup's text with its image. Written from the
// file layouts, not from core, so that a fault in core cannot hide in them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/picture.h"

namespace pixloom::testing {

// A 128 x 64, 4-bit uncompressed bitmap file with the standard 16-colour
// palette, every pixel of one palette index; setters change it from there.
// 4,214 bytes: the 14-byte file header, the 40-byte info header, the palette
// from byte 54, and the pixels from byte 118, bottom row first, two to a byte
// (the left one in the high nibble).
class Bitmap16 {
 public:
  explicit Bitmap16(int fill_index = 15);

  // Palette indices, top row first: indices[128 * y + x]; only the low four
  // bits of each count.
  static Bitmap16 FromIndices(const std::vector<std::uint8_t>& indices);

  // Palette index of pixel (x, y); y = 0 is the top row.
  Bitmap16& Pixel(int x, int y, int index);
  int Index(int x, int y) const;

  // Any byte, and a little-endian 32-bit field, of the file.
  Bitmap16& Byte(std::size_t at, std::uint8_t value);
  Bitmap16& Int32(std::size_t at, std::int32_t value);
  // The info header's fields by name.
  Bitmap16& Width(std::int32_t width) { return Int32(18, width); }
  Bitmap16& Height(std::int32_t height) { return Int32(22, height); }
  Bitmap16& BitsPerPixel(std::uint8_t bits) { return Byte(28, bits); }     // the low byte
  Bitmap16& Compression(std::uint8_t method) { return Byte(30, method); }  // the low byte

  // Cuts the file short or pads it with zeros; the size field is left alone.
  Bitmap16& Size(std::size_t size);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // Where pixel (x, y) is in the file.
  static std::size_t ByteOf(int x, int y);

 private:
  std::vector<std::uint8_t> bytes_;
};

// A calculator backup's text: header lines naming it a backup, the line
// "%Data Record", `image` in lines of `bytes_per_line` hexadecimal pairs, and
// a last line ("%End") that is never decoded.
std::string BackupText(const std::vector<std::uint8_t>& image, std::size_t bytes_per_line = 32);

// A backup image holding the picture table (picture k's big-endian offset at
// byte 1,037 + 2k) and the six pictures one after another from byte 1,051,
// each as its three planes, 1 to 3, in the plane byte order.
std::vector<std::uint8_t> BackupImage(const std::array<CalcPicture, 6>& pictures);

// Six different pictures of random overlapping planes, the same every time.
std::array<CalcPicture, 6> SixPictures();

}  // namespace pixloom::testing
