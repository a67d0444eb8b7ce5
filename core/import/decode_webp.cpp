// WebP: libwebp, and libwebpdemux for the first frame of an animation.
// The file is held whole. A still picture, or an animation's first frame,
// is decoded a row at a time (a lossless one is held whole by libwebp
// itself); an animation's canvas is not held: its rows are made one at a
// time, white where the first frame does not cover it.
#include "core/import/decoder.h"

#include <sys/mman.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pixloom::decoding {
namespace {

Outcome WebpRefusal(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return Damaged("WebP", "the file ends before its picture does");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return Unsupported("WebP", "it uses a feature libwebp cannot read");
    case VP8_STATUS_OUT_OF_MEMORY:
      return Refusal(DecodeFailure::kNoMemory);
    default:
      return Damaged("WebP", "its data are invalid");
  }
}

struct DemuxDelete {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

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
  if (pages == MAP_FAILED) return Refusal(DecodeFailure::kNoMemory);
  const std::unique_ptr<void, Unmap> unmap(pages, Unmap{size});
  auto* buffer = static_cast<std::uint8_t*>(pages);
  const std::unique_ptr<WebPIDecoder, IdecDelete> decoder(
      WebPINewRGB(MODE_RGBA, buffer, size, static_cast<int>(stride)));
  if (!decoder) return Refusal(DecodeFailure::kNoMemory);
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

// A frame's rows placed on the canvas's, white about them: the canvas rows
// above the frame come with its first row, those below from Finish.
class OnCanvas : public PictureRows {
 public:
  OnCanvas(PictureRows& out, std::int64_t width, std::int64_t height, std::int64_t left,
           std::int64_t top)
      : out_(out),
        width_(width),
        height_(height),
        left_(left),
        top_(top),
        row_(static_cast<std::size_t>(width) * 3, 255) {}
  void Begin(int frame_width, int) override {
    frame_width_ = frame_width;
    out_.Begin(static_cast<int>(width_), static_cast<int>(height_));
    for (; given_ < top_; ++given_) out_.Row(row_.data());
  }
  void Row(const std::uint8_t* rgb) override {
    std::copy(rgb, rgb + std::size_t{3} * static_cast<std::size_t>(frame_width_),
              row_.begin() + left_ * 3);
    out_.Row(row_.data());
    std::fill(row_.begin(), row_.end(), 255);
    ++given_;
  }
  void Finish() {
    for (; given_ < height_; ++given_) out_.Row(row_.data());
  }

 private:
  PictureRows& out_;
  std::int64_t width_, height_, left_, top_;
  int frame_width_ = 0;
  std::int64_t given_ = 0;  // canvas rows
  std::vector<std::uint8_t> row_;
};

}  // namespace

Outcome DecodeWebp(PictureInput& input, std::span<const std::uint8_t> head, PictureRows& out,
                   const DecodeLimits& limits) {
  WebPBitstreamFeatures features;
  const VP8StatusCode header = WebPGetFeatures(head.data(), head.size(), &features);
  // A header longer than the first bytes is read with the rest of the file.
  if (header != VP8_STATUS_OK && header != VP8_STATUS_NOT_ENOUGH_DATA) return WebpRefusal(header);
  if (header == VP8_STATUS_OK) {
    if (Outcome sized = CheckSize(features.width, features.height, limits); !sized) return sized;
    if (!features.has_animation && !Holds(WebpRowBytes(features), limits))
      return TooLarge(features.width, features.height, limits.memory);
  }
  const std::optional<WholeFile> file = ReadWhole(input, limits.memory);
  if (!file) return Refusal(DecodeFailure::kWebpFileTooLarge, {Amount(limits.memory)});
  const std::span<const std::uint8_t> bytes = file->bytes;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return WebpRefusal(status);
  const std::int64_t width = features.width, height = features.height;
  if (Outcome sized = CheckSize(width, height, limits); !sized) return sized;

  // A file cut short: libwebp's incremental decoder takes what is there
  // for a picture that may yet go on.
  if (bytes.size() < 8 || ReadUintLE(bytes, 4, 4) > bytes.size() - 8)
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
  if (!Holds(bytes.size() + WebpRowBytes(frame_features), limits))
    return TooLarge(width, height, limits.memory);
  OnCanvas canvas(out, width, height, left, top);
  if (!StreamWebp(std::span(frame.fragment.bytes, frame.fragment.size), frame_width, frame_height,
                  canvas))
    return Damaged("WebP", "its first frame cannot be decoded");
  canvas.Finish();
  return {};
}

// Collects the rows into one picture.

}  // namespace pixloom::decoding
