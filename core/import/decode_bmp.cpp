// BMP: stb_image, and SDL2 for run-length coded ones.
// stb_image reads 1, 4, 8, 16, 24 and 32 bits a pixel, bit fields and alpha
// masks, headers of 40, 56, 108 and 124 bytes, and OS/2's first, 12-byte one
// (in truecolour only: it misplaces the colour table there, so those with
// one are refused here). It reads zeros past the end of the file, so a file
// cut short is refused here from its header before stb_image sees it, and so
// is what it cannot read, with a better reason than it gives.
// It reads no run-length coded BMP (RLE8, RLE4): SDL2's BMP reader does,
// through the input as an SDL_RWops of ours; it needs no SDL_Init. SDL2 is
// opened the first time such a picture comes: linked, it would bring its
// sound and display libraries, some forty, into every run of pixloom-cli.
#include "core/import/decoder.h"

#include <SDL_error.h>
#include <SDL_rwops.h>
#include <SDL_surface.h>
#include <dlfcn.h>
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pixloom::decoding {
namespace {

// A plain BMP whose file and picture are larger than this together is read
// a row at a time, never held whole.
constexpr std::uint64_t kStbPlainBytes = std::uint64_t{48} << 20;

struct BmpLayout {
  std::uint32_t header = 0;  // its size: 12 for OS/2's first
  std::uint32_t compression = 0;
  std::uint32_t pixel_offset = 0;
  int bits = 0;
};

// The header fields that decide whether stb_image is asked at all.
Result<BmpLayout, DecodeError> CheckBmpHeader(std::span<const std::uint8_t> file) {
  BmpLayout layout;
  if (file.size() < 30) return Damaged("BMP", "the file ends inside its header");
  const std::uint32_t header = layout.header = ReadUintLE(file, 14, 4);
  const bool os2 = header == 12;
  if (!os2 && header != 40 && header != 56 && header != 108 && header != 124)
    return Refusal(DecodeFailure::kBmpHeader, {std::to_string(header)});
  if (!os2 && file.size() < 34) return Damaged("BMP", "the file ends inside its header");
  layout.pixel_offset = ReadUintLE(file, 10, 4);
  layout.bits = static_cast<int>(ReadUintLE(file, os2 ? 24 : 28, 2));
  const std::uint32_t compression = layout.compression = os2 ? 0 : ReadUintLE(file, 30, 4);
  // none, run-length coded in 8 or 4 bits, or bit fields
  if (compression > 3) return Refusal(DecodeFailure::kBmpCompressed);
  const int bits = layout.bits;
  if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4))
    return Damaged("BMP", "its run-length coding does not match its " + std::to_string(bits) +
                              " bits a pixel");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Refusal(DecodeFailure::kBmpDepth, {std::to_string(bits)});
  if (os2 && bits < 24) return Refusal(DecodeFailure::kBmpOs2Colours);
  // stb_image takes the colour table to fill the gap before the pixels: with
  // no room for one entry it would read colours it never set.
  if (bits <= 8 && layout.pixel_offset < 14 + header + 4)
    return Damaged("BMP", "it has no colour table");
  return layout;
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

// The input read in order from where the reader seeks, through a buffer:
// SDL2's BMP reader asks for a run-length coded picture a byte at a time,
// stb_image for 128 bytes.
struct BufferedInput {
  explicit BufferedInput(PictureInput& input) : input(input) {}

  // Up to `wanted` bytes into `out`: fewer at the end of the file.
  std::size_t Read(std::uint8_t* out, std::size_t wanted) {
    std::size_t got = 0;
    while (got < wanted && Fill()) {
      const std::size_t from = static_cast<std::size_t>(at - buffer_start);
      const std::size_t step = std::min(wanted - got, buffer_size - from);
      std::memcpy(out + got, buffer.data() + from, step);
      got += step;
      at += step;
    }
    if (got < wanted) ran_out = true;
    return got;
  }

  // True when the byte at `at` is in the buffer, read if it was not; false
  // at the end of the file.
  bool Fill() {
    if (at >= buffer_start && at < buffer_start + buffer_size) return true;
    buffer_start = at;
    buffer_size = input.ReadAt(at, buffer);
    return buffer_size > 0;
  }

  PictureInput& input;
  std::uint64_t at = 0;  // where the reader reads next
  bool ran_out = false;  // it asked for bytes past the end

 private:
  std::uint64_t buffer_start = 0;  // the offset of buffer's first byte
  std::size_t buffer_size = 0;     // bytes of buffer that hold the file
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(std::size_t{64} << 10);
};

BufferedInput& SourceOf(SDL_RWops* rw) {
  return *static_cast<BufferedInput*>(rw->hidden.unknown.data1);
}

Sint64 RwSize(SDL_RWops*) { return -1; }

// -1 when it cannot: SDL2 then says so itself.
Sint64 RwSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  BufferedInput& source = SourceOf(rw);
  const Sint64 from = whence == RW_SEEK_SET   ? 0
                      : whence == RW_SEEK_CUR ? static_cast<Sint64>(source.at)
                                              : -1;
  if (from < 0 || from + offset < 0) return -1;
  source.at = static_cast<std::uint64_t>(from + offset);
  return static_cast<Sint64>(source.at);
}

