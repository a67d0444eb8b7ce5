// Pictures for tests: random planes that overlap, and a picture file's text
// laid out as the program writes it: built by the program's writer, or
// written out on its own.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "core/model/picture.h"
#include "core/model/picture_text.h"
#include "tests/support/picture_cells.h"

namespace pixloom::testing {

// Each plane filled on its own, so that pixels overlap across planes.
inline CalcPicture RandomPlanes(unsigned seed) {
  std::mt19937 random(seed);
  CalcPicture picture;
  for (int c = 1; c <= 3; ++c)
    for (int n = 0; n < kPlaneBytes; ++n)
      picture.Plane(c).SetOrderByte(n, static_cast<std::uint8_t>(random()));
  return picture;
}

// The whole picture text of `picture`, built afresh.
inline std::string PictureText(const CalcPicture& picture, int picture_memory,
                               const PictureTrailer& trailer) {
  std::string text;
  BuildPictureText(text, picture, picture_memory, trailer);
  return text;
}

// Byte n (0..1023) of `plane` in the plane byte order, read from its
// pixels, the leftmost the highest bit.
inline std::uint8_t OrderByteOfPixels(const ColourPlane& plane, int n) {
  const int x = 8 * ByteColumnOfOrder(n), y = RowOfOrder(n);
  unsigned byte = 0;
  for (int i = 0; i < 8; ++i) byte = byte << 1 | (plane.Pixel(x + i, y) ? 1u : 0u);
  return static_cast<std::uint8_t>(byte);
}

// The text of a one-picture file for picture memory 1, written out from the
// layout rather than by the program's writer: the 19 header lines, four
// colour blocks of a plane's bytes in the plane byte order, 16 to a line (the
// fourth all zeros), "%end" and three trailer lines, each line ended by CR LF.
inline std::string PictureFileText(const CalcPicture& picture) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text =
      "%Header Record {info at end of document.}\r\nFormat:IMG\r\nCommunication SW:0\r\n"
      "Data Type:PC\r\nHeight:64\r\nWidth:128\r\nData Name:Picture1\r\nGroup Name:\r\n"
      "Start Position:DR\r\nDirection:U\r\nByte Direction:W\r\nBit Weight:F\r\nColors:4\r\n"
      "Sheets:1\r\nOption1:\r\nOption2:\r\nOption3:\r\nOption4:\r\n%Data Record\r\n";
  for (int c = 1; c <= 4; ++c) {
    text += "Sheet:1\r\nColor:";
    text += static_cast<char>('0' + c);
    text += "\r\n";
    for (int n = 0; n < kPlaneBytes; ++n) {
      const std::uint8_t byte = c == 4 ? 0 : OrderByteOfPixels(picture.Plane(c), n);
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
      if (n % 16 == 15) text += "\r\n";
    }
  }
  text +=
      "%end\r\nThis CatFile is created with Varnholt's 'Pixloom'. someone@example.invalid\r\n"
      "Time and date of conversion: 15.12.2026\r\nCreator: test.\r\n";
  return text;
}

}  // namespace pixloom::testing
