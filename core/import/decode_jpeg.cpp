// JPEG: libjpeg-turbo.
// libjpeg reports errors by calling error_exit, which must not return: ours
// longjmps back to the setjmp in the step that called into it (ReadJpegHeader,
// CalculateOutputSize, StartJpeg, ReadJpegRows). The steps hold no object
// with a destructor where the jump can come, and everything the decoding
// fills lives in their caller's frame, so the jump skips nothing C++ must
// run.
#include "core/import/decoder.h"

#include <jerror.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <span>
#include <vector>

#include "core/system/memory.h"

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
// Our own codes for those refusals, beside libjpeg's message codes (which
// are never negative).
constexpr int kTooManyScans = -1;
constexpr int kTooManyPasses = -2;

struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  int code;
  char message[JMSG_LENGTH_MAX];
};

// A progressive JPEG decoded at an eighth shows each block of a component
// whose colour is not halved (the lightness, and every component of a
// picture whose colour is full size) as one pixel, from the block's DC
// coefficient alone: libjpeg's 1 x 1 inverse DCT reads nothing else. The
// scans that bring only such a component's AC coefficients change no pixel,
// and they are most of the file. This filter passes the file on without
// them, their entropy-coded bytes skipped unread up to the next marker;
// what is left is still a well-formed progression. Everything else (DC
// scans, the colour's scans, tables, markers) passes as it is.
class ScanFilter {
 public:
  // Turns the filter on if some component of `info`, its output size set,
  // is shown at a pixel a block. Pass then takes the file from inside the
  // first scan's data on, where libjpeg stopped reading its header.
  bool Start(const jpeg_decompress_struct& info) {
    if (!info.progressive_mode) return false;
    for (int c = 0; c < info.num_components; ++c) {
      const jpeg_component_info& component = info.comp_info[c];
#if JPEG_LIB_VERSION >= 70
      const bool one = component.DCT_h_scaled_size == 1 && component.DCT_v_scaled_size == 1;
#else
      const bool one = component.DCT_scaled_size == 1;
#endif
      if (one) dc_only_.push_back(component.component_id);
    }
    return on();
  }
  bool on() const { return !dc_only_.empty(); }

  // Appends to `out` what libjpeg is to read of `in`, the bytes that come
  // after those passed before.
  void Pass(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    const std::uint8_t* at = in.data();
    const std::uint8_t* const end = at + in.size();
    while (at < end) {
      switch (state_) {
        case State::kData: {
          // Up to the next 0xFF, at memchr's speed.
          const auto* ff = static_cast<const std::uint8_t*>(
              std::memchr(at, 0xFF, static_cast<std::size_t>(end - at)));
          const std::uint8_t* stop = ff ? ff : end;
          if (!skipping_) out.insert(out.end(), at, stop);
          at = stop;
          if (ff) state_ = State::kAfterFF, ++at;
          break;
        }
        case State::kAfterFF: {
          const std::uint8_t b = *at++;
          if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {  // a stuffed 0xFF, a restart
            if (!skipping_) out.insert(out.end(), {0xFF, b});
            state_ = State::kData;
          } else if (b == 0xFF) {  // fill before a marker
            if (!skipping_) out.push_back(0xFF);
          } else if (b == 0xDA) {  // a scan: kept or skipped once its header is read
            header_.clear();
            state_ = State::kScanHeader;
          } else {
            skipping_ = false;
            out.insert(out.end(), {0xFF, b});
            if (b == 0xD9)
              state_ = State::kRest;
            else if (b == 0xD8 || b == 0x01)
              state_ = State::kData;
            else
              length_bytes_ = 0, segment_ = 0, state_ = State::kLength;
          }
          break;
        }
        case State::kLength:  // a marker segment's length, passed on
          out.push_back(*at);
          segment_ = segment_ << 8 | *at++;
          if (++length_bytes_ == 2) {
            segment_ = segment_ >= 2 ? segment_ - 2 : 0;
            state_ = segment_ > 0 ? State::kSegment : State::kData;
          }
          break;
        case State::kSegment: {
          const std::size_t count =
              std::min<std::size_t>(segment_, static_cast<std::size_t>(end - at));
          out.insert(out.end(), at, at + count);
          at += count;
          segment_ -= count;
          if (segment_ == 0) state_ = State::kData;
          break;
        }
        case State::kScanHeader:
          header_.push_back(*at++);
          if (header_.size() >= 2 &&
              header_.size() == std::max<std::size_t>(2, ReadUintBE(header_, 0, 2))) {
            skipping_ = Skipped();
            if (!skipping_) {
              out.insert(out.end(), {0xFF, 0xDA});
              out.insert(out.end(), header_.begin(), header_.end());
            }
            state_ = State::kData;
          }
          break;
        case State::kRest:
          out.insert(out.end(), at, end);
          at = end;
          break;
      }
    }
  }

 private:
  enum class State { kData, kAfterFF, kLength, kSegment, kScanHeader, kRest };

