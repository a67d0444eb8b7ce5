// PNG: libpng, a row at a time.
// Every bit depth and colour type, tRNS and 16-bit samples become 8-bit RGB or
// RGBA rows. libpng reports errors by longjmp to the setjmp in ReadPngHeader
// or ReadPngRows; those hold no object with a destructor, and everything the
// decoding fills lives in their caller's frame. Warnings are not printed.
#include "core/import/decoder.h"

#include <png.h>

#include <cstdio>
#include <span>
#include <vector>

namespace pixloom::decoding {
namespace {

struct PngDecoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Stream* stream = nullptr;
  char message[200] = {};
  std::vector<std::uint8_t> row, rgb, image;  // image: an interlaced picture, whole

  PngDecoder() = default;
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;
  ~PngDecoder() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
  auto* d = static_cast<PngDecoder*>(png_get_error_ptr(png));
  std::snprintf(d->message, sizeof d->message, "%s", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* d = static_cast<PngDecoder*>(png_get_io_ptr(png));
  if (d->stream->Read(std::span(out, length)) < length)
    png_error(png, "the file ends before its picture does");
}

// Each step that libpng may stop with an error: the failure is the damage it
// names.
Outcome ReadPngHeader(PngDecoder& d) {
  if (setjmp(png_jmpbuf(d.png))) return Damaged("PNG", d.message);
  png_read_info(d.png, d.info);
  return {};
}

// After the transforms: 3 or 4 channels of 8 bits. The passes the rows take.
Result<int, DecodeError> SetPngTransforms(PngDecoder& d) {
  if (setjmp(png_jmpbuf(d.png))) return Damaged("PNG", d.message);
  png_set_expand(d.png);  // palettes, grey below 8 bits, tRNS as alpha
  // 16-bit samples are sRGB values like 8-bit ones, as every other program
  // takes them: scaled, not made linear.
  png_set_scale_16(d.png);
  png_set_gray_to_rgb(d.png);
  const int passes = png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  return passes;
}

Outcome ReadPngRows(PngDecoder& d, PictureRows& rows, png_uint_32 width, png_uint_32 height,
                    int channels, int passes) {
  if (setjmp(png_jmpbuf(d.png))) return Damaged("PNG", d.message);
  const std::size_t stride = std::size_t{width} * static_cast<std::size_t>(channels);
  if (passes > 1) {
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(d.png, d.image.data() + stride * y, nullptr);
  }
  for (png_uint_32 y = 0; y < height; ++y) {
    std::uint8_t* row = d.image.empty() ? d.row.data() : d.image.data() + stride * y;
    if (d.image.empty()) png_read_row(d.png, row, nullptr);
    if (channels == 4) {
      RowOnWhite(row, d.rgb.data(), width);
      rows.Row(d.rgb.data());
    } else {
      rows.Row(row);
    }
  }
  return {};
}

}  // namespace

Outcome DecodePng(Stream& stream, PictureRows& rows, const DecodeLimits& limits) {
  PngDecoder d;
  d.stream = &stream;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, PngFail, PngWarn);
  if (d.png == nullptr) return Refusal(DecodeFailure::kNoMemory);
  d.info = png_create_info_struct(d.png);
  if (d.info == nullptr) return Refusal(DecodeFailure::kNoMemory);
  png_set_read_fn(d.png, &d, PngRead);
  if (Outcome header = ReadPngHeader(d); !header) return header;
  const png_uint_32 width = png_get_image_width(d.png, d.info);
  const png_uint_32 height = png_get_image_height(d.png, d.info);
  if (Outcome sized = CheckSize(width, height, limits); !sized) return sized;
  const bool interlaced = png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE;
  if (interlaced && !Holds(std::uint64_t{width} * height * 4, limits))
    return TooLarge(width, height, limits.memory);

  const Result<int, DecodeError> passes = SetPngTransforms(d);
  if (!passes) return Fail(passes.error());
  const int channels = png_get_channels(d.png, d.info);
  if (png_get_bit_depth(d.png, d.info) != 8 || (channels != 3 && channels != 4))
    return Damaged("PNG", "its colour type cannot be read");
  const std::size_t stride = std::size_t{width} * static_cast<std::size_t>(channels);
  if (*passes > 1)
    d.image.resize(stride * height);
  else
    d.row.resize(stride);
  d.rgb.resize(std::size_t{width} * 3);
  rows.Begin(static_cast<int>(width), static_cast<int>(height));
  return ReadPngRows(d, rows, width, height, channels, *passes);
}

}  // namespace pixloom::decoding
