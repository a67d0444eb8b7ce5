// Any bytes as a ".cat" picture file: the line scan in chunks and the check
// for a backup's name, the scan for pictures, the decoding of every picture
// found, the drawing and the bitmap. The line scanner, the fast decoder, the
// drawing and the encoder must agree with plain reference versions of
// themselves, line by line, pixel by pixel and byte by byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/backup.h"
#include "core/model/bmp_writer.h"
#include "core/model/cat_reader.h"
#include "core/model/line_scanner.h"
#include "core/runs/picture_run.h"
#include "fuzz/reference_lines.h"
#include "tests/support/picture_cells.h"
#include "tests/support/surface_bitmap.h"

namespace {

using namespace pixloom;
using fuzzing::Check;
using pixloom::testing::ByteColumnOfOrder;
using pixloom::testing::RowOfOrder;

// Every line the scanner reports, fed in chunks of `chunk` bytes, must be
// the reference's line of the same index.
void CheckEveryLine(std::span<const std::uint8_t> file, std::size_t chunk,
                    const std::vector<fuzzing::ReferenceLine>& lines) {
  std::size_t seen = 0;
  auto compare = [&](const ScannedLine& line) {
    Check(seen < lines.size() && line.index == seen);
    const fuzzing::ReferenceLine& expected = lines[seen];
    Check(line.begin == expected.begin && line.length == expected.text.size());
    Check(line.last == (seen + 1 == lines.size()));
    Check(line.head() == std::string_view(expected.text)
                             .substr(0, std::min(expected.text.size(), ScannedLine::kHeadSize)));
    Check(line.Is(kBackupMarkerLine) == (expected.text == kBackupMarkerLine));
    Check(line.last || line.next() == lines[seen + 1].begin);
    ++seen;
    return true;
  };
  LineScanner scanner;
  fuzzing::FeedInChunks(file, chunk, [&](std::span<const std::uint8_t> bytes) {
    Check(scanner.Feed(bytes, compare));
    return true;
  });
  scanner.Finish(compare);
  Check(seen == lines.size());
}

// A backup names itself on one of its first 21 lines. Scanned as a run does,
// stopping at the name or at the 22nd line; no line is reported after that.
void CheckBackupName(std::span<const std::uint8_t> file, std::size_t chunk,
                     const std::vector<fuzzing::ReferenceLine>& lines) {
  bool backup = false;
  std::size_t seen = 0;
  auto look = [&](const ScannedLine& line) {
    Check(!backup && line.index == seen++ && seen <= kBackupMarkerLines + 1);
    if (line.index >= kBackupMarkerLines) return false;
    backup = line.Is(kBackupMarkerLine);
    return !backup;
  };
  LineScanner scanner;
  bool stopped = false;
  fuzzing::FeedInChunks(file, chunk, [&](std::span<const std::uint8_t> bytes) {
    stopped = !scanner.Feed(bytes, look);
    return !stopped;
  });
  if (stopped) Check(!scanner.Feed(file, look));  // a stopped scan takes nothing more
  scanner.Finish(look);

  std::size_t name = 0;
  while (name < lines.size() && name < kBackupMarkerLines && lines[name].text != kBackupMarkerLine)
    ++name;
  const bool expected = name < lines.size() && name < kBackupMarkerLines;
  Check(backup == expected);
  Check(seen == (expected ? name + 1 : std::min(lines.size(), kBackupMarkerLines + 1)));
}

// A plane the slow way: the window's characters without CR and LF, the
// first 2,048 of them as digits, each setting four cells of one plane byte.
void ReferencePlane(std::span<const std::uint8_t> file, std::size_t start, ColourPlane& plane) {
  std::string digits;
  for (std::size_t i = start; i < file.size() && i - start < kPlaneWindowSize; ++i)
    if (file[i] != '\r' && file[i] != '\n') digits += static_cast<char>(file[i]);
  plane.Clear();
  for (std::size_t d = 0; d < digits.size() && d < kPlaneDigits; ++d) {
    const char c = digits[d];
    int value = 0;
    if (c >= '1' && c <= '9') value = c - '0';
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    const int n = static_cast<int>(d / 2);
    const int b = ByteColumnOfOrder(n), y = RowOfOrder(n);
    for (int bit = 0; bit < 4; ++bit)
      if ((value >> (3 - bit)) & 1)
        plane.SetPixel(8 * b + 4 * static_cast<int>(d % 2) + bit, y, true);
  }
}

// The next "Color:1" the slow way: every position from `from`, never 0.
std::size_t ReferenceFind(std::span<const std::uint8_t> file, std::size_t from) {
  for (std::size_t at = from == 0 ? 1 : from; at + kPictureMark.size() <= file.size(); ++at)
    if (std::memcmp(file.data() + at, kPictureMark.data(), kPictureMark.size()) == 0) return at;
  return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);

  const std::vector<fuzzing::ReferenceLine> lines = fuzzing::ReferenceLines(file);
  for (const std::size_t chunk : {fuzzing::ChunkFromFirstByte(file), fuzzing::kRunChunk}) {
    CheckEveryLine(file, chunk, lines);
    CheckBackupName(file, chunk, lines);
  }

  PictureConversion drawn;
  CalcPicture picture, reference;
  std::vector<std::uint8_t> bitmap(kOutputBitmapSize), from_planes(kOutputBitmapSize);
  // A few pictures are enough to cover every path; a file of nothing but
  // "Color:1" would otherwise take long for each input. Asking from 0 still
  // never examines the first byte.
  std::size_t from = 0;
  for (int pictures = 0; pictures < 3; ++pictures) {
    const std::size_t c = FindPicture(file, from);
    Check(c == ReferenceFind(file, from));
    if (c == std::string_view::npos) break;
    from = c + 1;

    DecodePicture(file, c, picture);
    for (int p = 1; p <= 3; ++p) {
      const std::size_t start = c + kPlaneWindowOffsets[p - 1];
      ReferencePlane(file, start, reference.Plane(p));
    }
    Check(picture == reference);

    RenderPicture(drawn, picture);
    pixloom::testing::EncodeBitmapInto(
        *drawn.surface, std::span<std::uint8_t, kOutputBitmapSize>(bitmap.data(), bitmap.size()));
    // The bitmap a run saves is encoded from the planes; it must be the surface's.
    EncodePictureInto(picture, std::span<std::uint8_t, kOutputBitmapSize>(from_planes.data(),
                                                                          from_planes.size()));
    Check(from_planes == bitmap);
    for (int y = 0; y < kPictureHeight; ++y)
      for (int x = 0; x < kPictureWidth; ++x) {
        const Rgb colour = DisplayColour(picture.DrawnColour(x, y));
        Check(drawn.surface->Pixel(x, y) == colour);
        const std::size_t at = kOutputPixelOffset +
                               kOutputRowSize * static_cast<std::size_t>(63 - y) +
                               3 * static_cast<std::size_t>(x);
        Check(bitmap[at] == colour.b && bitmap[at + 1] == colour.g && bitmap[at + 2] == colour.r);
      }
  }
  return 0;
}
