#include "cli_support/png_writer.h"

#include <png.h>

#include <cstring>

namespace pixloom {

std::vector<std::uint8_t> EncodePng(const DrawnPicture& drawn, const LookPalette& palette) {
  // libpng's simplified writer: with a colour map of four entries it writes
  // a palette PNG of two bits a pixel.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(drawn.width);
  image.height = static_cast<png_uint_32>(drawn.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(palette.size());
  std::uint8_t colour_map[3 * 4];
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colour_map[3 * i] = palette[i].r;
    colour_map[3 * i + 1] = palette[i].g;
    colour_map[3 * i + 2] = palette[i].b;
  }
  const auto stride = static_cast<png_int_32>(drawn.width);  // one byte a pixel
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, drawn.colours.data(), stride,
                                 colour_map)) {
    png_image_free(&image);
    return {};
  }
  std::vector<std::uint8_t> file(size);
  if (!png_image_write_to_memory(&image, file.data(), &size, 0, drawn.colours.data(), stride,
                                 colour_map)) {
    png_image_free(&image);
    return {};
  }
  png_image_free(&image);
  file.resize(size);
  return file;
}

}  // namespace pixloom
