// Any bytes as a ".cat" backup: the line scan for the data lines, the
// hexadecimal data decoded as it comes in chunks, the picture table and the
// six pictures. The data range and the decoded bytes must agree with a plain
// reference however the text is cut into chunks; the pictures must read white
// past the image, and each must encode as the surface it is drawn on.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/backup.h"
#include "core/model/bmp_writer.h"
#include "core/model/line_scanner.h"
#include "core/runs/picture_run.h"
#include "fuzz/reference_lines.h"
#include "tests/support/surface_bitmap.h"

namespace {

using namespace pixloom;
using fuzzing::Check;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct Backup {
  bool found = false;
  std::uint64_t begin = 0, end = 0;  // the data lines' bytes
  std::vector<std::uint8_t> image;
  std::string bad_pair;
};

// The backup the slow way: the first line that is exactly "%Data Record",
// then every line after it but the last, pair by pair.
Backup ReferenceBackup(const std::vector<fuzzing::ReferenceLine>& lines) {
  Backup backup;
  std::size_t start = 0;
  while (start < lines.size() && lines[start].text != kBackupStartLine) ++start;
  if (start == lines.size()) return backup;
  backup.found = true;
  backup.begin = start + 1 < lines.size() ? lines[start + 1].begin : lines[start].begin;
  backup.end = lines.back().begin;
  for (std::size_t i = start + 1; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i].text;
    for (std::size_t j = 0; j + 1 < line.size(); j += 2) {
      const int high = HexValue(line[j]), low = HexValue(line[j + 1]);
      if (high < 0 || low < 0) {
        backup.bad_pair = line.substr(j, 2);
        return backup;
      }
      backup.image.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
  }
  return backup;
}

// The backup as a run reads it: its lines scanned up to the start line, the
// last line's start found from the end, then
// the range decoded, both in chunks of `chunk` bytes.
Backup ScanAndDecode(std::span<const std::uint8_t> text, std::size_t chunk) {
  Backup backup;
  BackupDataLines data;
  LineScanner scanner;
  auto take = [&data](const ScannedLine& line) { return data.Take(line); };
  fuzzing::FeedInChunks(
      text, chunk, [&](std::span<const std::uint8_t> bytes) { return scanner.Feed(bytes, take); });
  scanner.Finish(take);
  backup.found = data.found();
  if (!backup.found) return backup;
  backup.begin = data.begin();
  backup.end = data.End(LastLineBegin(text));
  Check(backup.begin <= backup.end && backup.end <= text.size());

  // Fed to the end even after a bad pair: a stopped decoder takes nothing more.
  BackupDataDecoder decoder;
  bool stopped = false;
  fuzzing::FeedInChunks(
      text.subspan(static_cast<std::size_t>(backup.begin),
                   static_cast<std::size_t>(backup.end - backup.begin)),
      chunk, [&](std::span<const std::uint8_t> bytes) {
        const std::size_t before = backup.image.size();
        const auto fed = decoder.Feed(bytes, backup.image);
        if (stopped)
          Check(!fed && fed.error().pair == backup.bad_pair && backup.image.size() == before);
        if (!fed) backup.bad_pair = fed.error().pair;
        stopped = !fed;
        return true;
      });
  Check(stopped == !backup.bad_pair.empty());
  return backup;
}

std::uint8_t ByteOrZero(const std::vector<std::uint8_t>& image, std::size_t at) {
  return at < image.size() ? image[at] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> text(data, size);
  const Backup reference = ReferenceBackup(fuzzing::ReferenceLines(text));
  for (const std::size_t chunk : {fuzzing::ChunkFromFirstByte(text), fuzzing::kRunChunk}) {
    const Backup backup = ScanAndDecode(text, chunk);
    Check(backup.found == reference.found);
    Check(backup.begin == reference.begin && backup.end == reference.end);
    Check(backup.image == reference.image);
    Check(backup.bad_pair == reference.bad_pair);
  }
  if (!reference.found || !reference.bad_pair.empty() || reference.image.size() > kBackupImageLimit)
    return 0;

  const std::vector<std::uint8_t>& image = reference.image;
  PictureConversion drawn;
  CalcPicture picture;
  std::vector<std::uint8_t> from_planes(kOutputBitmapSize), from_surface(kOutputBitmapSize);
  for (int k = 1; k <= kBackupPictures; ++k) {
    const std::size_t position = PicturePosition(image, k);
    Check(position ==
          (std::size_t{ByteOrZero(image, 1'037 + 2 * static_cast<std::size_t>(k))} << 8 |
           ByteOrZero(image, 1'038 + 2 * static_cast<std::size_t>(k))));
    DecodeBackupPicture(image, position, picture);
    for (int c = 1; c <= 3; ++c)
      for (int n = 0; n < kPlaneBytes; ++n)
        Check(picture.Plane(c).OrderByte(n) ==
              ByteOrZero(image, position + 1'024 * static_cast<std::size_t>(c - 1) +
                                    static_cast<std::size_t>(n)));
    // The bitmap a run saves is encoded from the planes; it must be the surface's.
    RenderPicture(drawn, picture);
    pixloom::testing::EncodeBitmapInto(
        *drawn.surface,
        std::span<std::uint8_t, kOutputBitmapSize>(from_surface.data(), from_surface.size()));
    EncodePictureInto(picture, std::span<std::uint8_t, kOutputBitmapSize>(from_planes.data(),
                                                                          from_planes.size()));
    Check(from_planes == from_surface);
  }
  // Positions beyond any image, up to the largest, read white.
  for (const std::size_t far : {image.size(), std::numeric_limits<std::size_t>::max() - 1'000}) {
    DecodeBackupPicture(image, far, picture);
    Check(picture == CalcPicture{});
  }
  return 0;
}
