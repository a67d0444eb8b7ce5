// What the fuzz targets share: the check that stops a run, the lines of a
// text found the slow way, and the text handed over in chunks as a run reads
// a file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace pixloom::fuzzing {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// The size of the chunks a run reads a file in.
inline constexpr std::size_t kRunChunk = std::size_t{64} << 10;

// A chunk size of 1 to 16 bytes taken from the input's first byte, so that
// the fuzzer chooses where the chunks split pairs, line breaks and lines.
inline std::size_t ChunkFromFirstByte(std::span<const std::uint8_t> input) {
  return input.empty() ? 1 : 1 + std::size_t{input[0]} % 16;
}

// Hands `text` to feed(bytes) in chunks of `chunk` bytes, the last one
// shorter, until feed returns false.
template <typename Feed>
void FeedInChunks(std::span<const std::uint8_t> text, std::size_t chunk, Feed&& feed) {
  for (std::size_t at = 0; at < text.size(); at += chunk)
    if (!feed(text.subspan(at, std::min(chunk, text.size() - at)))) return;
}

struct ReferenceLine {
  std::size_t begin = 0;  // the offset of its first character
  std::string text;       // without the CR LF that ends it
};

// The text cut at every CR LF, and nowhere else; what follows the last CR LF
// is a line only when it is not empty.
inline std::vector<ReferenceLine> ReferenceLines(std::span<const std::uint8_t> text) {
  std::vector<ReferenceLine> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') {
      lines.push_back({begin, std::string(text.begin() + static_cast<std::ptrdiff_t>(begin),
                                          text.begin() + static_cast<std::ptrdiff_t>(i))});
      begin = i + 2;
      ++i;
    }
  if (begin < text.size())
    lines.push_back(
        {begin, std::string(text.begin() + static_cast<std::ptrdiff_t>(begin), text.end())});
  return lines;
}

}  // namespace pixloom::fuzzing