std::size_t RwRead(SDL_RWops* rw, void* out, std::size_t size, std::size_t count) {
  if (size == 0 || count > SIZE_MAX / size) return 0;
  return SourceOf(rw).Read(static_cast<std::uint8_t*>(out), size * count) / size;
}

std::size_t RwWrite(SDL_RWops*, const void*, std::size_t, std::size_t) { return 0; }
int RwClose(SDL_RWops*) { return 0; }

// What is used of SDL2, once it is open.
struct Sdl {
  decltype(&SDL_LoadBMP_RW) load_bmp;
  decltype(&SDL_FreeSurface) free_surface;
  decltype(&SDL_GetError) error;
};

// SDL2, opened on first use and kept; null when it is not installed.
const Sdl* OpenSdl() {
  static const std::optional<Sdl> sdl = []() -> std::optional<Sdl> {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    Sdl found{reinterpret_cast<decltype(&SDL_LoadBMP_RW)>(dlsym(library, "SDL_LoadBMP_RW")),
              reinterpret_cast<decltype(&SDL_FreeSurface)>(dlsym(library, "SDL_FreeSurface")),
              reinterpret_cast<decltype(&SDL_GetError)>(dlsym(library, "SDL_GetError"))};
    if (!found.load_bmp || !found.free_surface || !found.error) return std::nullopt;
    return found;
  }();
  return sdl ? &*sdl : nullptr;
}

// A run-length coded BMP, held whole by SDL2 at a byte a pixel (its rows
// padded to four), then given a row at a time: each index's colour, black
// past the colour table's end. Pixels the coding skips keep index 0.
Outcome DecodeRleBmp(PictureInput& input, std::int64_t width, std::int64_t rows, PictureRows& out,
                     const DecodeLimits& limits) {
  const std::uint64_t pitch = (static_cast<std::uint64_t>(width) + 3) / 4 * 4;
  if (!Holds(pitch * static_cast<std::uint64_t>(rows), limits))
    return TooLarge(width, rows, limits.memory);
  const Sdl* sdl = OpenSdl();
  if (sdl == nullptr) return Refusal(DecodeFailure::kBmpNoSdl);
  BufferedInput source(input);
  SDL_RWops rw{};
  rw.size = RwSize;
  rw.seek = RwSeek;
  rw.read = RwRead;
  rw.write = RwWrite;
  rw.close = RwClose;
  rw.type = SDL_RWOPS_UNKNOWN;
  rw.hidden.unknown.data1 = &source;
  const auto free_surface = [sdl](SDL_Surface* surface) { sdl->free_surface(surface); };
  const std::unique_ptr<SDL_Surface, decltype(free_surface)> surface(sdl->load_bmp(&rw, 0),
                                                                     free_surface);
  if (!surface) {
    if (source.ran_out) return Damaged("BMP", "the file ends before its last row");
    return Damaged("BMP", sdl->error());
  }
  const SDL_Palette* palette = surface->format->palette;
  if (surface->format->BytesPerPixel != 1 || palette == nullptr || surface->w != width ||
      surface->h != rows)
    return Damaged("BMP", "its size is inconsistent");
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
  out.Begin(static_cast<int>(width), static_cast<int>(rows));
  for (std::int64_t y = 0; y < rows; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      const SDL_Color black{0, 0, 0, 255};
      const SDL_Color& colour = row[x] < palette->ncolors ? palette->colors[row[x]] : black;
      rgb[3 * x] = colour.r;
      rgb[3 * x + 1] = colour.g;
      rgb[3 * x + 2] = colour.b;
    }
    out.Row(rgb.data());
  }
  return {};
}

}  // namespace

