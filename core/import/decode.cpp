#include "core/import/decode.h"

#include <gif_lib.h>
#include <jerror.h>
#include <png.h>
#include <stb_image.h>
#include <webp/decode.h>
#include <sys/mman.h>
#include <unistd.h>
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

// A reason, or none when the rows were all given.
using Outcome = std::string;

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

Outcome Damaged(std::string_view format, std::string_view reason) {
  return "Damaged " + std::string(format) + " picture: " + Reason(reason) + ".";
}

std::string Dimensions(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Refused for the memory it would need held whole.
std::string TooLarge(std::int64_t width, std::int64_t height, std::uint64_t limit) {
  const std::string amount =
      limit >= (1u << 20) ? std::to_string(limit >> 20) + " MB" : std::to_string(limit) + " bytes";
  return "The picture is " + Dimensions(width, height) + " pixels: more than " + amount +
         " to decode.";
}

// Refused for the time its pixels would take.
std::string TooMany(std::int64_t width, std::int64_t height, std::uint64_t limit) {
  const std::string amount = limit >= 1'000'000 && limit % 1'000'000 == 0
                                 ? std::to_string(limit / 1'000'000) + " million pixels"
                                 : std::to_string(limit) + " pixels";
  return "The picture is " + Dimensions(width, height) + " pixels: more than " + amount +
         " to decode.";
}

// Why a picture of this size is not decoded, if it is not: it has no pixels,
// or more than the limit allows.
std::optional<std::string> SizeRefusal(std::int64_t width, std::int64_t height,
                                       const DecodeLimits& limits) {
  if (width <= 0 || height <= 0)
    return "The picture has no pixels: it is " + Dimensions(width, height) + ".";
  // Sizes here are below 2^32: no overflow.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limits.pixels)
    return TooMany(width, height, limits.pixels);
  return std::nullopt;
}

// True when `bytes` held whole fit the memory limit.
bool Holds(std::uint64_t bytes, const DecodeLimits& limits) { return bytes <= limits.memory; }

// One colour over white, in sRGB values, rounded.
constexpr std::uint8_t OnWhite(unsigned colour, unsigned alpha) {
  return static_cast<std::uint8_t>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

// A row of RGBA pixels to RGB on white.
void RowOnWhite(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const unsigned alpha = rgba[4 * i + 3];
    for (std::size_t c = 0; c < 3; ++c) rgb[3 * i + c] = OnWhite(rgba[4 * i + c], alpha);
  }
}

// The bytes of the input in order, through a small buffer (or straight from
// memory).
class Stream {
 public:
  explicit Stream(PictureInput& input) : input_(input), memory_(input.InMemory()) {}

  // The next bytes, at most `most`; empty at the end.
  std::span<const std::uint8_t> Next(std::size_t most = kBuffer) {
    if (memory_) {
      const std::size_t at =
          static_cast<std::size_t>(std::min<std::uint64_t>(at_, memory_->size()));
      const std::size_t count = std::min(most, memory_->size() - at);
      at_ += count;
      return memory_->subspan(at, count);
    }
    if (buffer_.empty()) buffer_.resize(kBuffer);
    const std::size_t count = input_.ReadAt(at_, std::span(buffer_).first(std::min(most, kBuffer)));
    at_ += count;
    return std::span<const std::uint8_t>(buffer_).first(count);
  }

  // Reads `out.size()` bytes; fewer only at the end.
  std::size_t Read(std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
      const auto chunk = Next(out.size() - got);
      if (chunk.empty()) break;
      std::memcpy(out.data() + got, chunk.data(), chunk.size());
      got += chunk.size();
    }
    return got;
  }

 private:
  static constexpr std::size_t kBuffer = std::size_t{64} << 10;
  PictureInput& input_;
  std::optional<std::span<const std::uint8_t>> memory_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t at_ = 0;
};

// The whole file in memory, read if it is not, unless it is larger than
// `most` bytes: then nullopt.
struct WholeFile {
  std::vector<std::uint8_t> held;
  std::span<const std::uint8_t> bytes;
};
std::optional<WholeFile> ReadWhole(PictureInput& input, std::uint64_t most) {
  WholeFile whole;
  if (const auto memory = input.InMemory()) {
    if (memory->size() > most) return std::nullopt;
    whole.bytes = *memory;
    return whole;
  }
  Stream stream(input);
  for (;;) {
    const auto chunk = stream.Next();
    if (chunk.empty()) break;
    if (whole.held.size() + chunk.size() > most) return std::nullopt;
    // Room for the size the file says it has, else a quarter more at a
    // time: never far past the limit.
    if (whole.held.capacity() < whole.held.size() + chunk.size())
      whole.held.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
          most,
          std::max({whole.held.size() + whole.held.size() / 4, whole.held.size() + chunk.size(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(input.SizeHint(), most))}))));
    whole.held.insert(whole.held.end(), chunk.begin(), chunk.end());
  }
  whole.bytes = whole.held;
  return whole;
}

