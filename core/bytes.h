// Reading outside bytes that may end early, and the little-endian fields and
// hexadecimal digits the file formats are made of.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pixloom {

// Byte `offset` of `bytes`, or 0 past its end.
constexpr std::uint8_t ByteAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return offset < bytes.size() ? bytes[offset] : std::uint8_t{0};
}

// The 32-bit little-endian signed integer at `offset`, assembled byte by
// byte; bytes past the end of `bytes` count as zero.
constexpr std::int32_t ReadInt32LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset >= bytes.size()) return 0;
  const std::size_t available = bytes.size() - offset;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && i < available; ++i)
    value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  return static_cast<std::int32_t>(value);  // two's complement, as C++20 defines it
}

// `value` as a little-endian field of two or four bytes at `at`.
constexpr void PutLE16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void PutLE32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A table over every pair of characters, the first in the low byte: what
// `value(first, second)` gives for them, worked out once.
using CharPairTable = std::array<std::uint16_t, 256 * 256>;
template <typename PairValue>
CharPairTable MakeCharPairTable(PairValue value) {
  CharPairTable pairs{};
  for (unsigned first = 0; first < 256; ++first)
    for (unsigned second = 0; second < 256; ++second)
      pairs[first | second << 8] = static_cast<std::uint16_t>(value(first, second));
  return pairs;
}

}  // namespace pixloom
