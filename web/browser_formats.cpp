#include "web/browser_formats.h"

#include "core/import/decode.h"
#include "core/import/decoder.h"

namespace pixloom {
namespace decoding {
namespace {

// Rows are never given: the outcome names the format.
Outcome Named(std::string_view format) {
  return std::string(web::kBrowserFormatMark) + std::string(format);
}

}  // namespace

Outcome DecodePng(Stream&, PictureRows&, const DecodeLimits&) { return Named("PNG"); }
Outcome DecodeJpeg(Stream&, PictureRows&, const DecodeLimits&) { return Named("JPEG"); }
Outcome DecodeGif(Stream&, PictureRows&, const DecodeLimits&) { return Named("GIF"); }
Outcome DecodeBmp(PictureInput&, std::span<const std::uint8_t>, PictureRows&,
                  const DecodeLimits&) {
  return Named("BMP");
}
Outcome DecodeWebp(PictureInput&, std::span<const std::uint8_t>, PictureRows&,
                   const DecodeLimits&) {
  return Named("WebP");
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

std::string BrowserFormatOf(std::span<const std::uint8_t> head) {
  MemoryPictureInput input(head);
  NoRows rows;
  return DecodePictureRows(input, rows);
}

}  // namespace web
}  // namespace pixloom
