#include "core/import/import_run.h"

#include "core/bitmap_input.h"
#include "core/import/decode.h"
#include "core/picture.h"

namespace pixloom {
namespace {

// The standard 16 colours of a Windows bitmap, blue, green, red.
constexpr std::uint8_t kStandardPalette[16][3] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128},  {128, 0, 0}, {128, 0, 128},
    {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255},    {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};

void PutLE(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

ImportOutcome ImportPicture(std::span<const std::uint8_t> file, const ImportOptions& options) {
  ImportOutcome outcome;
  DecodeOutcome decoded = DecodePicture(file);
  if (!decoded.image) {
    outcome.error = std::move(decoded.error);
    return outcome;
  }
  const LinearImage fitted = FitPicture(*decoded.image, options.fit);
  outcome.colours = ReduceColours(fitted, options.dither, LookColours(options.look));
  return outcome;
}

ImportOutcome ImportPictureFile(const std::string& path, const ImportOptions& options,
                                FileSystem& files) {
  const ReadResult read = files.ReadFile(path, kImportFileLimit);
  if (read.status == ReadResult::Status::kOk) return ImportPicture(read.bytes, options);
  ImportOutcome outcome;
  outcome.error = read.status == ReadResult::Status::kTooBig
                      ? "The file is larger than 256 MB, too big for a picture."
                      : read.error.Message();
  return outcome;
}

std::vector<std::uint8_t> EncodeColourBitmap(std::span<const std::uint8_t> colours) {
  std::vector<std::uint8_t> out(kBitmapMinimumSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLE(out, 2, static_cast<std::uint32_t>(out.size()), 4);
  PutLE(out, 10, kBitmapPixelOffset, 4);
  PutLE(out, 14, 40, 4);
  PutLE(out, 18, kPictureWidth, 4);
  PutLE(out, 22, kPictureHeight, 4);
  PutLE(out, 26, 1, 2);  // planes
  PutLE(out, 28, 4, 2);  // bits a pixel
  PutLE(out, 34, static_cast<std::uint32_t>(kBitmapPixelBytes), 4);
  PutLE(out, 38, 3'780, 4);  // 96 dots an inch
  PutLE(out, 42, 3'780, 4);
  PutLE(out, 46, 16, 4);
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c)
      out[54 + 4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(c)] =
          kStandardPalette[i][c];
  // Rows bottom first, two pixels a byte, the left one in the high bits.
  for (int y = 0; y < kPictureHeight; ++y) {
    const std::size_t row =
        kBitmapPixelOffset + 64 * static_cast<std::size_t>(kPictureHeight - 1 - y);
    for (int x = 0; x < kPictureWidth; x += 2) {
      const std::size_t at = static_cast<std::size_t>(y * kPictureWidth + x);
      out[row + static_cast<std::size_t>(x / 2)] = static_cast<std::uint8_t>(
          kColourIndex[colours[at] & 3] << 4 | kColourIndex[colours[at + 1] & 3]);
    }
  }
  return out;
}

}  // namespace pixloom