Outcome DecodeBmp(PictureInput& input, std::span<const std::uint8_t> head, PictureRows& out,
                  const DecodeLimits& limits) {
  const Result<BmpLayout, DecodeError> checked = CheckBmpHeader(head);
  if (!checked) return Fail(checked.error());
  const BmpLayout& layout = *checked;
  const std::uint32_t header = layout.header, compression = layout.compression;
  if (compression == 1 || compression == 2) {
    const auto width = static_cast<std::int32_t>(ReadUintLE(head, 18, 4));
    const auto height = static_cast<std::int32_t>(ReadUintLE(head, 22, 4));
    // Rows run-length coded come bottom first, always.
    if (height < 0) return Damaged("BMP", "it is run-length coded and its height is negative");
    if (width < 0) return Damaged("BMP", "its width is negative");
    if (Outcome sized = CheckSize(width, height, limits); !sized) return sized;
    return DecodeRleBmp(input, width, height, out, limits);
  }
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(head.data(), static_cast<int>(head.size()), &width, &height,
                             &channels))
    return Damaged("BMP", "its header is invalid");
  if (width < 0) return Damaged("BMP", "its width is negative");
  // A negative height means rows top first; the size is the same.
  const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
  if (Outcome sized = CheckSize(width, rows, limits); !sized) return sized;

  // Every row must be there; the last one's padding may be left out.
  const std::uint64_t row_bits = static_cast<std::uint64_t>(width) * layout.bits;
  const std::uint64_t stride = (row_bits + 31) / 32 * 4;
  const std::uint64_t end =
      layout.pixel_offset + stride * static_cast<std::uint64_t>(rows - 1) + (row_bits + 7) / 8;
  const int wanted = channels == 4 ? 4 : 3;
  const std::uint64_t decoded = static_cast<std::uint64_t>(width) * rows * wanted;
  // stb_image holds the picture; a plain one is read a row at a time instead
  // when it and its file would be large, or when it would not fit.
  // Plain: uncompressed in 1, 4, 8, 24 or 32 bits, or 32 bits with the usual
  // masks (blue, green, red and, from the fourth version of the header on,
  // alpha in the top byte).
  const bool masks =
      layout.bits == 32 && compression == 3 && head.size() >= 70 &&
      (header == 40 || header == 108 || header == 124) && ReadUintLE(head, 54, 4) == 0xFF0000 &&
      ReadUintLE(head, 58, 4) == 0xFF00 && ReadUintLE(head, 62, 4) == 0xFF &&
      (header == 40 || ReadUintLE(head, 66, 4) == 0 || ReadUintLE(head, 66, 4) == 0xFF000000);
  const bool plain =
      header != 12 && header != 56 &&
      ((compression == 0 && layout.bits != 16 && layout.pixel_offset >= 14 + header) || masks);
  const bool alpha_byte =
      layout.bits == 32 &&
      (compression == 0 || (header != 40 && ReadUintLE(head, 66, 4) == 0xFF000000));
  if (!Holds(decoded, limits) || (plain && end + decoded > kStbPlainBytes)) {
    if (plain) return StreamBmp(input, layout, header, width, rows, height < 0, alpha_byte, out);
    return TooLarge(width, rows, limits.memory);
  }
  std::uint8_t last = 0;
  if (input.ReadAt(end - 1, std::span(&last, 1)) != 1)
    return Damaged("BMP", "the file ends before its last row");
  if (end > static_cast<std::uint64_t>(INT_MAX)) return Refusal(DecodeFailure::kBmpFileTooLarge);

  // stb_image reads the file through callbacks, never holding it whole.
  BufferedInput source(input);
  stbi_io_callbacks callbacks;
  callbacks.read = [](void* user, char* data, int size) {
    return static_cast<int>(static_cast<BufferedInput*>(user)->Read(
        reinterpret_cast<std::uint8_t*>(data), static_cast<std::size_t>(std::max(size, 0))));
  };
  callbacks.skip = [](void* user, int count) {
    auto& reader = *static_cast<BufferedInput*>(user);
    reader.at = count < 0 && static_cast<std::uint64_t>(-std::int64_t{count}) > reader.at
                    ? 0
                    : reader.at + static_cast<std::uint64_t>(std::int64_t{count});
  };
  callbacks.eof = [](void* user) { return static_cast<BufferedInput*>(user)->Fill() ? 0 : 1; };
  int got_width = 0, got_height = 0, got_channels = 0;
  const std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_callbacks(
      &callbacks, &source, &got_width, &got_height, &got_channels, wanted));
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    return Damaged("BMP", reason != nullptr ? reason : "unknown error");
  }
  if (got_width != width || got_height != rows) return Damaged("BMP", "its size is inconsistent");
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

}  // namespace pixloom::decoding