// --- PNG: libpng, a row at a time ---------------------------------------------
// Every bit depth and colour type, tRNS and 16-bit samples become 8-bit RGB or
// RGBA rows. libpng reports errors by longjmp to the setjmp in ReadPngHeader
// or ReadPngRows; those hold no object with a destructor, and everything the
// decoding fills lives in their caller's frame. Warnings are not printed.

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

bool ReadPngHeader(PngDecoder& d) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_read_info(d.png, d.info);
  return true;
}

// After the transforms: 3 or 4 channels of 8 bits.
bool SetPngTransforms(PngDecoder& d, int& passes) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_set_expand(d.png);  // palettes, grey below 8 bits, tRNS as alpha
  // 16-bit samples are sRGB values like 8-bit ones, as every other program
  // takes them: scaled, not made linear.
  png_set_scale_16(d.png);
  png_set_gray_to_rgb(d.png);
  passes = png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  return true;
}

bool ReadPngRows(PngDecoder& d, PictureRows& rows, png_uint_32 width, png_uint_32 height,
                 int channels, int passes) {
  if (setjmp(png_jmpbuf(d.png))) return false;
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
  return true;
}

Outcome DecodePng(Stream& stream, PictureRows& rows, const DecodeLimits& limits) {
  PngDecoder d;
  d.stream = &stream;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, PngFail, PngWarn);
  if (d.png == nullptr) return "Not enough memory to decode the picture.";
  d.info = png_create_info_struct(d.png);
  if (d.info == nullptr) return "Not enough memory to decode the picture.";
  png_set_read_fn(d.png, &d, PngRead);
  if (!ReadPngHeader(d)) return Damaged("PNG", d.message);
  const png_uint_32 width = png_get_image_width(d.png, d.info);
  const png_uint_32 height = png_get_image_height(d.png, d.info);
  if (auto refusal = SizeRefusal(width, height, limits)) return *refusal;
  const bool interlaced = png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE;
  if (interlaced && !Holds(std::uint64_t{width} * height * 4, limits))
    return TooLarge(width, height, limits.memory);

  int passes = 1;
  if (!SetPngTransforms(d, passes)) return Damaged("PNG", d.message);
  const int channels = png_get_channels(d.png, d.info);
  if (png_get_bit_depth(d.png, d.info) != 8 || (channels != 3 && channels != 4))
    return Damaged("PNG", "its colour type cannot be read");
  const std::size_t stride = std::size_t{width} * static_cast<std::size_t>(channels);
  if (passes > 1)
    d.image.resize(stride * height);
  else
    d.row.resize(stride);
  d.rgb.resize(std::size_t{width} * 3);
  rows.Begin(static_cast<int>(width), static_cast<int>(height));
  if (!ReadPngRows(d, rows, width, height, channels, passes)) return Damaged("PNG", d.message);
  return {};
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
// And more passes over the picture's blocks than its scans make: a scan of
// one component passes over that component's blocks, an interleaved one over
// those of each it holds. A real progressive file makes about six; one of
// hundreds of valid scans would take a minute before its first row. Small
// pictures may make more, up to kJpegScanWorkFloor blocks in all.
constexpr int kJpegPassLimit = 50;
constexpr std::uint64_t kJpegScanWorkFloor = std::uint64_t{1} << 20;

struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  int code;
  char message[JMSG_LENGTH_MAX];
};

// Our source manager: the input's bytes as the stream gives them, and an
// end marker made up, with a warning, where they end.
struct JpegSource {
  jpeg_source_mgr manager;  // first: libjpeg hands back a pointer to it
  Stream* stream;
};

struct JpegDecoder;
struct JpegWatch {
  jpeg_progress_mgr manager;  // first: libjpeg hands back a pointer to it
  JpegDecoder* decoder;
};

struct JpegDecoder {
  jpeg_decompress_struct info;
  JpegErrors errors;
  JpegWatch progress;
  JpegSource source;
  int scan = 0;                           // the last scan counted
  std::uint64_t blocks = 0;               // of every component
  std::uint64_t passed = 0;               // blocks the scans so far pass over
  std::uint64_t work_limit = UINT64_MAX;  // set once the header is read
  std::vector<std::uint8_t> row, rgb;

