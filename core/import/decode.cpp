#include "core/import/decode.h"

#include <gif_lib.h>
#include <jerror.h>
#include <png.h>
#include <stb_image.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// clang-format off
#include <cstdio>  // jpeglib.h uses FILE and size_t without including what defines them
#include <jpeglib.h>
// clang-format on

namespace pixloom {
namespace {

enum class Format { kPng, kJpeg, kGif, kBmp, kWebp };

// The format, from the first bytes alone; the file's name is not looked at.
std::optional<Format> FormatOf(std::span<const std::uint8_t> file) {
  auto starts = [file](std::size_t at, std::string_view magic) {
    return file.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
  };
  if (starts(0, "\x89PNG\r\n\x1a\n")) return Format::kPng;
  if (starts(0, "\xff\xd8\xff")) return Format::kJpeg;
  if (starts(0, "GIF87a") || starts(0, "GIF89a")) return Format::kGif;
  if (starts(0, "BM")) return Format::kBmp;
  if (starts(0, "RIFF") && starts(8, "WEBP")) return Format::kWebp;
  return std::nullopt;
}

DecodeOutcome Refused(std::string message) { return {std::nullopt, std::move(message)}; }

// A library's reason, made the end of one of our sentences: no full stop or
// line end of its own, and its first letter small unless it begins a word in
// capitals ("IDAT: CRC error" stays as it is).
std::string Reason(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && (space(text.back()) || text.back() == '.')) text.remove_suffix(1);
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  if (text.empty()) return "no reason given";
  std::string reason(text);
  if (reason.size() >= 2 && reason[0] >= 'A' && reason[0] <= 'Z' && reason[1] >= 'a' &&
      reason[1] <= 'z')
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return reason;
}

DecodeOutcome Damaged(std::string_view format, std::string_view reason) {
  return Refused("Damaged " + std::string(format) + " picture: " + Reason(reason) + ".");
}

std::string Dimensions(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

std::string TooLarge(std::int64_t width, std::int64_t height, std::uint64_t limit) {
  const std::string amount =
      limit >= (1u << 20) ? std::to_string(limit >> 20) + " MB" : std::to_string(limit) + " bytes";
  return "The picture is " + Dimensions(width, height) + " pixels: more than " + amount +
         " to decode.";
}

bool FitsLimit(std::int64_t width, std::int64_t height, std::uint64_t limit) {
  // width * height * 4 <= limit, without overflow: sizes here are below 2^32.
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= limit / 4;
}

// Why a picture of this size is not decoded, if it is not: it has no pixels,
// or more than the limit allows at four bytes a pixel.
std::optional<std::string> SizeRefusal(std::int64_t width, std::int64_t height,
                                       std::uint64_t limit) {
  if (width <= 0 || height <= 0)
    return "The picture has no pixels: it is " + Dimensions(width, height) + ".";
  if (!FitsLimit(width, height, limit)) return TooLarge(width, height, limit);
  return std::nullopt;
}

// One colour over white, in sRGB values, rounded.
constexpr std::uint8_t OnWhite(unsigned colour, unsigned alpha) {
  return static_cast<std::uint8_t>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

// RGBA pixels to RGB on white, in place: pixel i moves from 4i to 3i, never
// ahead of one not yet read.
void CompositeOnWhite(std::vector<std::uint8_t>& pixels) {
  const std::size_t count = pixels.size() / 4;
  std::uint8_t* p = pixels.data();
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned alpha = p[4 * i + 3];
    for (std::size_t c = 0; c < 3; ++c) p[3 * i + c] = OnWhite(p[4 * i + c], alpha);
  }
  pixels.resize(count * 3);
}

DecodeOutcome Decoded(std::int64_t width, std::int64_t height, std::vector<std::uint8_t> rgb) {
  RgbImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels = std::move(rgb);
  return {std::move(image), {}};
}

// --- PNG: libpng's simplified reader -----------------------------------------
// It keeps libpng's setjmp and longjmp inside libpng, collects its warnings
// instead of printing them, and turns every bit depth and colour type, tRNS
// and interlacing into 8-bit RGBA.

DecodeOutcome DecodePng(std::span<const std::uint8_t> file, std::uint64_t limit) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  struct Release {
    png_image* image;
    ~Release() { png_image_free(image); }
  } release{&image};

  if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
    return Damaged("PNG", image.message);
  if (auto refusal = SizeRefusal(image.width, image.height, limit)) return Refused(*refusal);

  image.format = PNG_FORMAT_RGBA;
  // 16-bit samples are sRGB values like 8-bit ones, as every other program
  // takes them; without this flag libpng would take them as linear.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    return Damaged("PNG", image.message);
  CompositeOnWhite(pixels);
  return Decoded(image.width, image.height, std::move(pixels));
}

// --- JPEG: libjpeg-turbo -------------------------------------------------------
// libjpeg reports errors by calling error_exit, which must not return: ours
// longjmps back to the setjmp in ReadJpegHeader or ReadJpegPixels. Those two
// hold no object with a destructor, and everything the decoding fills lives
// in their caller's frame, so the jump skips nothing C++ must run.

// More scans than a real progressive JPEG has (they have about ten); each
// scan passes over the whole picture, so a crafted file with thousands of
// tiny ones would take minutes.
constexpr int kJpegScanLimit = 500;

struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  int code;
  char message[JMSG_LENGTH_MAX];
};

