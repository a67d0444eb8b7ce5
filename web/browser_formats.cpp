#include "web/browser_formats.h"

#include "core/bytes.h"
#include "core/import/decode.h"
#include "core/import/decoder.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace pixloom {
namespace web {
namespace {
JpegFrame last_jpeg;
// The format the last decoder named.
std::string_view named_format;
}  // namespace
JpegFrame LastJpegFrame() { return last_jpeg; }
}  // namespace web

namespace decoding {
namespace {

// Rows are never given: the decoder names the format, or refuses a picture
// too large to decode from the size its header gives, as import refuses it
// before decoding; the browser is then never asked to.
Outcome Named(std::string_view format, std::int64_t width, std::int64_t height,
              const DecodeLimits& limits) {
  if (width >= 0 && height >= 0)
    if (Outcome sized = CheckSize(width, height, limits); !sized) return sized;
  web::named_format = format;
  return {};
}

// The first bytes of a stream, as many as it has up to `count`.
std::vector<std::uint8_t> Head(Stream& stream, std::size_t count) {
  std::vector<std::uint8_t> head(count);
  head.resize(stream.Read(head));
  return head;
}

}  // namespace

Outcome DecodePng(Stream& stream, PictureRows&, const DecodeLimits& limits) {
  const std::vector<std::uint8_t> h = Head(stream, 24);
  if (h.size() < 24) return Named("PNG", -1, -1, limits);
  return Named("PNG", ReadUintBE(h, 16, 4), ReadUintBE(h, 20, 4), limits);
}

// The EXIF orientation in an APP1 segment's data ("Exif", a TIFF header,
// then its first directory), or 0 where it gives none.
int ExifOrientation(std::span<const std::uint8_t> app1) {
  constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (app1.size() < 14 || !std::equal(kExif, kExif + 6, app1.begin())) return 0;
  const std::span<const std::uint8_t> tiff = app1.subspan(6);
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 0;
  const auto at = [&](std::size_t offset, int bytes) -> std::uint32_t {
    return little ? ReadUintLE(tiff, offset, bytes) : ReadUintBE(tiff, offset, bytes);
  };
  const std::size_t directory = at(4, 4);
  if (directory > tiff.size() || tiff.size() - directory < 2) return 0;
  const std::size_t entries = at(directory, 2);
  for (std::size_t e = 0; e < entries; ++e) {
    const std::size_t entry = directory + 2 + 12 * e;
    if (entry > tiff.size() || tiff.size() - entry < 12) break;
    if (at(entry, 2) == 0x0112) return static_cast<int>(at(entry + 8, 2));
  }
  return 0;
}

Outcome DecodeJpeg(Stream& stream, PictureRows&, const DecodeLimits& limits) {
  // The frame header (SOF0 to SOF15 but DHT, JPG and DAC) gives the size;
  // the markers before it are skipped by their lengths, but for EXIF's
  // orientation.
  web::last_jpeg = {};
  int orientation = 0;
  std::uint8_t two[2];
  if (stream.Read(two) < 2) return Named("JPEG", -1, -1, limits);
  for (;;) {
    std::uint8_t marker[4];
    if (stream.Read(std::span(marker, 2)) < 2 || marker[0] != 0xFF) break;
    if (marker[1] == 0xFF) continue;
    if (stream.Read(std::span(marker + 2, 2)) < 2) break;
    const std::size_t length = ReadUintBE(std::span(marker), 2, 2);
    const std::uint8_t m = marker[1];
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      std::uint8_t frame[5];
      if (stream.Read(frame) < 5) break;
      const auto width = ReadUintBE(std::span(frame), 3, 2),
                 height = ReadUintBE(std::span(frame), 1, 2);
      web::last_jpeg = {static_cast<int>(width), static_cast<int>(height),
                        orientation >= 5 && orientation <= 8};
      return Named("JPEG", width, height, limits);
    }
    if (length < 2) break;
    std::vector<std::uint8_t> skipped(length - 2);
    if (stream.Read(skipped) < skipped.size()) break;
    if (m == 0xE1 && orientation == 0) orientation = ExifOrientation(skipped);
  }
  return Named("JPEG", -1, -1, limits);
}

Outcome DecodeGif(Stream& stream, PictureRows&, const DecodeLimits& limits) {
  const std::vector<std::uint8_t> h = Head(stream, 10);
  if (h.size() < 10) return Named("GIF", -1, -1, limits);
  return Named("GIF", ReadUintLE(h, 6, 2), ReadUintLE(h, 8, 2), limits);
}

Outcome DecodeBmp(PictureInput&, std::span<const std::uint8_t> head, PictureRows&,
                  const DecodeLimits& limits) {
  if (head.size() < 26) return Named("BMP", -1, -1, limits);
  if (ReadUintLE(head, 14, 4) == 12)
    return Named("BMP", ReadUintLE(head, 18, 2), ReadUintLE(head, 20, 2), limits);
  const auto height = static_cast<std::int32_t>(ReadUintLE(head, 22, 4));
  return Named("BMP", static_cast<std::int32_t>(ReadUintLE(head, 18, 4)),
               height < 0 ? -std::int64_t{height} : height, limits);
}

Outcome DecodeWebp(PictureInput&, std::span<const std::uint8_t> head, PictureRows&,
                   const DecodeLimits& limits) {
  auto is = [&head](std::string_view chunk) {
    return head.size() >= 16 && std::equal(chunk.begin(), chunk.end(), head.begin() + 12);
  };
  if (is("VP8X") && head.size() >= 30)
    return Named("WebP", 1 + ReadUintLE(head, 24, 3), 1 + ReadUintLE(head, 27, 3), limits);
  if (is("VP8 ") && head.size() >= 30)
    return Named("WebP", ReadUintLE(head, 26, 2) & 0x3FFF, ReadUintLE(head, 28, 2) & 0x3FFF,
                 limits);
  if (is("VP8L") && head.size() >= 25) {
    const std::uint32_t bits = ReadUintLE(head, 21, 4);
    return Named("WebP", 1 + (bits & 0x3FFF), 1 + (bits >> 14 & 0x3FFF), limits);
  }
  return Named("WebP", -1, -1, limits);
}

}  // namespace decoding

namespace web {
namespace {

class NoRows : public PictureRows {
 public:
  void Begin(int, int) override {}
  void Row(const std::uint8_t*) override {}
};

}  // namespace

Result<std::string, DecodeError> BrowserFormatOf(std::span<const std::uint8_t> head) {
  MemoryPictureInput input(head);
  NoRows rows;
  named_format = {};
  Result<void, DecodeError> decoded = DecodePictureRows(input, rows);
  if (!decoded) return Fail(std::move(decoded).error());
  return std::string(named_format);
}

}  // namespace web
}  // namespace pixloom
