// Which decoder a file goes to, and the whole picture from its rows; the
// decoders themselves are one file a library (decoder.h).
#include "core/import/decode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/error_text.h"
#include "core/import/decoder.h"

namespace pixloom {
namespace {

// One text a failure, in the order of DecodeFailure.
constexpr std::string_view kFailureTexts[] = {
    "The file is empty.",
    "Not a PNG, JPEG, GIF, BMP or WebP picture.",
    "Not enough memory to decode the picture.",
    "The picture has no pixels: it is {}.",
    "The picture is {} pixels: more than {} to decode.",
    "Damaged {} picture: {}.",
    "Unsupported {} picture: {}.",
    "BMP pictures with a header of {} bytes are not supported: save the picture as a Windows BMP, "
    "or as PNG.",
    "Compressed BMP pictures are not supported: save the picture as an uncompressed BMP, or as "
    "PNG.",
    "BMP pictures of {} bits a pixel are not supported.",
    "OS/2 BMP pictures with a colour table are not supported: save the picture as a Windows BMP, "
    "or as PNG.",
    "Run-length coded BMP pictures need SDL2 (libSDL2-2.0.so.0), which is not installed.",
    "The file is too large for a BMP picture: more than 2 GB.",
    "The file is larger than {}, too big for a WebP picture.",
};
// Message() uses the failure's value as an index into this table, so a text too few or too many
// stops the build. The count is all that is compared: a value added in the middle of the enum
// needs its text at the same place.
static_assert(std::size(kFailureTexts) == static_cast<std::size_t>(DecodeFailure::kCount),
              "one text for each failure");

// For failures whose text has no "{}": the words stay empty.
Result<void, DecodeError> Refused(DecodeFailure failure) { return Fail(DecodeError{failure, {}}); }

enum class Format { kPng, kJpeg, kGif, kBmp, kWebp };

// The format, from the first bytes alone; the file's name is not looked at.
std::optional<Format> FormatOf(std::span<const std::uint8_t> file) {
  // The size is compared first, so a file shorter than a signature simply does not match. Each
  // char is cast to a byte because a signed char holds \x89 as a negative number, which would
  // never equal the byte 0x89.
  auto starts = [file](std::size_t at, std::string_view magic) {
    return file.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
  };
  if (starts(0, "\x89PNG\r\n\x1a\n")) return Format::kPng;
  if (starts(0, "\xff\xd8\xff")) return Format::kJpeg;
  if (starts(0, "GIF87a") || starts(0, "GIF89a")) return Format::kGif;
  if (starts(0, "BM")) return Format::kBmp;
  // Bytes 4 to 7, between the two marks, hold a length that differs from file to file, so they are
  // not compared.
  if (starts(0, "RIFF") && starts(8, "WEBP")) return Format::kWebp;
  return std::nullopt;
}

// Collects the rows into one picture.
class ImageRows : public PictureRows {
 public:
  explicit ImageRows(RgbImage& image) : image_(image) {}
  // Must come before the first Row, which takes its length from the width set here. Reserving
  // three bytes a pixel at once spares the rows any regrowth; a bad_alloc from it that leaves the
  // decoder becomes kNoMemory in DecodePictureRows.
  void Begin(int width, int height) override {
    image_.width = width;
    image_.height = height;
    image_.pixels.clear();
    image_.pixels.reserve(std::size_t{3} * static_cast<std::size_t>(width) *
                          static_cast<std::size_t>(height));
  }
  // Copies the row, so a decoder may reuse one buffer for all its rows, as the BMP and GIF ones
  // do.
  void Row(const std::uint8_t* rgb) override {
    image_.pixels.insert(image_.pixels.end(), rgb,
                         rgb + std::size_t{3} * static_cast<std::size_t>(image_.width));
  }

 private:
  RgbImage& image_;
};

}  // namespace

std::string DecodeError::Message() const {
  return FillText(kFailureTexts[static_cast<std::size_t>(failure)], words);
}

std::size_t MemoryPictureInput::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  // Checked first, or the subtraction below would wrap round. With 100 bytes in the file, 16
  // wanted from offset 90 give 10.
  if (offset >= file_.size()) return 0;
  const std::size_t count = std::min(out.size(), file_.size() - static_cast<std::size_t>(offset));
  std::memcpy(out.data(), file_.data() + offset, count);
  return count;
}

// A failure can come after Begin and some rows, as with a GIF cut short, so a caller must discard
// what it was given unless this succeeds.
Result<void, DecodeError> DecodePictureRows(PictureInput& input, PictureRows& rows,
                                            const DecodeLimits& limits) {
  // The first bytes tell the format; a file that is no picture is refused
  // from them, unread. BMP and WebP headers are read from a few more.
  std::uint8_t head_bytes[512];
  // Sixteen bytes cover the longest signature, WebP's, which ends at byte 12.
  const std::size_t head_size = input.ReadAt(0, std::span(head_bytes, 16));
  if (head_size == 0) return Refused(DecodeFailure::kEmpty);
  std::span<const std::uint8_t> head(head_bytes, head_size);
  const std::optional<Format> format = FormatOf(head);
  if (!format) return Refused(DecodeFailure::kNotAPicture);
  // Fewer than 16 bytes mean the input has ended. Otherwise up to 496 more go right behind them,
  // so `head` stays one run from offset 0, as the BMP header checks index it.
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
    return Refused(DecodeFailure::kNoMemory);
  }
  // Each case above returns; this is for a value outside the enum's names.
  return Refused(DecodeFailure::kNotAPicture);
}

Result<RgbImage, DecodeError> DecodePicture(std::span<const std::uint8_t> file,
                                            const DecodeLimits& limits) {
  // Only views `file`, which must stay alive until decoding ends.
  MemoryPictureInput input(file);
  RgbImage image;
  ImageRows rows(image);
  Result<void, DecodeError> decoded = DecodePictureRows(input, rows, limits);
  if (!decoded) return Fail(std::move(decoded).error());
  return image;
}

}  // namespace pixloom