struct JpegDecoder {
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;

  JpegDecoder() {
    std::memset(&info, 0, sizeof info);
    std::memset(&errors, 0, sizeof errors);
    std::memset(&progress, 0, sizeof progress);
  }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;
  // Harmless before jpeg_create_decompress: it frees nothing while info.mem
  // is null.
  ~JpegDecoder() { jpeg_destroy_decompress(&info); }
};

JpegErrors& ErrorsOf(j_common_ptr info) { return *reinterpret_cast<JpegErrors*>(info->err); }

[[noreturn]] void JpegFail(j_common_ptr info) {
  JpegErrors& errors = ErrorsOf(info);
  errors.code = info->err->msg_code;
  info->err->format_message(info, errors.message);
  std::longjmp(errors.jump, 1);
}

// Warnings and traces. A warning that the data ended early is fatal: libjpeg
// would go on and fill the missing rows with grey, and a picture returned
// half grey is worse than a refusal. Other warnings (stray bytes between
// markers, a bad Huffman code) leave a picture worth having, and go unsaid.
void JpegMessage(j_common_ptr info, int level) {
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
    JpegFail(info);
}

void JpegProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kJpegScanLimit) return;
  JpegErrors& errors = ErrorsOf(info);
  errors.code = 0;
  std::snprintf(errors.message, sizeof errors.message, "more than %d scans", kJpegScanLimit);
  std::longjmp(errors.jump, 1);
}

bool ReadJpegHeader(JpegDecoder& d, std::span<const std::uint8_t> file) {
  d.info.err = jpeg_std_error(&d.errors.manager);
  d.errors.manager.error_exit = JpegFail;
  d.errors.manager.emit_message = JpegMessage;
  d.progress.progress_monitor = JpegProgress;
  if (setjmp(d.errors.jump)) return false;
  jpeg_create_decompress(&d.info);
  d.info.progress = &d.progress;
  jpeg_mem_src(&d.info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d.info, TRUE);
  return true;
}

// What libjpeg keeps besides the rows we give it: a progressive file, or one
// whose first scan lacks some of its components, is held whole as DCT
// coefficients, two bytes for each of the 64 in every block of every
// component, until its last scan.
std::uint64_t JpegCoefficientBytes(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode && info.comps_in_scan >= info.num_components) return 0;
  std::uint64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c)
    bytes += std::uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks *
             DCTSIZE2 * sizeof(JCOEF);
  return bytes;
}

// CMYK samples to RGB: each of red, green and blue is the light its ink
// (cyan, magenta, yellow) leaves, times the light black leaves. An Adobe
// marker means the samples are stored inverted, as Photoshop writes them
// (and libjpeg with it): they are the light already.
void CmykRowToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t width, bool inverted) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* in = cmyk + 4 * x;
    const unsigned black_light = inverted ? in[3] : 255u - in[3];
    for (std::size_t c = 0; c < 3; ++c) {
      const unsigned light = inverted ? in[c] : 255u - in[c];
      rgb[3 * x + c] = static_cast<std::uint8_t>((light * black_light + 127) / 255);
    }
  }
}

// Rows top first into `rgb` (output_width x output_height x 3); a CMYK file
// goes through `cmyk_row` (output_width x 4) a row at a time.
bool ReadJpegPixels(JpegDecoder& d, std::uint8_t* rgb, std::uint8_t* cmyk_row) {
  if (setjmp(d.errors.jump)) return false;
  jpeg_start_decompress(&d.info);
  while (d.info.output_scanline < d.info.output_height) {
    std::uint8_t* out =
        rgb + static_cast<std::size_t>(d.info.output_scanline) * d.info.output_width * 3;
    JSAMPROW row = cmyk_row != nullptr ? cmyk_row : out;
    jpeg_read_scanlines(&d.info, &row, 1);
    if (cmyk_row != nullptr)
      CmykRowToRgb(cmyk_row, out, d.info.output_width, d.info.saw_Adobe_marker);
  }
  // To the end marker: a file cut short after its last row is refused too.
  jpeg_finish_decompress(&d.info);
  return true;
}

