// Reading outside bytes that may end early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pixloom {

// Byte `offset` of `bytes`, or 0 past its end.
constexpr std::uint8_t ByteAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return offset < bytes.size() ? bytes[offset] : std::uint8_t{0};
}

}  // namespace pixloom