  JpegDecoder() {
    std::memset(&info, 0, sizeof info);
    std::memset(&errors, 0, sizeof errors);
    std::memset(&progress, 0, sizeof progress);
    std::memset(&source, 0, sizeof source);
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

// Refuses a file whose scans would take too long, at the start of the first
// scan past a limit, before that scan is decoded.
void JpegProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  JpegDecoder& d = *reinterpret_cast<JpegWatch*>(info->progress)->decoder;
  const auto* in = reinterpret_cast<j_decompress_ptr>(info);
  if (in->input_scan_number == d.scan) return;
  d.scan = in->input_scan_number;
  for (int c = 0; c < in->comps_in_scan; ++c)
    d.passed += std::uint64_t{in->cur_comp_info[c]->width_in_blocks} *
                in->cur_comp_info[c]->height_in_blocks;
  JpegErrors& errors = ErrorsOf(info);
  if (d.scan > kJpegScanLimit)
    std::snprintf(errors.message, sizeof errors.message,
                  "Damaged JPEG picture: more than %d scans.", kJpegScanLimit);
  else if (d.passed > d.work_limit)
    std::snprintf(errors.message, sizeof errors.message,
                  "Unsupported JPEG picture: its scans pass over it more than %d times.",
                  kJpegPassLimit);
  else
    return;
  errors.code = -1;
  std::longjmp(errors.jump, 1);
}

void JpegInitSource(j_decompress_ptr) {}

boolean JpegFill(j_decompress_ptr info) {
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  const auto chunk = source->stream->Next();
  if (chunk.empty()) {
    info->err->msg_code = JWRN_JPEG_EOF;
    (*info->err->emit_message)(reinterpret_cast<j_common_ptr>(info), -1);
    source->manager.next_input_byte = kEnd;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
  }
  source->manager.next_input_byte = chunk.data();
  source->manager.bytes_in_buffer = chunk.size();
  return TRUE;
}

void JpegSkip(j_decompress_ptr info, long count) {
  jpeg_source_mgr& source = *info->src;
  while (count > 0) {
    if (source.bytes_in_buffer == 0) JpegFill(info);
    const std::size_t step = std::min(static_cast<std::size_t>(count), source.bytes_in_buffer);
    source.next_input_byte += step;
    source.bytes_in_buffer -= step;
    count -= static_cast<long>(step);
  }
}

void JpegTermSource(j_decompress_ptr) {}

bool ReadJpegHeader(JpegDecoder& d, Stream& stream, std::uint64_t memory) {
  d.info.err = jpeg_std_error(&d.errors.manager);
  d.errors.manager.error_exit = JpegFail;
  d.errors.manager.emit_message = JpegMessage;
  d.progress.manager.progress_monitor = JpegProgress;
  d.progress.decoder = &d;
  d.source.stream = &stream;
  d.source.manager.init_source = JpegInitSource;
  d.source.manager.fill_input_buffer = JpegFill;
  d.source.manager.skip_input_data = JpegSkip;
  d.source.manager.resync_to_restart = jpeg_resync_to_restart;
  d.source.manager.term_source = JpegTermSource;
  if (setjmp(d.errors.jump)) return false;
  jpeg_create_decompress(&d.info);
  d.info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(memory, LONG_MAX));
  d.info.progress = &d.progress.manager;
  d.info.src = &d.source.manager;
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

bool StartJpeg(JpegDecoder& d) {
  if (setjmp(d.errors.jump)) return false;
  jpeg_start_decompress(&d.info);
  return true;
}

// Rows top first to `rows`; a CMYK file goes through `rgb` a row at a time.
bool ReadJpegRows(JpegDecoder& d, PictureRows& rows, bool cmyk) {
  if (setjmp(d.errors.jump)) return false;
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = d.row.data();
    jpeg_read_scanlines(&d.info, &row, 1);
    if (cmyk) {
      CmykRowToRgb(d.row.data(), d.rgb.data(), d.info.output_width, d.info.saw_Adobe_marker);
      rows.Row(d.rgb.data());
    } else {
      rows.Row(d.row.data());
    }
  }
  // To the end marker: a file cut short after its last row is refused too.
  jpeg_finish_decompress(&d.info);
  return true;
}

Outcome JpegRefusal(const JpegDecoder& d, const DecodeLimits& limits) {
  switch (d.errors.code) {
    case -1:
      return d.errors.message;
    case JERR_NO_BACKING_STORE:
    case JERR_OUT_OF_MEMORY:
      if (d.info.image_width == 0) return "Not enough memory to decode the picture.";
      return TooLarge(d.info.image_width, d.info.image_height, limits.memory);
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED:
      return "Unsupported JPEG picture: " + Reason(d.errors.message) + ".";
    default:
      return Damaged("JPEG", d.errors.message);
  }
}

