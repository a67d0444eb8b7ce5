// Any bytes as a ".cat" picture file: the line buffer, the scan, the decoding
// of every picture found, the drawing and the bitmap. The fast decoder, the
// drawing and the encoder must agree with plain reference versions of
// themselves, pixel by pixel and byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bmp_writer.h"
#include "core/cat_reader.h"
#include "core/picture_run.h"

namespace {

using namespace pixloom;

void Check(bool ok) {
  if (!ok) std::abort();
}

// A plane the slow way: the window's characters without CR and LF, the
// first 2,048 of them as digits, each setting four cells of one plane byte.
void ReferencePlane(std::span<const std::uint8_t> file, std::size_t start, ColourPlane& plane) {
  std::string digits;
  for (std::size_t i = start; i < file.size() && i - start < kPlaneWindowSize; ++i)
    if (file[i] != '\r' && file[i] != '\n') digits += static_cast<char>(file[i]);
  plane.Clear();
  for (std::size_t d = 0; d < digits.size() && d < kPlaneDigits; ++d) {
    const char c = digits[d];
    int value = 0;
    if (c >= '1' && c <= '9') value = c - '0';
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    const int n = static_cast<int>(d / 2);
    const int b = ByteColumnOfOrder(n), y = RowOfOrder(n);
    for (int bit = 0; bit < 4; ++bit)
      if ((value >> (3 - bit)) & 1)
        plane.SetPixel(8 * b + 4 * static_cast<int>(d % 2) + bit, y, true);
  }
}

// The next "Color:1" the slow way: every position from `from`, never 0.
std::size_t ReferenceFind(std::span<const std::uint8_t> file, std::size_t from) {
  for (std::size_t at = from == 0 ? 1 : from; at + kPictureMark.size() <= file.size(); ++at)
    if (std::memcmp(file.data() + at, kPictureMark.data(), kPictureMark.size()) == 0) return at;
  return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);

  const std::vector<std::string> lines = SplitLines(file).ToStrings();
  std::size_t characters = 0;
  for (const auto& line : lines) {
    Check(line.find_first_of("\r\n") == std::string::npos);
    characters += line.size();
  }
  Check(characters + lines.size() <= size + 1);
  (void)IsBackup(lines);

  PicturePageState page;
  CalcPicture picture, reference;
  std::vector<std::uint8_t> bitmap(kOutputBitmapSize), from_planes(kOutputBitmapSize);
  // A few pictures are enough to cover every path; a file of nothing but
  // "Color:1" would otherwise take long for each input. Asking from 0 still
  // never examines the first byte.
  std::size_t from = 0;
  for (int pictures = 0; pictures < 3; ++pictures) {
    const std::size_t c = FindPicture(file, from);
    Check(c == ReferenceFind(file, from));
    if (c == std::string_view::npos) break;
    from = c + 1;

    DecodePicture(file, c, picture);
    for (int p = 1; p <= 3; ++p) {
      const std::size_t start = c + kPlaneWindowOffsets[p - 1];
      ReferencePlane(file, start, reference.Plane(p));
    }
    Check(picture == reference);

    RenderPicture(page, picture);
    EncodeBitmapInto(*page.surface,
                     std::span<std::uint8_t, kOutputBitmapSize>(bitmap.data(), bitmap.size()));
    // The bitmap a run saves is encoded from the planes; it must be the view's.
    EncodePictureInto(picture, std::span<std::uint8_t, kOutputBitmapSize>(from_planes.data(),
                                                                          from_planes.size()));
    Check(from_planes == bitmap);
    for (int y = 0; y < kPictureHeight; ++y)
      for (int x = 0; x < kPictureWidth; ++x) {
        const Rgb colour = DisplayColour(picture.DrawnColour(x, y));
        Check(page.surface->Pixel(x, y) == colour);
        const std::size_t at = kOutputPixelOffset +
                               kOutputRowSize * static_cast<std::size_t>(63 - y) +
                               3 * static_cast<std::size_t>(x);
        Check(bitmap[at] == colour.b && bitmap[at + 1] == colour.g && bitmap[at + 2] == colour.r);
      }
  }
  return 0;
}