DecodeOutcome JpegRefusal(const JpegDecoder& d, std::uint64_t limit) {
  switch (d.errors.code) {
    case JERR_NO_BACKING_STORE:
    case JERR_OUT_OF_MEMORY:
      if (d.info.image_width == 0) return Refused("Not enough memory to decode the picture.");
      return Refused(TooLarge(d.info.image_width, d.info.image_height, limit));
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED:
      return Refused("Unsupported JPEG picture: " + Reason(d.errors.message) + ".");
    default:
      return Damaged("JPEG", d.errors.message);
  }
}

DecodeOutcome DecodeJpeg(std::span<const std::uint8_t> file, std::uint64_t limit) {
  JpegDecoder d;
  if (!ReadJpegHeader(d, file)) return JpegRefusal(d, limit);
  const std::int64_t width = d.info.image_width, height = d.info.image_height;
  if (auto refusal = SizeRefusal(width, height, limit)) return Refused(*refusal);
  if (JpegCoefficientBytes(d.info) + static_cast<std::uint64_t>(width * height * 3) > limit)
    return Refused(TooLarge(width, height, limit));

  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;  // greyscale too becomes RGB
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3));
  std::vector<std::uint8_t> cmyk_row(cmyk ? static_cast<std::size_t>(width) * 4 : 0);
  if (!ReadJpegPixels(d, pixels.data(), cmyk ? cmyk_row.data() : nullptr))
    return JpegRefusal(d, limit);
  return Decoded(width, height, std::move(pixels));
}

// --- GIF: giflib, the first frame alone ------------------------------------------
// The frame is placed on the logical screen, white where it does not cover
// it and where it is transparent; a frame reaching past a screen too small
// for it (or of no size) takes the screen with it, as browsers do.

struct GifSource {
  std::span<const std::uint8_t> file;
  std::size_t at = 0;
  bool ran_out = false;  // giflib asked for bytes past the end
};

int ReadGif(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t count =
      std::min(static_cast<std::size_t>(std::max(length, 0)), source->file.size() - source->at);
  if (count > 0) std::memcpy(out, source->file.data() + source->at, count);
  source->at += count;
  if (count < static_cast<std::size_t>(std::max(length, 0))) source->ran_out = true;
  return static_cast<int>(count);
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// giflib's reason, unless it ran out of bytes: then it says only that it
// failed to read, or nothing at all.
DecodeOutcome GifDamaged(const GifSource& source, int error) {
  if (source.ran_out) return Damaged("GIF", "the file ends before its picture does");
  const char* text = GifErrorString(error);
  return Damaged("GIF", text != nullptr ? text : "its data are invalid");
}

// The rows of a frame in the order the file holds them.
int GifRowAt(int index, int height, bool interlaced) {
  if (!interlaced) return index;
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows =
        kStart[pass] < height ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (index < rows) return kStart[pass] + index * kStep[pass];
    index -= rows;
  }
  return -1;  // not reached: the passes hold `height` rows between them
}

DecodeOutcome DecodeGifFrame(GifFileType* gif, const GifSource& source, int transparent,
                             std::uint64_t limit) {
  const GifImageDesc& frame = gif->Image;
  const std::int64_t left = frame.Left, top = frame.Top;
  const std::int64_t frame_width = frame.Width, frame_height = frame.Height;
  const std::int64_t width = std::max<std::int64_t>(gif->SWidth, left + frame_width);
  const std::int64_t height = std::max<std::int64_t>(gif->SHeight, top + frame_height);
  if (auto refusal = SizeRefusal(width, height, limit)) return Refused(*refusal);

  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(width * height * 3), 255);
  if (frame_width == 0 || frame_height == 0) return Decoded(width, height, std::move(canvas));
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr) return Damaged("GIF", "it has no colour table");

  std::vector<GifPixelType> line(static_cast<std::size_t>(frame_width));
  for (int i = 0; i < frame_height; ++i) {
    if (DGifGetLine(gif, line.data(), static_cast<int>(frame_width)) == GIF_ERROR)
      return GifDamaged(source, gif->Error);
    const std::int64_t y = top + GifRowAt(i, static_cast<int>(frame_height), frame.Interlace);
    std::uint8_t* row = canvas.data() + static_cast<std::size_t>((y * width + left) * 3);
    for (std::size_t x = 0; x < line.size(); ++x) {
      const int index = line[x];
      // A transparent pixel, or one beyond the colour table, stays white.
      if (index == transparent || index >= colours->ColorCount) continue;
      const GifColorType& colour = colours->Colors[index];
      row[3 * x] = colour.Red;
      row[3 * x + 1] = colour.Green;
      row[3 * x + 2] = colour.Blue;
    }
  }
  return Decoded(width, height, std::move(canvas));
}