Outcome DecodeJpeg(Stream& stream, PictureRows& rows, const DecodeLimits& limits) {
  JpegDecoder d;
  if (!ReadJpegHeader(d, stream, limits.memory)) return JpegRefusal(d, limits);
  const std::int64_t width = d.info.image_width, height = d.info.image_height;
  if (auto refusal = SizeRefusal(width, height, limits)) return *refusal;
  if (!Holds(JpegCoefficientBytes(d.info), limits)) return TooLarge(width, height, limits.memory);
  for (int c = 0; c < d.info.num_components; ++c)
    d.blocks +=
        std::uint64_t{d.info.comp_info[c].width_in_blocks} * d.info.comp_info[c].height_in_blocks;
  d.work_limit = std::max(d.blocks * kJpegPassLimit, kJpegScanWorkFloor);

  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;  // greyscale too becomes RGB
  // A picture far larger than it is shown may be decoded smaller: libjpeg
  // then takes fewer of each block's coefficients, which averages the
  // block's pixels, at a fraction of the time.
  d.info.scale_num = 1;
  d.info.scale_denom =
      static_cast<unsigned>(rows.Shrink(static_cast<int>(width), static_cast<int>(height)));
  if (d.info.scale_denom != 1 && d.info.scale_denom != 2 && d.info.scale_denom != 4 &&
      d.info.scale_denom != 8)
    d.info.scale_denom = 1;
  if (!StartJpeg(d)) return JpegRefusal(d, limits);
  const std::size_t out_width = d.info.output_width;
  d.row.resize(out_width * (cmyk ? 4 : 3));
  if (cmyk) d.rgb.resize(out_width * 3);
  rows.Begin(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height));
  if (!ReadJpegRows(d, rows, cmyk)) return JpegRefusal(d, limits);
  return {};
}

// --- GIF: giflib, the first frame alone ------------------------------------------
// The frame is placed on the logical screen, white where it does not cover
// it and where it is transparent; a frame reaching past a screen too small
// for it (or of no size) takes the screen with it, as browsers do.

struct GifSource {
  Stream* stream;
  bool ran_out = false;  // giflib asked for bytes past the end
};

int ReadGif(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t wanted = static_cast<std::size_t>(std::max(length, 0));
  const std::size_t count = source->stream->Read(std::span(out, wanted));
  if (count < wanted) source->ran_out = true;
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
Outcome GifDamaged(const GifSource& source, int error) {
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

// The screen's rows, white but where the frame's are; an interlaced frame
// is read whole first, a colour number a pixel, else a row at a time.
Outcome DecodeGifFrame(GifFileType* gif, const GifSource& source, int transparent,
                       PictureRows& rows, const DecodeLimits& limits) {
  const GifImageDesc& frame = gif->Image;
  const std::int64_t left = frame.Left, top = frame.Top;
  const std::int64_t frame_width = frame.Width, frame_height = frame.Height;
  const std::int64_t width = std::max<std::int64_t>(gif->SWidth, left + frame_width);
  const std::int64_t height = std::max<std::int64_t>(gif->SHeight, top + frame_height);
  if (auto refusal = SizeRefusal(width, height, limits)) return *refusal;
  const bool empty = frame_width == 0 || frame_height == 0;
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (!empty && colours == nullptr) return Damaged("GIF", "it has no colour table");
  const std::size_t line_size = static_cast<std::size_t>(frame_width);
  std::vector<GifPixelType> lines;
  if (!empty && frame.Interlace) {
    if (!Holds(static_cast<std::uint64_t>(frame_width * frame_height), limits))
      return TooLarge(width, height, limits.memory);
    lines.resize(line_size * static_cast<std::size_t>(frame_height));
    for (int i = 0; i < frame_height; ++i) {
      const int y = GifRowAt(i, static_cast<int>(frame_height), true);
      if (DGifGetLine(gif, lines.data() + line_size * static_cast<std::size_t>(y),
                      static_cast<int>(frame_width)) == GIF_ERROR)
        return GifDamaged(source, gif->Error);
    }
  } else if (!empty) {
    lines.resize(line_size);
  }

  std::vector<std::uint8_t> row(static_cast<std::size_t>(width * 3));
  rows.Begin(static_cast<int>(width), static_cast<int>(height));
  for (std::int64_t y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 255);
    if (!empty && y >= top && y < top + frame_height) {
      const GifPixelType* line = lines.data();
      if (frame.Interlace) {
        line += line_size * static_cast<std::size_t>(y - top);
      } else if (DGifGetLine(gif, lines.data(), static_cast<int>(frame_width)) == GIF_ERROR) {
        return GifDamaged(source, gif->Error);
      }
      std::uint8_t* out = row.data() + static_cast<std::size_t>(left * 3);
      for (std::size_t x = 0; x < line_size; ++x) {
        const int index = line[x];
        // A transparent pixel, or one beyond the colour table, stays white.
        if (index == transparent || index >= colours->ColorCount) continue;
        const GifColorType& colour = colours->Colors[index];
        out[3 * x] = colour.Red;
        out[3 * x + 1] = colour.Green;
        out[3 * x + 2] = colour.Blue;
      }
    }
    rows.Row(row.data());
  }
  return {};
}

Outcome DecodeGif(Stream& stream, PictureRows& rows, const DecodeLimits& limits) {
  GifSource source{&stream};
  int error = 0;
  const std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&source, ReadGif, &error));
  if (!gif) return GifDamaged(source, error);
  if (gif->SWidth > 0 && gif->SHeight > 0)
    if (auto refusal = SizeRefusal(gif->SWidth, gif->SHeight, limits)) return *refusal;

  // Extensions before the first frame; a graphic control one gives its
  // transparent colour.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return GifDamaged(source, gif->Error);
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return GifDamaged(source, gif->Error);
      return DecodeGifFrame(gif.get(), source, transparent, rows, limits);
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

