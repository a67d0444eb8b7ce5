// The calculator picture: 128 x 64 pixels in three one-bit colour planes,
// the colour numbers with their display colours, and the plane byte order
// shared by picture files and backups.
#pragma once

#include <array>
#include <cstdint>

namespace pixloom {

inline constexpr int kPictureWidth = 128;
inline constexpr int kPictureHeight = 64;
inline constexpr int kPictureCells = kPictureWidth * kPictureHeight;  // 8,192
inline constexpr int kPlaneBytes = 1024;                              // bytes of one plane
inline constexpr int kRowBytes = kPictureWidth / 8;                   // 16 byte columns

// The calculator's picture memories, numbered 1 to 6: a picture file is
// stored in one, a backup holds a picture for each. The one place the range
// is written; the page's build reads it from here too (web/CMakeLists.txt).
inline constexpr int kFirstPictureMemory = 1;
inline constexpr int kLastPictureMemory = 6;
inline constexpr int kPictureMemories = kLastPictureMemory - kFirstPictureMemory + 1;
constexpr bool IsPictureMemory(int number) {
  return number >= kFirstPictureMemory && number <= kLastPictureMemory;
}

// Colour numbers. 4 marks a palette index the calculator has no colour for;
// it only exists while a bitmap is mapped and is stored like white.
enum ColourNumber : int {
  kWhite = 0,
  kRed = 1,
  kBlue = 2,
  kGreen = 3,
  kInvalidColour = 4,
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

// Display colour of colour number 0 to 3: white, red, blue, green (0, 128, 0).
Rgb DisplayColour(int colour_number);

// One colour plane. Logically 8,192 one-bit cells in the row order of a
// bitmap file: cell 128 * r + x holds pixel (x, y) with r = 63 - y, so cells
// 0..127 are the bottom row. Kept packed, eight cells to a byte with the
// leftmost pixel as the most significant bit, rows bottom first: the packed
// byte of row r and byte column b is bytes()[16 * r + b].
class ColourPlane {
 public:
  bool Cell(int k) const {
    return (bytes_[static_cast<unsigned>(k) >> 3] >> (7 - (k & 7))) & 1;
  }
  void SetCell(int k, bool on) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (k & 7));
    auto& byte = bytes_[static_cast<unsigned>(k) >> 3];
    byte = on ? static_cast<std::uint8_t>(byte | mask)
              : static_cast<std::uint8_t>(byte & ~mask);
  }
  bool Pixel(int x, int y) const { return Cell(CellOf(x, y)); }
  void SetPixel(int x, int y, bool on) { SetCell(CellOf(x, y), on); }

  // Plane byte n of the plane byte order (0..1023).
  std::uint8_t OrderByte(int n) const { return bytes_[PackedIndexOfOrder(n)]; }
  void SetOrderByte(int n, std::uint8_t value) { bytes_[PackedIndexOfOrder(n)] = value; }

  // The packed bytes, rows bottom first, 16 per row.
  const std::array<std::uint8_t, kPlaneBytes>& bytes() const { return bytes_; }
  std::array<std::uint8_t, kPlaneBytes>& bytes() { return bytes_; }

  void Clear() { bytes_.fill(0); }
  friend bool operator==(const ColourPlane&, const ColourPlane&) = default;

  static constexpr int CellOf(int x, int y) { return kPictureWidth * (63 - y) + x; }
  static constexpr int PackedIndexOfOrder(int n) {
    // row r = 63 - y = n % 64, byte column b = 15 - n / 64
    return kRowBytes * (n % 64) + (15 - n / 64);
  }

 private:
  std::array<std::uint8_t, kPlaneBytes> bytes_{};
};

// Three planes for colour numbers 1 (red), 2 (blue) and 3 (green).
class CalcPicture {
 public:
  // Plane c, 1 to 3.
  const ColourPlane& Plane(int c) const { return planes_[static_cast<unsigned>(c - 1)]; }
  ColourPlane& Plane(int c) { return planes_[static_cast<unsigned>(c - 1)]; }

  // The colour a pixel is drawn in: the highest-numbered plane set, else white.
  int DrawnColour(int x, int y) const {
    for (int c = 3; c >= 1; --c)
      if (Plane(c).Pixel(x, y)) return c;
    return kWhite;
  }

  void Clear() {
    for (auto& p : planes_) p.Clear();
  }
  friend bool operator==(const CalcPicture&, const CalcPicture&) = default;

 private:
  std::array<ColourPlane, 3> planes_{};
};

// Upper-case hexadecimal digit of 0..15.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace pixloom
