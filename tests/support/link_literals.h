// The link's packets as literal bytes, field by field from its tables: what
// the tests hold the stand-in's and the program's packets to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixloom::testing {

// Picture1's header, checksum 0x4B.
inline constexpr std::array<std::uint8_t, 50> kPicture1Header = {
    ':',  'I',  'M',  'G',  0x00, 'P',  'C',  0x00, 0x40, 0x00, 0x80, 'P',  'i',
    'c',  't',  'u',  'r',  'e',  '1',  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 'D',  'R',  'U',  'W',  'F',  0x00, 0x04, 0x00, 0x01, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x4B};

// The end header: ':', "END", then 0xFF up to its checksum, 0x56.
inline constexpr std::array<std::uint8_t, 50> kEndHeader = [] {
  std::array<std::uint8_t, 50> header{};
  header.fill(0xFF);
  header[0] = ':';
  header[1] = 'E';
  header[2] = 'N';
  header[3] = 'D';
  header[49] = 0x56;
  return header;
}();

// A picture plane's 1,024 bytes that differ from every other seed's.
inline std::vector<std::uint8_t> TestPlane(std::uint8_t seed) {
  std::vector<std::uint8_t> plane(1024);
  for (std::size_t at = 0; at < plane.size(); ++at) {
    plane[at] = static_cast<std::uint8_t>(at * 7 + seed);
  }
  return plane;
}

}  // namespace pixloom::testing
