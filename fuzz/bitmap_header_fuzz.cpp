// Any bytes as an input bitmap file: the header checks must give one answer
// without reading past the bytes, and the pixel mapping of an accepted file
// must agree with the palette table pixel by pixel under every palette.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "core/model/bitmap_input.h"
#include "core/model/picture.h"
#include "core/model/picture_text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pixloom;
  const std::span<const std::uint8_t> file(data, size);
  const Result<void, BitmapError> check = CheckBitmap(file);
  if (!check) Check(!check.error().Message().empty());
  Check(!check.ok() || size >= kBitmapMinimumSize);

  // The bitmap buffer: the file, zeros beyond its end.
  static std::array<std::uint8_t, kBitmapMinimumSize> buffer;
  buffer.fill(0);
  for (std::size_t i = 0; i < size && i < buffer.size(); ++i) buffer[i] = data[i];
  const auto pixels = std::span<const std::uint8_t, kBitmapMinimumSize>(buffer)
                          .subspan<kBitmapPixelOffset, kBitmapPixelBytes>();

  for (int option = 0; option < 4; ++option) {
    const bool casio = option >= 2, black_to_blue = option % 2 == 1;
    const ColourTable table = PaletteColours(casio, black_to_blue);
    CalcPicture picture;
    const auto first_invalid = MapPixels(pixels, PixelMapperFor(casio, black_to_blue), picture);

    std::optional<std::size_t> expected_invalid;
    for (int k = 0; k < kPictureCells; ++k) {
      const std::size_t byte = static_cast<std::size_t>(k) / 2;
      const int index = k % 2 == 0 ? pixels[byte] >> 4 : pixels[byte] & 15;
      const int colour = table[static_cast<std::size_t>(index)];
      if (colour == kInvalidColour && !expected_invalid) expected_invalid = byte;
      for (int c = 1; c <= 3; ++c) Check(picture.Plane(c).Cell(k) == (colour == c));
    }
    Check(first_invalid == expected_invalid);

    if (option == 0 && check.ok()) {
      std::string text;
      BuildPictureText(text, picture, 1, {"a@b", "1.1.2027", "c"});
      Check(text.size() > kPictureTextFixedLength);
      Check(text.compare(kEndLinePosition, 6, "%end\r\n") == 0);
    }
  }
  return 0;
}