// An uncompressed BMP read a row at a time where the rows lie, as stb_image
// reads them: in 1, 4 or 8 bits an index into the colour table between the
// header and the pixels (black past its end); in 24 and 32 bits blue, green,
// red, and in 32 an alpha byte, unless every one of them is 0.
Outcome StreamBmp(PictureInput& input, const BmpLayout& layout, std::uint32_t header,
                  std::int64_t width, std::int64_t rows, bool top_down, bool alpha_byte,
                  PictureRows& out) {
  const int bits = layout.bits;
  const std::size_t bytes = static_cast<std::size_t>((width * bits + 7) / 8);
  const std::uint64_t stride = (bytes + 3) / 4 * 4;
  std::vector<std::uint8_t> row(bytes), rgb(static_cast<std::size_t>(width) * 3);
  const auto read = [&](std::int64_t file_row) {
    return input.ReadAt(layout.pixel_offset + stride * static_cast<std::uint64_t>(file_row), row) ==
           bytes;
  };
  std::uint8_t table[256][4] = {};
  if (bits <= 8) {
    const std::uint32_t entries = (layout.pixel_offset - 14 - header) / 4;
    if (entries == 0 || entries > 256) return Damaged("BMP", "invalid");
    if (input.ReadAt(14 + header, std::span(&table[0][0], entries * 4)) != entries * 4)
      return Damaged("BMP", "the file ends before its last row");
  }
  bool alpha = false;
  if (alpha_byte)
    for (std::int64_t r = 0; r < rows && !alpha; ++r) {
      if (!read(r)) return Damaged("BMP", "the file ends before its last row");
      for (std::size_t x = 3; x < bytes && !alpha; x += 4) alpha = row[x] != 0;
    }
  const std::size_t step = static_cast<std::size_t>(bits / 8);
  out.Begin(static_cast<int>(width), static_cast<int>(rows));
  for (std::int64_t y = 0; y < rows; ++y) {
    if (!read(top_down ? y : rows - 1 - y))
      return Damaged("BMP", "the file ends before its last row");
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      const std::uint8_t* p;
      if (bits == 8)
        p = table[row[x]];
      else if (bits == 4)
        p = table[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15];
      else if (bits == 1)
        p = table[(row[x / 8] >> (7 - x % 8)) & 1];
      else
        p = row.data() + step * x;
      const unsigned a = alpha ? p[3] : 255u;
      rgb[3 * x] = OnWhite(p[2], a);
      rgb[3 * x + 1] = OnWhite(p[1], a);
      rgb[3 * x + 2] = OnWhite(p[0], a);
    }
    out.Row(rgb.data());
  }
  return {};
}

