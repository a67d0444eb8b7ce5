// GIF: giflib, the first frame alone.
// The frame is placed on the logical screen, white where it does not cover
// it and where it is transparent; a frame reaching past a screen too small
// for it (or of no size) takes the screen with it, as browsers do.
#include "core/import/decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace pixloom::decoding {
namespace {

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
  if (Outcome sized = CheckSize(width, height, limits); !sized) return sized;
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

}  // namespace

Outcome DecodeGif(Stream& stream, PictureRows& rows, const DecodeLimits& limits) {
  GifSource source{&stream};
  int error = 0;
  const std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&source, ReadGif, &error));
  if (!gif) return GifDamaged(source, error);
  if (gif->SWidth > 0 && gif->SHeight > 0)
    if (Outcome sized = CheckSize(gif->SWidth, gif->SHeight, limits); !sized) return sized;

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

}  // namespace pixloom::decoding
