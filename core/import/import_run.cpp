#include "core/import/import_run.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/error_text.h"
#include "core/import/decode.h"
#include "core/model/bitmap_input.h"
#include "core/model/bmp_writer.h"
#include "core/model/picture.h"

namespace pixloom {
namespace {

// The standard 16 colours of a Windows bitmap, blue, green, red.
constexpr std::uint8_t kStandardPalette[16][3] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128},  {128, 0, 0}, {128, 0, 128},
    {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255},    {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};

// A file read where the decoder asks, through the file system. Its first
// bytes are kept, so that a stream (a pipe) can be read again from the start
// once its format is known; past them it is read in order.
class FilePictureInput : public PictureInput {
 public:
  explicit FilePictureInput(InputFile& file) : file_(file) {}

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t got = 0;
    while (got < out.size() && !error_ && !too_big_) {
      const std::uint64_t at = offset + got;
      const std::span<std::uint8_t> rest = out.subspan(got);
      if (at < head_.size()) {
        const std::size_t count =
            std::min(rest.size(), head_.size() - static_cast<std::size_t>(at));
        std::memcpy(rest.data(), head_.data() + at, count);
        got += count;
        continue;
      }
      std::size_t count = 0;
      if (at == head_.size() && head_.size() < kHead) {
        std::uint8_t buffer[kHead];
        count = Read(at, std::span(buffer, kHead - head_.size()));
        head_.insert(head_.end(), buffer, buffer + count);
        count = std::min(count, rest.size());
        std::memcpy(rest.data(), head_.data() + at, count);
      } else {
        count = Read(at, rest);
      }
      if (count == 0) break;
      got += count;
    }
    return got;
  }

  std::uint64_t SizeHint() const override { return file_.Size(); }

  const std::optional<FileError>& error() const { return error_; }
  bool too_big() const { return too_big_; }

 private:
  static constexpr std::size_t kHead = 4096;

  std::size_t Read(std::uint64_t at, std::span<std::uint8_t> out) {
    const Result<std::size_t, FileError> chunk = file_.ReadAt(at, out);
    if (!chunk) {
      error_ = chunk.error();
      return 0;
    }
    // A stream that goes on past any picture's size (/dev/zero) is too big.
    if (at + *chunk > kImportFileLimit) {
      too_big_ = true;
      return 0;
    }
    return *chunk;
  }

  InputFile& file_;
  std::vector<std::uint8_t> head_;
  std::optional<FileError> error_;
  bool too_big_ = false;
};

// One text a kind, in the order of ImportError::Kind; "{}" is the file
// error's message or the decoder's.
constexpr std::string_view kKindTexts[] = {
    "{}",
    "The file is larger than 256 MB, too big for a picture.",
    "{}",
};
static_assert(std::size(kKindTexts) == static_cast<std::size_t>(ImportError::Kind::kCount),
              "one text for each kind");

ImportOutcome Imported(PictureInput& input, const ImportOptions& options) {
  PictureFitter fitter(options.fit);
  Result<void, DecodeError> decoded = DecodePictureRows(input, fitter);
  if (!decoded)
    return Fail(ImportError{ImportError::Kind::kUndecoded, {}, std::move(decoded).error()});
  const LinearImage fitted = fitter.Finish();
  return ReduceColours(fitted, options.dither, LookColours(options.look));
}

ImportError FileFailure(FileError error) {
  return ImportError{ImportError::Kind::kFile, std::move(error), {}};
}

}  // namespace

std::string ImportError::Message() const {
  const std::string words[] = {kind == Kind::kFile ? file.Message() : decoded.Message()};
  return FillText(kKindTexts[static_cast<std::size_t>(kind)], words);
}

ImportOutcome ImportPicture(std::span<const std::uint8_t> file, const ImportOptions& options) {
  MemoryPictureInput input(file);
  return Imported(input, options);
}

// The file is never read whole: the decoder reads the first bytes to tell
// the format, and then what it needs a row at a time.
ImportOutcome ImportPictureFile(const std::string& path, const ImportOptions& options,
                                FileSystem& files) {
  Result<std::unique_ptr<InputFile>, FileError> file = files.OpenInput(path);
  if (!file) return Fail(FileFailure(std::move(file).error()));
  const ImportError too_big{ImportError::Kind::kTooBig, {}, {}};
  if ((*file)->Size() > kImportFileLimit) return Fail(too_big);
  FilePictureInput input(**file);
  ImportOutcome outcome = Imported(input, options);
  if (input.error()) return Fail(FileFailure(*input.error()));
  if (input.too_big()) return Fail(too_big);
  return outcome;
}

std::vector<std::uint8_t> EncodeColourBitmap(std::span<const std::uint8_t> colours) {
  std::vector<std::uint8_t> out(kBitmapMinimumSize, 0);
  PutBitmapHeaders(out.data(), {.bits_per_pixel = 4,
                                .pixel_offset = kBitmapPixelOffset,
                                .pixel_bytes = kBitmapPixelBytes,
                                .resolution = 3'780,  // 96 dots an inch
                                .colours_used = 16});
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
