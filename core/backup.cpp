#include "core/backup.h"

#include <array>

#include "core/bytes.h"

namespace pixloom {
namespace {

constexpr unsigned kNotHex = 0x100;

// Hexadecimal digits of either case; everything else is no digit.
constexpr int HexValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// Two characters, the first in the low byte, to the byte they spell, or
// kNotHex when either is no hexadecimal digit.
using PairTable = std::array<std::uint16_t, 256 * 256>;

const PairTable& HexPairs() {
  static const PairTable table = [] {
    PairTable pairs{};
    for (unsigned first = 0; first < 256; ++first)
      for (unsigned second = 0; second < 256; ++second) {
        const int h = HexValue(first), l = HexValue(second);
        pairs[first | second << 8] = static_cast<std::uint16_t>(
            h < 0 || l < 0 ? kNotHex : static_cast<unsigned>(h * 16 + l));
      }
    return pairs;
  }();
  return table;
}

// `start` is at most the image's size.
void FillPlane(std::span<const std::uint8_t> image, std::size_t start, ColourPlane& plane) {
  if (image.size() - start >= kPlaneBytes) {
    // Byte n lies in byte column 15 - n / 64 and packed row n % 64.
    const std::uint8_t* bytes = image.data() + start;
    std::uint8_t* const packed = plane.bytes().data();
    for (int column = kRowBytes - 1; column >= 0; --column, bytes += kPictureHeight)
      for (int row = 0; row < kPictureHeight; ++row) packed[kRowBytes * row + column] = bytes[row];
    return;
  }
  // The image ends inside or before this plane.
  for (int n = 0; n < kPlaneBytes; ++n)
    plane.SetOrderByte(n, ByteAt(image, start + static_cast<std::size_t>(n)));
}

}  // namespace

std::optional<std::size_t> FindBackupStart(const LineBuffer& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == kBackupStartLine) return i;
  return std::nullopt;
}

BackupData DecodeBackupData(const LineBuffer& lines, std::size_t start_line) {
  BackupData data;
  if (lines.empty() || start_line >= lines.size() - 1) return data;
  const std::size_t last = lines.size() - 1;  // never decoded

  std::size_t total = 0;
  for (std::size_t i = start_line + 1; i < last; ++i) total += lines[i].size() / 2;
  data.image.resize(total);

  const PairTable& hex = HexPairs();
  std::uint8_t* out = data.image.data();
  for (std::size_t i = start_line + 1; i < last; ++i) {
    const std::string_view line = lines[i];
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t pairs = line.size() / 2;
    for (std::size_t j = 0; j < pairs; ++j, p += 2) {
      const unsigned value = hex[p[0] | p[1] << 8];
      if (value & kNotHex) {
        data.bad_pair = line.substr(2 * j, 2);
        data.image.resize(static_cast<std::size_t>(out - data.image.data()));
        return data;
      }
      *out++ = static_cast<std::uint8_t>(value);
    }
  }
  return data;
}

std::size_t PicturePosition(std::span<const std::uint8_t> image, int k) {
  const std::size_t entry = kPictureTableEntry1 + 2 * static_cast<std::size_t>(k - 1);
  return std::size_t{ByteAt(image, entry)} << 8 | ByteAt(image, entry + 1);
}

void DecodeBackupPicture(std::span<const std::uint8_t> image, std::size_t position,
                         CalcPicture& picture) {
  for (int c = 1; c <= 3; ++c) {
    const std::size_t offset = static_cast<std::size_t>(c - 1) * kPlaneBytes;
    // A plane that would start past the image's end is all white.
    const std::size_t start = (position <= image.size() && image.size() - position > offset)
                                  ? position + offset
                                  : image.size();
    FillPlane(image, start, picture.Plane(c));
  }
}

}  // namespace pixloom