Outcome DecodeBmp(PictureInput& input, std::span<const std::uint8_t> head, PictureRows& out,
                  const DecodeLimits& limits) {
  BmpLayout layout;
  if (auto refusal = BmpHeaderRefusal(head, layout)) return *refusal;
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(head.data(), static_cast<int>(head.size()), &width, &height,
                             &channels))
    return Damaged("BMP", "its header is invalid");
  if (width < 0) return Damaged("BMP", "its width is negative");
  // A negative height means rows top first; the size is the same.
  const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
  if (auto refusal = SizeRefusal(width, rows, limits)) return *refusal;

  // Every row must be there; the last one's padding may be left out.
  const std::uint64_t row_bits = static_cast<std::uint64_t>(width) * layout.bits;
  const std::uint64_t stride = (row_bits + 31) / 32 * 4;
  const std::uint64_t end =
      layout.pixel_offset + stride * static_cast<std::uint64_t>(rows - 1) + (row_bits + 7) / 8;
  const int wanted = channels == 4 ? 4 : 3;
  const std::uint64_t decoded = static_cast<std::uint64_t>(width) * rows * wanted;
  // stb_image holds the file and the picture; a plain one is read a row at a
  // time instead when they would not fit.
  // Plain: uncompressed in 1, 4, 8, 24 or 32 bits, or 32 bits with the usual
  // masks (blue, green, red and, from the fourth version of the header on,
  // alpha in the top byte).
  const std::uint32_t header = Le(head, 14, 4), compression = header == 12 ? 0 : Le(head, 30, 4);
  const bool masks = layout.bits == 32 && compression == 3 && head.size() >= 70 &&
                     (header == 40 || header == 108 || header == 124) &&
                     Le(head, 54, 4) == 0xFF0000 && Le(head, 58, 4) == 0xFF00 &&
                     Le(head, 62, 4) == 0xFF &&
                     (header == 40 || Le(head, 66, 4) == 0 || Le(head, 66, 4) == 0xFF000000);
  const bool plain =
      header != 12 && header != 56 &&
      ((compression == 0 && layout.bits != 16 && layout.pixel_offset >= 14 + header) || masks);
  const bool alpha_byte =
      layout.bits == 32 && (compression == 0 || (header != 40 && Le(head, 66, 4) == 0xFF000000));
  std::optional<WholeFile> file;
  if (Holds(end + decoded, limits)) file = ReadWhole(input, limits.memory - decoded);
  if (!file) {
    if (plain) return StreamBmp(input, layout, header, width, rows, height < 0, alpha_byte, out);
    return TooLarge(width, rows, limits.memory);
  }
  if (end > file->bytes.size()) return Damaged("BMP", "the file ends before its last row");
  if (file->bytes.size() > static_cast<std::size_t>(INT_MAX))
    return "The file is too large for a BMP picture: more than 2 GB.";

  int got_width = 0, got_height = 0, got_channels = 0;
  const std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_memory(file->bytes.data(), static_cast<int>(file->bytes.size()), &got_width,
                            &got_height, &got_channels, wanted));
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    return Damaged("BMP", reason != nullptr ? reason : "unknown error");
  }
  if (got_width != width || got_height != rows) return Damaged("BMP", "its size is inconsistent");
  file.reset();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
  out.Begin(width, static_cast<int>(rows));
  for (std::int64_t y = 0; y < rows; ++y) {
    const std::uint8_t* row = pixels.get() + static_cast<std::size_t>(y * width * wanted);
    if (wanted == 4) {
      RowOnWhite(row, rgb.data(), static_cast<std::size_t>(width));
      row = rgb.data();
    }
    out.Row(row);
  }
  return {};
}

// --- WebP: libwebp, and libwebpdemux for the first frame of an animation ---------
// The file is held whole. A still picture is decoded a row at a time (a
// lossless one is held whole by libwebp itself); an animation's first frame
// is decoded whole, its canvas not: the canvas's rows are made one at a time,
// white where the first frame does not cover it.

Outcome WebpRefusal(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return Damaged("WebP", "the file ends before its picture does");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "Unsupported WebP picture: it uses a feature libwebp cannot read.";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "Not enough memory to decode the picture.";
    default:
      return Damaged("WebP", "its data are invalid");
  }
}

