// What the picture decoders share, one file a library (decode_png.cpp,
// decode_jpeg.cpp, decode_gif.cpp, decode_bmp.cpp, decode_webp.cpp), behind
// decode.h: the input as a stream, the limits' refusals and the reasons'
// wording, and compositing on white. decode.cpp tells the format and hands
// the file to its decoder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/import/decode.h"

namespace pixloom::decoding {

// Done when the rows were all given, else the reason.
using Outcome = Result<void, DecodeError>;

// A failure with the words its text takes.
inline Failure<DecodeError> Refusal(DecodeFailure failure, std::vector<std::string> words = {}) {
  return Fail(DecodeError{failure, std::move(words)});
}

// A library's reason, made the end of one of our sentences: no full stop or
// line end of its own, and its first letter small unless it begins a word in
// capitals ("IDAT: CRC error" stays as it is).
std::string Reason(std::string_view text);

// "Damaged FORMAT picture: REASON.", the reason as Reason makes it.
Failure<DecodeError> Damaged(std::string_view format, std::string_view reason);
// "Unsupported FORMAT picture: REASON.", the reason as Reason makes it.
Failure<DecodeError> Unsupported(std::string_view format, std::string_view reason);

// An amount of memory in words: "1 GB", "48 MB", "300 bytes" (rounded down).
std::string Amount(std::uint64_t bytes);

// Refused for the memory it would need held whole.
Failure<DecodeError> TooLarge(std::int64_t width, std::int64_t height, std::uint64_t limit);

// Fails when a picture of this size is not decoded: it has no pixels, or more
// than the limit allows.
Outcome CheckSize(std::int64_t width, std::int64_t height, const DecodeLimits& limits);

// True when `bytes` held whole fit the memory limit.
inline bool Holds(std::uint64_t bytes, const DecodeLimits& limits) {
  return bytes <= limits.memory;
}

// One colour over white, in sRGB values, rounded.
constexpr std::uint8_t OnWhite(unsigned colour, unsigned alpha) {
  return static_cast<std::uint8_t>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

// A row of RGBA pixels to RGB on white.
inline void RowOnWhite(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const unsigned alpha = rgba[4 * i + 3];
    for (std::size_t c = 0; c < 3; ++c) rgb[3 * i + c] = OnWhite(rgba[4 * i + c], alpha);
  }
}

// The bytes of the input in order, through a small buffer (or straight from
// memory).
class Stream {
 public:
  explicit Stream(PictureInput& input) : input_(input), memory_(input.InMemory()) {}

  // The next bytes, at most `most`; empty at the end.
  std::span<const std::uint8_t> Next(std::size_t most = kBuffer) {
    if (memory_) {
      const std::size_t at =
          static_cast<std::size_t>(std::min<std::uint64_t>(at_, memory_->size()));
      const std::size_t count = std::min(most, memory_->size() - at);
      at_ += count;
      return memory_->subspan(at, count);
    }
    if (buffer_.empty()) buffer_.resize(kBuffer);
    const std::size_t count = input_.ReadAt(at_, std::span(buffer_).first(std::min(most, kBuffer)));
    at_ += count;
    return std::span<const std::uint8_t>(buffer_).first(count);
  }

  // Reads `out.size()` bytes; fewer only at the end.
  std::size_t Read(std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
      const auto chunk = Next(out.size() - got);
      if (chunk.empty()) break;
      std::memcpy(out.data() + got, chunk.data(), chunk.size());
      got += chunk.size();
    }
    return got;
  }

 private:
  static constexpr std::size_t kBuffer = std::size_t{64} << 10;
  PictureInput& input_;
  std::optional<std::span<const std::uint8_t>> memory_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t at_ = 0;
};

// The whole file in memory, read if it is not, unless it is larger than
// `most` bytes: then nullopt.
struct WholeFile {
  std::vector<std::uint8_t> held;
  std::span<const std::uint8_t> bytes;
};
std::optional<WholeFile> ReadWhole(PictureInput& input, std::uint64_t most);

// The decoders. PNG, JPEG and GIF read the input in order; BMP and WebP
// also take its first bytes (up to 512), read already.
Outcome DecodePng(Stream& stream, PictureRows& rows, const DecodeLimits& limits);
Outcome DecodeJpeg(Stream& stream, PictureRows& rows, const DecodeLimits& limits);
Outcome DecodeGif(Stream& stream, PictureRows& rows, const DecodeLimits& limits);
Outcome DecodeBmp(PictureInput& input, std::span<const std::uint8_t> head, PictureRows& out,
                  const DecodeLimits& limits);
Outcome DecodeWebp(PictureInput& input, std::span<const std::uint8_t> head, PictureRows& out,
                   const DecodeLimits& limits);

}  // namespace pixloom::decoding