DecodeOutcome DecodeGif(std::span<const std::uint8_t> file, std::uint64_t limit) {
  GifSource source{file};
  int error = 0;
  const std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&source, ReadGif, &error));
  if (!gif) return GifDamaged(source, error);
  if (!FitsLimit(gif->SWidth, gif->SHeight, limit))
    return Refused(TooLarge(gif->SWidth, gif->SHeight, limit));

  // Extensions before the first frame; a graphic control one gives its
  // transparent colour.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return GifDamaged(source, gif->Error);
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return GifDamaged(source, gif->Error);
      return DecodeGifFrame(gif.get(), source, transparent, limit);
    }
    if (type == TERMINATE_RECORD_TYPE) return Damaged("GIF", "it ends before its first frame");
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
      return GifDamaged(source, gif->Error);
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
      GraphicsControlBlock control;
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
    }
    while (block != nullptr)
      if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
        return GifDamaged(source, gif->Error);
  }
}

// --- BMP: stb_image ------------------------------------------------------------
// stb_image reads 1, 4, 8, 16, 24 and 32 bits a pixel, bit fields and alpha
// masks, headers of 40, 56, 108 and 124 bytes, and OS/2's first, 12-byte one
// (in truecolour only: it misplaces the colour table there, so those with
// one are refused here). It reads zeros past the end of the file, so a file
// cut short is refused here from its header before stb_image sees it, and so
// is what it cannot read, with a better reason than it gives.

std::uint32_t Le(std::span<const std::uint8_t> file, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint32_t{file[at + i]} << (8 * i);
  return value;
}

struct BmpLayout {
  std::uint32_t pixel_offset = 0;
  int bits = 0;
};

// The header fields that decide whether stb_image is asked at all.
std::optional<std::string> BmpHeaderRefusal(std::span<const std::uint8_t> file, BmpLayout& layout) {
  if (file.size() < 30) return "Damaged BMP picture: the file ends inside its header.";
  const std::uint32_t header = Le(file, 14, 4);
  const bool os2 = header == 12;
  if (!os2 && header != 40 && header != 56 && header != 108 && header != 124)
    return "BMP pictures with a header of " + std::to_string(header) +
           " bytes are not supported: save the picture as a Windows BMP, or as PNG.";
  if (!os2 && file.size() < 34) return "Damaged BMP picture: the file ends inside its header.";
  layout.pixel_offset = Le(file, 10, 4);
  layout.bits = static_cast<int>(Le(file, os2 ? 24 : 28, 2));
  const std::uint32_t compression = os2 ? 0 : Le(file, 30, 4);
  if (compression != 0 && compression != 3)  // none, or bit fields
    return std::string(
        "Compressed BMP pictures are not supported: save the picture as an uncompressed BMP, or "
        "as PNG.");
  const int bits = layout.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return "BMP pictures of " + std::to_string(bits) + " bits a pixel are not supported.";
  if (os2 && bits < 24)
    return std::string(
        "OS/2 BMP pictures with a colour table are not supported: save the picture as a Windows "
        "BMP, or as PNG.");
  // stb_image takes the colour table to fill the gap before the pixels: with
  // no room for one entry it would read colours it never set.
  if (bits <= 8 && layout.pixel_offset < 14 + header + 4)
    return "Damaged BMP picture: it has no colour table.";
  return std::nullopt;
}

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

