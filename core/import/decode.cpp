// Which decoder a file goes to, and the whole picture from its rows; the
// decoders themselves are one file a library (decoder.h).
#include "core/import/decode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/import/decoder.h"

namespace pixloom {
namespace {

enum class Format { kPng, kJpeg, kGif, kBmp, kWebp };

// The format, from the first bytes alone; the file's name is not looked at.
std::optional<Format> FormatOf(std::span<const std::uint8_t> file) {
  auto starts = [file](std::size_t at, std::string_view magic) {
    return file.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
  };
  if (starts(0, "\x89PNG\r\n\x1a\n")) return Format::kPng;
  if (starts(0, "\xff\xd8\xff")) return Format::kJpeg;
  if (starts(0, "GIF87a") || starts(0, "GIF89a")) return Format::kGif;
  if (starts(0, "BM")) return Format::kBmp;
  if (starts(0, "RIFF") && starts(8, "WEBP")) return Format::kWebp;
  return std::nullopt;
}

// Collects the rows into one picture.
class ImageRows : public PictureRows {
 public:
  explicit ImageRows(RgbImage& image) : image_(image) {}
  void Begin(int width, int height) override {
    image_.width = width;
    image_.height = height;
    image_.pixels.clear();
    image_.pixels.reserve(std::size_t{3} * static_cast<std::size_t>(width) *
                          static_cast<std::size_t>(height));
  }
  void Row(const std::uint8_t* rgb) override {
    image_.pixels.insert(image_.pixels.end(), rgb,
                         rgb + std::size_t{3} * static_cast<std::size_t>(image_.width));
  }

 private:
  RgbImage& image_;
};

}  // namespace

std::size_t MemoryPictureInput::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= file_.size()) return 0;
  const std::size_t count = std::min(out.size(), file_.size() - static_cast<std::size_t>(offset));
  std::memcpy(out.data(), file_.data() + offset, count);
  return count;
}

std::string DecodePictureRows(PictureInput& input, PictureRows& rows, const DecodeLimits& limits) {
  // The first bytes tell the format; a file that is no picture is refused
  // from them, unread. BMP and WebP headers are read from a few more.
  std::uint8_t head_bytes[512];
  const std::size_t head_size = input.ReadAt(0, std::span(head_bytes, 16));
  if (head_size == 0) return "The file is empty.";
  std::span<const std::uint8_t> head(head_bytes, head_size);
  const std::optional<Format> format = FormatOf(head);
  if (!format) return "Not a PNG, JPEG, GIF, BMP or WebP picture.";
  if (head_size == 16)
    head = std::span<const std::uint8_t>(head_bytes,
                                         16 + input.ReadAt(16, std::span(head_bytes).subspan(16)));
  try {
    decoding::Stream stream(input);
    switch (*format) {
      case Format::kPng:
        return decoding::DecodePng(stream, rows, limits);
      case Format::kJpeg:
        return decoding::DecodeJpeg(stream, rows, limits);
      case Format::kGif:
        return decoding::DecodeGif(stream, rows, limits);
      case Format::kBmp:
        return decoding::DecodeBmp(input, head, rows, limits);
      case Format::kWebp:
        return decoding::DecodeWebp(input, head, rows, limits);
    }
  } catch (const std::bad_alloc&) {
    return "Not enough memory to decode the picture.";
  }
  return "Not a PNG, JPEG, GIF, BMP or WebP picture.";
}

DecodeOutcome DecodePicture(std::span<const std::uint8_t> file, const DecodeLimits& limits) {
  MemoryPictureInput input(file);
  RgbImage image;
  ImageRows rows(image);
  std::string error = DecodePictureRows(input, rows, limits);
  if (!error.empty()) return {std::nullopt, std::move(error)};
  return {std::move(image), {}};
}

}  // namespace pixloom