struct DemuxDelete {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// What decoding a picture of this size holds: an animation's frame, decoded
// whole, its RGBA pixels, and for a lossless one as many again, libwebp's own.
std::uint64_t WebpBytes(std::int64_t width, std::int64_t height, int format) {
  return static_cast<std::uint64_t>(width * height) * (format == 2 ? 8 : 4);
}

// What libwebp holds of a still picture decoded a row at a time: a lossless
// one whole, at four bytes a pixel; a lossy one its alpha, at one.
std::uint64_t WebpRowBytes(const WebPBitstreamFeatures& features) {
  const auto pixels =
      static_cast<std::uint64_t>(features.width) * static_cast<std::uint64_t>(features.height);
  if (features.format != 1) return pixels * 4;
  return features.has_alpha ? pixels : 0;
}

struct Unmap {
  std::size_t size;
  void operator()(void* pages) const { munmap(pages, size); }
};

struct IdecDelete {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// A still picture, decoded a little of the file at a time into pages that
// are given back as soon as their rows are passed on: libwebp writes into
// one buffer for the whole picture, but only a few rows of it are ever in
// memory.
Outcome StreamWebp(std::span<const std::uint8_t> bytes, std::int64_t width, std::int64_t height,
                   PictureRows& out) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t size = stride * static_cast<std::size_t>(height);
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (pages == MAP_FAILED) return "Not enough memory to decode the picture.";
  const std::unique_ptr<void, Unmap> unmap(pages, Unmap{size});
  auto* buffer = static_cast<std::uint8_t*>(pages);
  const std::unique_ptr<WebPIDecoder, IdecDelete> decoder(
      WebPINewRGB(MODE_RGBA, buffer, size, static_cast<int>(stride)));
  if (!decoder) return "Not enough memory to decode the picture.";
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
  // Little at a time: a few hundred bytes of a flat picture hold many rows.
  constexpr std::size_t kStep = 256;
  std::size_t given = 0, released = 0;
  int passed = 0;
  bool begun = false;
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  while (status == VP8_STATUS_SUSPENDED && given < bytes.size()) {
    given = std::min(bytes.size(), given + kStep);
    status = WebPIUpdate(decoder.get(), bytes.data(), given);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) return WebpRefusal(status);
    int last = 0;
    if (WebPIDecGetRGB(decoder.get(), &last, nullptr, nullptr, nullptr) == nullptr) continue;
    if (!begun) out.Begin(static_cast<int>(width), static_cast<int>(height));
    begun = true;
    for (; passed < last; ++passed) {
      RowOnWhite(buffer + stride * static_cast<std::size_t>(passed), rgb.data(),
                 static_cast<std::size_t>(width));
      out.Row(rgb.data());
    }
    const std::size_t done = stride * static_cast<std::size_t>(passed) / page * page;
    if (done > released) {
      madvise(buffer + released, done - released, MADV_DONTNEED);
      released = done;
    }
  }
  if (status != VP8_STATUS_OK || passed != height)
    return Damaged("WebP", "the file ends before its picture does");
  return {};
}

// A still picture, or a frame's bitstream, decoded whole into RGBA.
VP8StatusCode DecodeWebpWhole(std::span<const std::uint8_t> bytes, std::int64_t width,
                              std::int64_t height, std::vector<std::uint8_t>& pixels) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return VP8_STATUS_INVALID_PARAM;
  pixels.assign(static_cast<std::size_t>(width * height * 4), 0);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(width * 4);
  config.output.u.RGBA.size = pixels.size();
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  return status;
}

