/*
 * Turns what goes wrong in a decoder into a refusal with its words, and loads a whole file for a
 * decoder that cannot read in order. Library text passes through Reason before it becomes a
 * refusal's second word. CheckSize refuses on the pixel count, while TooLarge words a refusal its
 * caller has already decided on from memory.
 */
#include "core/import/decoder.h"

#include <algorithm>
#include <string>

namespace pixloom::decoding {
namespace {

std::string Dimensions(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Refused for the time its pixels would take.
Failure<DecodeError> TooMany(std::int64_t width, std::int64_t height, std::uint64_t limit) {
  // Only whole millions are shortened: 40,000,000 gives "40 million pixels", 1,500,000 gives
  // "1500000 pixels".
  std::string amount = limit >= 1'000'000 && limit % 1'000'000 == 0
                           ? std::to_string(limit / 1'000'000) + " million pixels"
                           : std::to_string(limit) + " pixels";
  return Refusal(DecodeFailure::kTooLarge, {Dimensions(width, height), std::move(amount)});
}

}  // namespace

std::string Reason(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && (space(text.back()) || text.back() == '.')) text.remove_suffix(1);
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  // Text of nothing but spaces and full stops ends up here too.
  if (text.empty()) return "no reason given";
  std::string reason(text);
  if (reason.size() >= 2 && reason[0] >= 'A' && reason[0] <= 'Z' && reason[1] >= 'a' &&
      reason[1] <= 'z')
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return reason;
}

Failure<DecodeError> Damaged(std::string_view format, std::string_view reason) {
  return Refusal(DecodeFailure::kDamaged, {std::string(format), Reason(reason)});
}

Failure<DecodeError> Unsupported(std::string_view format, std::string_view reason) {
  return Refusal(DecodeFailure::kUnsupported, {std::string(format), Reason(reason)});
}

std::string Amount(std::uint64_t bytes) {
  // Only whole gigabytes are given in GB, so 1.5 GB reads "1536 MB" and is not rounded down to 1.
  if (bytes >= (std::uint64_t{1} << 30) && bytes % (std::uint64_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GB";
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MB"
                             : std::to_string(bytes) + " bytes";
}

Failure<DecodeError> TooLarge(std::int64_t width, std::int64_t height, std::uint64_t limit) {
  return Refusal(DecodeFailure::kTooLarge, {Dimensions(width, height), Amount(limit)});
}

Outcome CheckSize(std::int64_t width, std::int64_t height, const DecodeLimits& limits) {
  // Must come first: a negative side cast to unsigned below would become huge.
  if (width <= 0 || height <= 0)
    return Refusal(DecodeFailure::kNoPixels, {Dimensions(width, height)});
  // Sizes here are below 2^32: no overflow.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limits.pixels)
    return TooMany(width, height, limits.pixels);
  return {};
}

std::optional<WholeFile> ReadWhole(PictureInput& input, std::uint64_t most) {
  WholeFile whole;
  if (const auto memory = input.InMemory()) {
    if (memory->size() > most) return std::nullopt;
    // A view of the input's own memory, with `held` left empty, so that memory must outlive the
    // result.
    whole.bytes = *memory;
    return whole;
  }
  Stream stream(input);
  for (;;) {
    const auto chunk = stream.Next();
    if (chunk.empty()) break;
    // Tested before the chunk is added, so exactly `most` bytes still pass, and the capped reserve
    // below always has room for the chunk.
    if (whole.held.size() + chunk.size() > most) return std::nullopt;
    // Room for the size the file says it has, else a quarter more at a
    // time: never far past the limit.
    if (whole.held.capacity() < whole.held.size() + chunk.size())
      whole.held.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
          most,
          std::max({whole.held.size() + whole.held.size() / 4, whole.held.size() + chunk.size(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(input.SizeHint(), most))}))));
    whole.held.insert(whole.held.end(), chunk.begin(), chunk.end());
  }
  // Set only after the last insert, since growth moves the storage. Moving the result keeps this
  // view good; a copy's view would still point into the original's `held`.
  whole.bytes = whole.held;
  return whole;
}

}  // namespace pixloom::decoding
