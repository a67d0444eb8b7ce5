// Decodes the pictures `pixloom-cli import` takes: PNG, JPEG, GIF (its first
// frame), BMP of any depth and WebP, each through Debian's maintained
// library for it.
//
// The format is told by the first bytes, whatever the file's name says:
// libpng (every bit depth and colour type, 16-bit, palettes, tRNS, Adam7),
// libjpeg-turbo (colour, greyscale, CMYK and YCCK, Adobe's inverted CMYK
// too), giflib (the first frame on its logical screen), stb_image for BMP
// (1, 4, 8, 16, 24 and 32 bits, bit fields, OS/2's first header in
// truecolour; a large uncompressed BMP is read here a row at a time) and
// SDL2 for run-length coded BMP (RLE8, RLE4), libwebp (lossy, lossless,
// alpha, and the first frame of an animation through libwebpdemux).
//
// A picture is refused, before any pixel is decoded, when it has none or
// when it has more pixels than can be decoded in reasonable time; one that
// would need more than the memory limit held whole (an interlaced PNG or GIF
// frame, a WebP picture and its file, a progressive JPEG's coefficients, a
// BMP that stb_image or SDL2 reads) is refused from its header too. The
// limit admits every such picture of 100 million pixels. Every other
// picture comes a row at a time and is never held whole. A damaged one is
// refused when its library notices: a file cut short anywhere before its last
// pixel (a JPEG before its end marker), a checksum, a code that cannot be. The
// libraries print nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/import/image.h"
#include "core/result.h"

namespace pixloom {

// The most pixels a picture may have: a few seconds of decoding and fitting.
inline constexpr std::uint64_t kDecodePixelLimit = 250'000'000;
// The most a decoder may hold whole: the file, a canvas, coefficients. A
// progressive JPEG of 100 million pixels holds 800 MB of them in CMYK with
// no colour halved, the most any picture of that size needs.
inline constexpr std::uint64_t kDecodeMemoryLimit = std::uint64_t{1} << 30;

struct DecodeLimits {
  std::uint64_t pixels = kDecodePixelLimit;
  std::uint64_t memory = kDecodeMemoryLimit;
};

// The bytes of a picture file, read where a decoder asks.
class PictureInput {
 public:
  virtual ~PictureInput() = default;
  // Reads up to `out.size()` bytes from `offset` on; fewer only at the end of
  // the file, or when it cannot be read further.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  // The whole file, when it is in memory already.
  virtual std::optional<std::span<const std::uint8_t>> InMemory() const { return std::nullopt; }
  // The file's size if it says one, else 0: room to make for reading it whole.
  virtual std::uint64_t SizeHint() const { return 0; }
};

// Why a picture was not decoded, one sentence without the file's name. The
// texts, one a value, are in decode.cpp; each "{}" in a text is filled with
// the error's words in order.
enum class DecodeFailure {
  kEmpty,             // "The file is empty."
  kNotAPicture,       // no format the first bytes tell
  kNoMemory,          // the memory to decode could not be had
  kNoPixels,          // words: the size, "0 x 5"
  kTooLarge,          // words: the size and the limit ("250 million pixels", "1 GB")
  kDamaged,           // words: the format and the library's reason
  kUnsupported,       // words: the format and what it uses
  kBmpHeader,         // words: the header's size in bytes
  kBmpCompressed,     // a compression other than run-length coding or bit fields
  kBmpDepth,          // words: the bits a pixel
  kBmpOs2Colours,     // an OS/2 BMP with a colour table
  kBmpNoSdl,          // a run-length coded BMP without SDL2
  kBmpFileTooLarge,   // more than 2 GB
  kWebpFileTooLarge,  // words: the memory limit, "1 GB"
  kCount,             // the number of failures, not one of them
};

struct DecodeError {
  DecodeFailure failure = DecodeFailure::kNotAPicture;
  std::vector<std::string> words;  // what fills the text's "{}"s, in order

  // "Damaged PNG picture: IDAT: CRC error." and the like.
  std::string Message() const;
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// A file in memory.
class MemoryPictureInput : public PictureInput {
 public:
  explicit MemoryPictureInput(std::span<const std::uint8_t> file) : file_(file) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;
  std::optional<std::span<const std::uint8_t>> InMemory() const override { return file_; }

 private:
  std::span<const std::uint8_t> file_;
};

// Where decoded rows go: the size once, then every row top first, 8-bit sRGB
// red, green, blue, any alpha already composited on white.
class PictureRows {
 public:
  virtual ~PictureRows() = default;
  virtual void Begin(int width, int height) = 0;
  // How many times smaller (1, 2, 4 or 8) a picture of this size may be
  // given, where its decoder can shrink it cheaply (a JPEG); Begin then
  // gets the smaller size, each side rounded up.
  virtual int Shrink(int /*width*/, int /*height*/) const { return 1; }
  virtual void Row(const std::uint8_t* rgb) = 0;
};

// Decodes `input` into `rows`: done when every row was given, else the
// reason; never throws.
Result<void, DecodeError> DecodePictureRows(PictureInput& input, PictureRows& rows,
                                            const DecodeLimits& limits = {});

// The whole picture at once. Errors read like "Damaged PNG picture: IDAT:
// CRC error." or "The picture is 30000 x 20000 pixels: more than 250 million
// pixels to decode."; never throws.
Result<RgbImage, DecodeError> DecodePicture(std::span<const std::uint8_t> file,
                                            const DecodeLimits& limits = {});

}  // namespace pixloom
