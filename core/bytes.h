// Reading outside bytes that may end early, and the little- and big-endian
// fields and hexadecimal digits the file formats are made of.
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

// The unsigned number of `count` bytes (1 to 4) at `offset`, least
// significant first (LE) or most significant first (BE), assembled byte by
// byte; bytes past the end of `bytes` count as zero.
constexpr std::uint32_t ReadUintLE(std::span<const std::uint8_t> bytes, std::size_t offset,
                                   int count) {
  const std::size_t available = offset < bytes.size() ? bytes.size() - offset : 0;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count) && i < available; ++i)
    value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  return value;
}
constexpr std::uint32_t ReadUintBE(std::span<const std::uint8_t> bytes, std::size_t offset,
                                   int count) {
  const std::size_t available = offset < bytes.size() ? bytes.size() - offset : 0;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
    value = value << 8 | (i < available ? bytes[offset + i] : 0u);
  return value;
}

// The 32-bit little-endian signed integer at `offset`; bytes past the end
// of `bytes` count as zero.
constexpr std::int32_t ReadInt32LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // two's complement, as C++20 defines it
  return static_cast<std::int32_t>(ReadUintLE(bytes, offset, 4));
}

// `value` as a little-endian field of two or four bytes at `at`.
constexpr void PutLE16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void PutLE32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// `value` as a big-endian field of two or four bytes at `at`.
constexpr void PutBE16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}
constexpr void PutBE32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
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
