#include "core/model/backup.h"

#include <array>

#include "core/bytes.h"

namespace pixloom {
namespace {

constexpr unsigned kNotHex = 0x100;

// Two characters, the first in the low byte, to the byte they spell, or
// kNotHex when either is no hexadecimal digit (of either case).
const CharPairTable& HexPairs() {
  static const CharPairTable table = MakeCharPairTable([](unsigned first, unsigned second) {
    const int h = HexDigitValue(static_cast<int>(first)),
              l = HexDigitValue(static_cast<int>(second));
    return h < 0 || l < 0 ? kNotHex : static_cast<unsigned>(h * 16 + l);
  });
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

// Whole pairs of digits from `p` on, and the CR LF after a line's last pair,
// into `out`: the usual run of a data line. Stops at the first character
// that needs a closer look, and returns where that is.
const std::uint8_t* DecodePairs(const std::uint8_t* p, const std::uint8_t* const end,
                                std::uint8_t*& out) {
  const CharPairTable& hex = HexPairs();
  std::uint8_t* o = out;
  while (end - p >= 2) {
    const unsigned value = hex[p[0] | p[1] << 8];
    if ((value & kNotHex) == 0) {
      *o++ = static_cast<std::uint8_t>(value);
    } else if (p[0] != '\r' || p[1] != '\n') {
      break;
    }
    p += 2;
  }
  out = o;
  return p;
}

}  // namespace

Result<void, BadBackupPair> BackupDataDecoder::Feed(std::span<const std::uint8_t> text,
                                                    std::vector<std::uint8_t>& out) {
  if (stopped_) return Stopped();
  const CharPairTable& hex = HexPairs();
  const std::uint8_t* p = text.data();
  const std::uint8_t* const end = p + text.size();
  // Room for a byte every two characters, and one more for a pair that the
  // last text began.
  const std::size_t kept = out.size();
  out.resize(kept + text.size() / 2 + 1);
  std::uint8_t* o = out.data() + kept;
  const auto done = [&](bool going_on) -> Result<void, BadBackupPair> {
    out.resize(static_cast<std::size_t>(o - out.data()));
    if (!going_on) return Stopped();
    return {};
  };
  // One character of a line, taken on its own.
  const auto character = [&](unsigned c) {
    if (first_ < 0) {
      first_ = static_cast<int>(c);
      return true;
    }
    const unsigned value = hex[static_cast<unsigned>(first_) | c << 8];
    if (value & kNotHex) {
      bad_pair_[0] = static_cast<char>(first_);
      bad_pair_[1] = static_cast<char>(c);
      stopped_ = true;
      return false;
    }
    *o++ = static_cast<std::uint8_t>(value);
    first_ = -1;
    return true;
  };

  while (p != end) {
    if (cr_) {
      cr_ = false;
      if (*p == '\n') {  // the line's break: a character without a partner is dropped
        first_ = -1;
        ++p;
        continue;
      }
      if (!character('\r')) return done(false);  // the CR was a character of the line
    }
    // The usual case: whole pairs of digits, each line's CR LF right after them.
    if (first_ < 0) {
      p = DecodePairs(p, end, o);
      if (p == end) break;
    }
    if (*p == '\r') {
      cr_ = true;
      ++p;
      continue;
    }
    if (!character(*p++)) return done(false);
  }
  return done(true);
}

bool IsBackupText(std::span<const std::uint8_t> text) {
  BackupMarker marker;
  const auto on_line = [&marker](const ScannedLine& line) { return marker.Take(line); };
  LineScanner scanner;
  scanner.Feed(text, on_line);
  scanner.Finish(on_line);
  return marker.found();
}

std::size_t PicturePosition(std::span<const std::uint8_t> image, int k) {
  const std::size_t entry = kPictureTableEntry1 + 2 * static_cast<std::size_t>(k - 1);
  return ReadUintBE(image, entry, 2);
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
