#include "core/model/cat_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/bytes.h"
#include "core/model/picture_text.h"

namespace pixloom {
namespace {

// What a character of a plane window stands for: 0 to 15 for the digits that
// set cells ("1" to "9", "A" to "F"), 0 for every other character, and
// kLineBreak for CR and LF, which are dropped.
constexpr unsigned kLineBreak = 0x100;
constexpr unsigned kNoDigit = 0x200;

constexpr std::array<std::uint16_t, 256> kWindowValues = [] {
  std::array<std::uint16_t, 256> values{};
  for (int c = '1'; c <= '9'; ++c)
    values[static_cast<unsigned>(c)] = static_cast<std::uint16_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c)
    values[static_cast<unsigned>(c)] = static_cast<std::uint16_t>(c - 'A' + 10);
  values['\r'] = kLineBreak;
  values['\n'] = kLineBreak;
  return values;
}();

// Two characters, the first in the low byte, to the byte they spell as a
// high and a low digit; kLineBreak set when either is CR or LF.
const CharPairTable& PairValues() {
  static const CharPairTable table = MakeCharPairTable([](unsigned first, unsigned second) {
    const unsigned h = kWindowValues[first], l = kWindowValues[second];
    return ((h | l) & kLineBreak) | ((h & 15u) << 4) | (l & 15u);
  });
  return table;
}

}  // namespace

std::size_t FindPicture(std::span<const std::uint8_t> file, std::size_t from) {
  // memchr looks for the mark's colon, which no data line holds (a "C" is a
  // common digit); each colon found is checked for the whole mark around it.
  constexpr std::size_t kAnchor = 5;
  static_assert(kPictureMark[kAnchor] == ':');
  const std::size_t size = file.size(), length = kPictureMark.size();
  std::size_t at = std::max<std::size_t>(from, 1);
  while (at < size && size - at >= length) {
    const void* colon = std::memchr(file.data() + at + kAnchor, ':', size - at - length + 1);
    if (colon == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(colon) - file.data()) - kAnchor;
    if (std::memcmp(file.data() + at, kPictureMark.data(), length) == 0) return at;
    ++at;
  }
  return std::string_view::npos;
}

void DecodePlaneWindow(std::span<const std::uint8_t> file, std::size_t start, ColourPlane& plane) {
  auto& packed = plane.bytes();
  packed.fill(0);  // bytes the window lacks stay white
  if (start >= file.size()) return;
  const std::uint8_t* p = file.data() + start;
  const std::uint8_t* const end = p + std::min(kPlaneWindowSize, file.size() - start);

  const CharPairTable& pairs = PairValues();
  std::size_t n = 0;         // plane bytes done, in the byte order
  unsigned high = kNoDigit;  // a byte's first digit, while it waits for the second
  auto put = [&](unsigned byte) {
    packed[static_cast<std::size_t>(ColourPlane::PackedIndexOfOrder(static_cast<int>(n)))] =
        static_cast<std::uint8_t>(byte);
    ++n;
  };
  while (n < kPlaneBytes) {
    while (p != end && kWindowValues[*p] == kLineBreak) ++p;
    if (p == end) break;
    // The usual case: a data line's 32 digits give 16 bytes of one byte
    // column, 16 packed bytes apart.
    if (high == kNoDigit && end - p >= 32 && n % 64 <= 48) {
      std::uint8_t* const out =
          &packed[static_cast<std::size_t>(ColourPlane::PackedIndexOfOrder(static_cast<int>(n)))];
      unsigned seen = 0;
      for (std::size_t j = 0; j < 16; ++j) {
        const unsigned v = pairs[p[2 * j] | p[2 * j + 1] << 8];
        seen |= v;
        out[kRowBytes * j] = static_cast<std::uint8_t>(v);
      }
      if ((seen & kLineBreak) == 0) {
        n += 16;
        p += 32;
        continue;
      }
      // A shorter line: undo, and take it a character at a time.
      for (std::size_t j = 0; j < 16; ++j) out[kRowBytes * j] = 0;
    }
    // One character at a time, to the end of the line.
    do {
      const unsigned v = kWindowValues[*p++];
      if (v == kLineBreak) break;
      if (high == kNoDigit) {
        high = v;
      } else {
        put(high << 4 | v);
        high = kNoDigit;
      }
    } while (p != end && n < kPlaneBytes);
  }
  // A window that ends on a byte's first digit: its second is missing.
  if (high != kNoDigit && n < kPlaneBytes) put(high << 4);
}

void DecodePicture(std::span<const std::uint8_t> file, std::size_t c, CalcPicture& picture) {
  for (int plane = 1; plane <= 3; ++plane) {
    const std::size_t offset = kPlaneWindowOffsets[plane - 1];
    // A window that would start past the file's end holds nothing.
    const std::size_t start =
        (c < file.size() && file.size() - c > offset) ? c + offset : file.size();
    DecodePlaneWindow(file, start, picture.Plane(plane));
  }
}

std::optional<std::string> DataNameBefore(std::span<const std::uint8_t> file, std::size_t from,
                                          std::size_t to) {
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  std::size_t at = to;
  while (at > from) {
    const std::size_t found = text.rfind(kDataNamePrefix, at - 1);
    if (found == std::string_view::npos || found < from) break;
    if (found == 0 || text[found - 1] == '\n') {
      const std::size_t value = found + kDataNamePrefix.size();
      std::size_t end = text.find_first_of("\r\n", value);
      if (end == std::string_view::npos) end = text.size();
      return std::string(text.substr(value, end - value));
    }
    at = found;
  }
  return std::nullopt;
}

}  // namespace pixloom
