// JPEG: libjpeg-turbo.
// libjpeg reports errors by calling error_exit, which must not return: ours
// longjmps back to the setjmp in ReadJpegHeader or ReadJpegPixels. Those two
// hold no object with a destructor, and everything the decoding fills lives
// in their caller's frame, so the jump skips nothing C++ must run.
#include "core/import/decoder.h"

#include <jerror.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

// clang-format off
#include <cstdio>  // jpeglib.h uses FILE and size_t without including what defines them
#include <jpeglib.h>
// clang-format on

namespace pixloom::decoding {
namespace {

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

}  // namespace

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

}  // namespace pixloom::decoding
