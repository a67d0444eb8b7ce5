/*
 * Builds test inputs and labels: colour numbers become RGB pixels, and rows from a callback become
 * a JPEG in memory.
 */
#include "tests/import/test_pictures.h"

#include <cstdlib>

namespace pixloom::testing {

std::string Name(Fit fit) {
  switch (fit) {
    case Fit::kLetterbox:
      return "letterbox";
    case Fit::kCrop:
      return "crop";
    case Fit::kStretch:
      return "stretch";
  }
  return "?";
}

RgbImage Painted(const std::vector<std::uint8_t>& numbers, const std::array<Rgb, 4>& colours) {
  RgbImage image;
  // The size is fixed, so `numbers` must hold 128 x 64 = 8192 entries, each 0 to 3 as it indexes
  // `colours` directly.
  image.width = 128;
  image.height = 64;
  for (std::uint8_t n : numbers)
    image.pixels.insert(image.pixels.end(), {colours[n].r, colours[n].g, colours[n].b});
  return image;
}

std::vector<std::uint8_t> WriteJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                    const std::function<void(jpeg_compress_struct&)>& form,
                                    const std::function<void(int y, JSAMPLE* samples)>& row) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // Set before the create call, which already reports its errors through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // Starting from null makes libjpeg allocate the buffer, which the caller must free.
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&info, &out, &out_size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  // The defaults depend on the colour space set above, and would overwrite `form`'s changes if
  // they came later.
  jpeg_set_defaults(&info);
  form(info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> samples(static_cast<std::size_t>(width) *
                               static_cast<std::size_t>(components));
  while (info.next_scanline < info.image_height) {
    // One buffer serves every row, so samples that `row` leaves unset keep the previous row's
    // values.
    row(static_cast<int>(info.next_scanline), samples.data());
    JSAMPROW rows[] = {samples.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // `out` and `out_size` are final only once compression has finished.
  std::vector<std::uint8_t> bytes(out, out + out_size);
  std::free(out);
  return bytes;
}

}  // namespace pixloom::testing