  // Whether the scan whose header (length first) is header_ brings AC
  // coefficients of one component shown at a pixel a block, and nothing else.
  bool Skipped() const {
    // Length, component count, one component (id, tables), Ss, Se, Ah/Al.
    if (header_.size() != 8 || header_[2] != 1) return false;
    const int id = header_[3], first = header_[5];
    return first > 0 && std::find(dc_only_.begin(), dc_only_.end(), id) != dc_only_.end();
  }

  std::vector<int> dc_only_;  // component ids
  State state_ = State::kData;
  bool skipping_ = false;
  int length_bytes_ = 0;
  std::size_t segment_ = 0;
  std::vector<std::uint8_t> header_;
};

// Our source manager: the input's bytes as the stream gives them, or as the
// scan filter leaves them, and an end marker made up, with a warning, where
// they end.
struct JpegSource {
  jpeg_source_mgr manager;  // first: libjpeg hands back a pointer to it
  Stream* stream;
  ScanFilter filter;
  std::vector<std::uint8_t> filtered;  // what libjpeg reads while the filter is on
};

// libjpeg holds a progressive file's coefficients in "virtual arrays" that
// it takes from malloc and clears itself: for a 12-megapixel photograph
// 36 MB, every page of it faulted in and then cleared again, which took
// most of the file's import. These arrays take the place of libjpeg's: each
// is one block of memory that comes from the system already clear, in huge
// pages where the system offers them, so that faulting it in is cheap.
// Their size was checked against the memory limit before they are asked
// for.
class BlockArrays {
 public:
  BlockArrays() = default;
  BlockArrays(const BlockArrays&) = delete;
  BlockArrays& operator=(const BlockArrays&) = delete;
  ~BlockArrays() {
    for (Array& array : arrays_) Release(array);
  }

  // libjpeg's methods for block arrays, replaced by ours on `info`, which
  // must have this as its client data.
  void Install(jpeg_decompress_struct& info) {
    realize_ = info.mem->realize_virt_arrays;
    info.mem->request_virt_barray = Request;
    info.mem->realize_virt_arrays = Realize;
    info.mem->access_virt_barray = Access;
  }

 private:
  struct Array {
    JDIMENSION width = 0, height = 0;  // in blocks
    void* memory = nullptr;
    std::size_t bytes = 0;
    std::vector<JBLOCKROW> rows;
  };

  static BlockArrays& Of(j_common_ptr info) {
    return *static_cast<BlockArrays*>(info->client_data);
  }

  static jvirt_barray_ptr Request(j_common_ptr info, int pool, boolean, JDIMENSION width,
                                  JDIMENSION height, JDIMENSION) {
    if (pool != JPOOL_IMAGE) ERREXIT1(info, JERR_BAD_POOL_ID, pool);
    // Nothing may throw through libjpeg: a failed allocation is its error.
    Array* array = nullptr;
    try {
      array = &Of(info).arrays_.emplace_back();  // a list's elements stay put
    } catch (const std::bad_alloc&) {
    }
    if (!array) ERREXIT1(info, JERR_OUT_OF_MEMORY, 9);
    array->width = width, array->height = height;
    return reinterpret_cast<jvirt_barray_ptr>(array);
  }

  static void Realize(j_common_ptr info) {
    BlockArrays& self = Of(info);
    self.realize_(info);  // libjpeg's own sample arrays
    for (Array& array : self.arrays_) {
      if (array.memory) continue;
      const std::size_t row = std::size_t{array.width} * sizeof(JBLOCK);
      bool rows = true;
      try {
        array.rows.resize(array.height);
      } catch (const std::bad_alloc&) {
        rows = false;
      }
      if (!rows) ERREXIT1(info, JERR_OUT_OF_MEMORY, 9);
      array.bytes = std::max<std::size_t>(row * array.height, 1);
      array.memory = ClearMemory(array.bytes);
      if (!array.memory) ERREXIT1(info, JERR_OUT_OF_MEMORY, 9);
      for (JDIMENSION y = 0; y < array.height; ++y)
        array.rows[y] = reinterpret_cast<JBLOCKROW>(static_cast<char*>(array.memory) + y * row);
    }
  }

  static JBLOCKARRAY Access(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION start,
                            JDIMENSION count, boolean) {
    auto& array = *reinterpret_cast<Array*>(handle);
    if (!array.memory || start > array.height || count > array.height - start)
      ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    return array.rows.data() + start;
  }

  static void Release(Array& array) {
    if (!array.memory) return;
    ReleaseClearMemory(array.memory, array.bytes);
    array.memory = nullptr;
  }

  void (*realize_)(j_common_ptr) = nullptr;
  std::list<Array> arrays_;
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
  BlockArrays arrays;  // freed after the destructor's body has let libjpeg go