DecodeOutcome DecodeBmp(std::span<const std::uint8_t> file, std::uint64_t limit) {
  BmpLayout layout;
  if (auto refusal = BmpHeaderRefusal(file, layout)) return Refused(*refusal);
  if (file.size() > static_cast<std::size_t>(INT_MAX))
    return Refused("The file is too large for a BMP picture: more than 2 GB.");
  const int size = static_cast<int>(file.size());

  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(file.data(), size, &width, &height, &channels))
    return Damaged("BMP", "its header is invalid");
  if (width < 0) return Damaged("BMP", "its width is negative");
  // A negative height means rows top first; the size is the same.
  const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
  if (auto refusal = SizeRefusal(width, rows, limit)) return Refused(*refusal);

  // Every row must be there; the last one's padding may be left out.
  const std::uint64_t row_bits = static_cast<std::uint64_t>(width) * layout.bits;
  const std::uint64_t stride = (row_bits + 31) / 32 * 4;
  const std::uint64_t end =
      layout.pixel_offset + stride * static_cast<std::uint64_t>(rows - 1) + (row_bits + 7) / 8;
  if (end > file.size()) return Damaged("BMP", "the file ends before its last row");

  const int wanted = channels == 4 ? 4 : 3;
  int got_width = 0, got_height = 0, got_channels = 0;
  const std::unique_ptr<stbi_uc, StbFree> decoded(
      stbi_load_from_memory(file.data(), size, &got_width, &got_height, &got_channels, wanted));
  if (!decoded) {
    const char* reason = stbi_failure_reason();
    return Damaged("BMP", reason != nullptr ? reason : "unknown error");
  }
  if (got_width != width || got_height != rows) return Damaged("BMP", "its size is inconsistent");
  const std::size_t bytes = static_cast<std::size_t>(width * rows * wanted);
  std::vector<std::uint8_t> pixels(decoded.get(), decoded.get() + bytes);
  if (wanted == 4) CompositeOnWhite(pixels);
  return Decoded(width, rows, std::move(pixels));
}

// --- WebP: libwebp, and libwebpdemux for the first frame of an animation ---------

DecodeOutcome WebpRefusal(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return Damaged("WebP", "the file ends before its picture does");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return Refused("Unsupported WebP picture: it uses a feature libwebp cannot read.");
    case VP8_STATUS_OUT_OF_MEMORY:
      return Refused("Not enough memory to decode the picture.");
    default:
      return Damaged("WebP", "its data are invalid");
  }
}

struct AnimDelete {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame, as the demuxer composes it on the canvas (transparent
// where the frame does not cover it, so white here).
DecodeOutcome DecodeAnimatedWebp(std::span<const std::uint8_t> file, std::int64_t width,
                                 std::int64_t height) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return Damaged("WebP", "libwebp refused its options");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data = {file.data(), file.size()};
  const std::unique_ptr<WebPAnimDecoder, AnimDelete> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return Damaged("WebP", "its animation is invalid");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width != width ||
      info.canvas_height != height)
    return Damaged("WebP", "its animation is invalid");
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
    return Damaged("WebP", "its first frame cannot be decoded");
  std::vector<std::uint8_t> pixels(canvas, canvas + width * height * 4);
  CompositeOnWhite(pixels);
  return Decoded(width, height, std::move(pixels));
}

DecodeOutcome DecodeWebp(std::span<const std::uint8_t> file, std::uint64_t limit) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Damaged("WebP", "libwebp refused its options");
  const VP8StatusCode header = WebPGetFeatures(file.data(), file.size(), &config.input);
  if (header != VP8_STATUS_OK) return WebpRefusal(header);
  const std::int64_t width = config.input.width, height = config.input.height;
  if (auto refusal = SizeRefusal(width, height, limit)) return Refused(*refusal);
  if (config.input.has_animation) return DecodeAnimatedWebp(file, width, height);

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(width * 4);
  config.output.u.RGBA.size = pixels.size();
  const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return WebpRefusal(status);
  CompositeOnWhite(pixels);
  return Decoded(width, height, std::move(pixels));
}

}  // namespace

DecodeOutcome DecodePicture(std::span<const std::uint8_t> file, std::uint64_t memory_limit) {
  if (file.empty()) return Refused("The file is empty.");
  const std::optional<Format> format = FormatOf(file);
  if (!format) return Refused("Not a PNG, JPEG, GIF, BMP or WebP picture.");
  try {
    switch (*format) {
      case Format::kPng:
        return DecodePng(file, memory_limit);
      case Format::kJpeg:
        return DecodeJpeg(file, memory_limit);
      case Format::kGif:
        return DecodeGif(file, memory_limit);
      case Format::kBmp:
        return DecodeBmp(file, memory_limit);
      case Format::kWebp:
        return DecodeWebp(file, memory_limit);
    }
  } catch (const std::bad_alloc&) {
    return Refused("Not enough memory to decode the picture.");
  }
  return Refused("Not a PNG, JPEG, GIF, BMP or WebP picture.");
}

}  // namespace pixloom