Outcome DecodeWebp(PictureInput& input, std::span<const std::uint8_t> head, PictureRows& out,
                   const DecodeLimits& limits) {
  WebPBitstreamFeatures features;
  const VP8StatusCode header = WebPGetFeatures(head.data(), head.size(), &features);
  // A header longer than the first bytes is read with the rest of the file.
  if (header != VP8_STATUS_OK && header != VP8_STATUS_NOT_ENOUGH_DATA) return WebpRefusal(header);
  if (header == VP8_STATUS_OK) {
    if (auto refusal = SizeRefusal(features.width, features.height, limits)) return *refusal;
    if (!features.has_animation && !Holds(WebpRowBytes(features), limits))
      return TooLarge(features.width, features.height, limits.memory);
  }
  const std::optional<WholeFile> file = ReadWhole(input, limits.memory);
  if (!file)
    return "The file is larger than " + std::to_string(limits.memory >> 20) +
           " MB, too big for a WebP picture.";
  const std::span<const std::uint8_t> bytes = file->bytes;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return WebpRefusal(status);
  const std::int64_t width = features.width, height = features.height;
  if (auto refusal = SizeRefusal(width, height, limits)) return *refusal;

  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
  std::vector<std::uint8_t> pixels;
  // A file cut short: libwebp's incremental decoder takes what is there
  // for a picture that may yet go on.
  if (bytes.size() < 8 || Le(bytes, 4, 4) > bytes.size() - 8)
    return Damaged("WebP", "the file ends before its picture does");
  if (!features.has_animation) {
    if (!Holds(bytes.size() + WebpRowBytes(features), limits))
      return TooLarge(width, height, limits.memory);
    return StreamWebp(bytes, width, height, out);
  }

  // The first frame, on a canvas that is clear before it: as the
  // animation's decoder composes it, white where the frame is not.
  const WebPData data = {bytes.data(), bytes.size()};
  const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
  if (!demux || WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH) != width ||
      WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT) != height)
    return Damaged("WebP", "its animation is invalid");
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
    return Damaged("WebP", "its animation is invalid");
  struct Release {
    WebPIterator* frame;
    ~Release() { WebPDemuxReleaseIterator(frame); }
  } release{&frame};
  const std::int64_t left = frame.x_offset, top = frame.y_offset;
  const std::int64_t frame_width = frame.width, frame_height = frame.height;
  if (left + frame_width > width || top + frame_height > height)
    return Damaged("WebP", "its animation is invalid");
  WebPBitstreamFeatures frame_features;
  if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &frame_features) !=
          VP8_STATUS_OK ||
      frame_features.width != frame_width || frame_features.height != frame_height)
    return Damaged("WebP", "its first frame cannot be decoded");
  if (!Holds(bytes.size() + WebpBytes(frame_width, frame_height, frame_features.format), limits))
    return TooLarge(width, height, limits.memory);
  if (DecodeWebpWhole(std::span(frame.fragment.bytes, frame.fragment.size), frame_width,
                      frame_height, pixels) != VP8_STATUS_OK)
    return Damaged("WebP", "its first frame cannot be decoded");
  out.Begin(static_cast<int>(width), static_cast<int>(height));
  for (std::int64_t y = 0; y < height; ++y) {
    std::fill(rgb.begin(), rgb.end(), 255);
    if (y >= top && y < top + frame_height)
      RowOnWhite(pixels.data() + static_cast<std::size_t>((y - top) * frame_width * 4),
                 rgb.data() + static_cast<std::size_t>(left * 3),
                 static_cast<std::size_t>(frame_width));
    out.Row(rgb.data());
  }
  return {};
}

// Collects the rows into one picture.
class ImageRows : public PictureRows {
 public:
  explicit ImageRows(RgbImage& image) : image_(image) {}
  void Begin(int width, int height) override {
    image_.width = width;
    image_.height = height;
    image_.pixels.clear();
    image_.pixels.reserve(std::size_t{3} * static_cast<std::size_t>(width) *
                          static_cast<std::size_t>(height));
  }
  void Row(const std::uint8_t* rgb) override {
    image_.pixels.insert(image_.pixels.end(), rgb,
                         rgb + std::size_t{3} * static_cast<std::size_t>(image_.width));
  }

 private:
  RgbImage& image_;
};

}  // namespace

std::size_t MemoryPictureInput::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= file_.size()) return 0;
  const std::size_t count = std::min(out.size(), file_.size() - static_cast<std::size_t>(offset));
  std::memcpy(out.data(), file_.data() + offset, count);
  return count;
}

std::string DecodePictureRows(PictureInput& input, PictureRows& rows, const DecodeLimits& limits) {
  // The first bytes tell the format; a file that is no picture is refused
  // from them, unread. BMP and WebP headers are read from a few more.
  std::uint8_t head_bytes[512];
  const std::size_t head_size = input.ReadAt(0, std::span(head_bytes, 16));
  if (head_size == 0) return "The file is empty.";
  std::span<const std::uint8_t> head(head_bytes, head_size);
  const std::optional<Format> format = FormatOf(head);
  if (!format) return "Not a PNG, JPEG, GIF, BMP or WebP picture.";
  if (head_size == 16)
    head = std::span<const std::uint8_t>(head_bytes,
                                         16 + input.ReadAt(16, std::span(head_bytes).subspan(16)));
  try {
    Stream stream(input);
    switch (*format) {
      case Format::kPng:
        return DecodePng(stream, rows, limits);
      case Format::kJpeg:
        return DecodeJpeg(stream, rows, limits);
      case Format::kGif:
        return DecodeGif(stream, rows, limits);
      case Format::kBmp:
        return DecodeBmp(input, head, rows, limits);
      case Format::kWebp:
        return DecodeWebp(input, head, rows, limits);
    }
  } catch (const std::bad_alloc&) {
    return "Not enough memory to decode the picture.";
  }
  return "Not a PNG, JPEG, GIF, BMP or WebP picture.";
}

DecodeOutcome DecodePicture(std::span<const std::uint8_t> file, const DecodeLimits& limits) {
  MemoryPictureInput input(file);
  RgbImage image;
  ImageRows rows(image);
  std::string error = DecodePictureRows(input, rows, limits);
  if (!error.empty()) return {std::nullopt, std::move(error)};
  return {std::move(image), {}};
}

}  // namespace pixloom