  JpegDecoder() {
    std::memset(&info, 0, sizeof info);
    std::memset(&errors, 0, sizeof errors);
    std::memset(&progress, 0, sizeof progress);
    std::memset(&source.manager, 0, sizeof source.manager);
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
    errors.code = kTooManyScans;
  else if (d.passed > d.work_limit)
    errors.code = kTooManyPasses;
  else
    return;
  std::longjmp(errors.jump, 1);
}

void JpegInitSource(j_decompress_ptr) {}

boolean JpegFill(j_decompress_ptr info) {
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  auto chunk = source->stream->Next();
  if (source->filter.on()) {
    // Nothing may throw through libjpeg: a failed allocation is its error.
    bool held = true;
    try {
      source->filtered.clear();
      while (!chunk.empty()) {
        source->filter.Pass(chunk, source->filtered);
        if (!source->filtered.empty()) break;
        chunk = source->stream->Next();
      }
    } catch (const std::bad_alloc&) {
      held = false;
    }
    if (!held) ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    chunk = source->filtered;
  }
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

Outcome JpegRefusal(const JpegDecoder& d, const DecodeLimits& limits) {
  switch (d.errors.code) {
    case kTooManyScans:
      return Damaged("JPEG", "more than " + std::to_string(kJpegScanLimit) + " scans");
    case kTooManyPasses:
      return Unsupported(
          "JPEG", "its scans pass over it more than " + std::to_string(kJpegPassLimit) + " times");
    case JERR_NO_BACKING_STORE:
    case JERR_OUT_OF_MEMORY:
      if (d.info.image_width == 0) return Refusal(DecodeFailure::kNoMemory);
      return TooLarge(d.info.image_width, d.info.image_height, limits.memory);
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED:
      return Unsupported("JPEG", d.errors.message);
    default:
      return Damaged("JPEG", d.errors.message);
  }
}

// Each step that libjpeg may stop with an error: the failure is what
// JpegRefusal makes of the error.
Outcome ReadJpegHeader(JpegDecoder& d, Stream& stream, const DecodeLimits& limits) {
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
  if (setjmp(d.errors.jump)) return JpegRefusal(d, limits);
  jpeg_create_decompress(&d.info);
  d.info.mem->max_memory_to_use =
      static_cast<long>(std::min<std::uint64_t>(limits.memory, LONG_MAX));
  d.info.progress = &d.progress.manager;
  d.info.src = &d.source.manager;
  d.info.client_data = &d.arrays;
  d.arrays.Install(d.info);
  jpeg_read_header(&d.info, TRUE);
  return {};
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

// Turns the scan filter on where it skips something. libjpeg stopped
// reading at the first scan's data; what it has yet to read of the bytes
// it was given goes through the filter too. Without AC coefficients block
// smoothing would make some up for the blocks shown whole; none is shown.
Outcome CalculateOutputSize(JpegDecoder& d, const DecodeLimits& limits) {
  if (setjmp(d.errors.jump)) return JpegRefusal(d, limits);
  jpeg_calc_output_dimensions(&d.info);
  return {};
}

void SkipUnseenScans(JpegDecoder& d) {
  JpegSource& source = d.source;
  if (!source.filter.Start(d.info)) return;
  d.info.do_block_smoothing = FALSE;
  const std::vector<std::uint8_t> unread(
      source.manager.next_input_byte,
      source.manager.next_input_byte + source.manager.bytes_in_buffer);
  source.filtered.clear();
  source.filter.Pass(unread, source.filtered);
  source.manager.next_input_byte = source.filtered.data();
  source.manager.bytes_in_buffer = source.filtered.size();
}

Outcome StartJpeg(JpegDecoder& d, const DecodeLimits& limits) {
  if (setjmp(d.errors.jump)) return JpegRefusal(d, limits);
  jpeg_start_decompress(&d.info);
  return {};
}

// Rows top first to `rows`; a CMYK file goes through `rgb` a row at a time.
Outcome ReadJpegRows(JpegDecoder& d, PictureRows& rows, bool cmyk, const DecodeLimits& limits) {
  if (setjmp(d.errors.jump)) return JpegRefusal(d, limits);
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
  return {};
}

}  // namespace

Outcome DecodeJpeg(Stream& stream, PictureRows& rows, const DecodeLimits& limits) {
  JpegDecoder d;
  if (Outcome header = ReadJpegHeader(d, stream, limits); !header) return header;
  const std::int64_t width = d.info.image_width, height = d.info.image_height;
  if (Outcome sized = CheckSize(width, height, limits); !sized) return sized;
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
  if (Outcome sized = CalculateOutputSize(d, limits); !sized) return sized;
  SkipUnseenScans(d);
  if (Outcome started = StartJpeg(d, limits); !started) return started;
  const std::size_t out_width = d.info.output_width;
  d.row.resize(out_width * (cmyk ? 4 : 3));
  if (cmyk) d.rgb.resize(out_width * 3);
  rows.Begin(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height));
  return ReadJpegRows(d, rows, cmyk, limits);
}

}  // namespace pixloom::decoding
