// Any bytes as a ".cat" file for info, check and extract: read whole, the
// answer must be what the run's own streaming readers give (the backup's
// image decoded in one piece from its data lines, every picture of a picture
// file), and the findings must lie on the file's lines, in their order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/backup.h"
#include "core/cat_info.h"
#include "core/cat_lint.h"
#include "core/cat_reader.h"
#include "core/line_scanner.h"
#include "core/picture_run.h"
#include "fuzz/reference_lines.h"

namespace {

using namespace pixloom;
using fuzzing::Check;

// A backup's image as the run decodes it: the data lines' range handed over
// in the run's chunks.
struct RunDecoded {
  bool found = false;
  std::vector<std::uint8_t> image;
  std::string bad_pair;
};
RunDecoded DecodeAsTheRun(std::span<const std::uint8_t> file, std::size_t chunk) {
  RunDecoded decoded;
  BackupDataLines data;
  LineScanner scanner;
  const auto take = [&data](const ScannedLine& line) { return data.Take(line); };
  scanner.Feed(file, take);
  scanner.Finish(take);
  decoded.found = data.found();
  if (!decoded.found) return decoded;
  const auto begin = static_cast<std::size_t>(data.begin());
  const auto end = static_cast<std::size_t>(data.End(LastLineBegin(file)));
  BackupDataDecoder decoder;
  fuzzing::FeedInChunks(
      file.subspan(begin, end - begin), chunk,
      [&](std::span<const std::uint8_t> bytes) { return decoder.Feed(bytes, decoded.image); });
  decoded.bad_pair = std::string(decoder.BadPair());
  return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const CatReading reading = ReadCat(file);
  Check(reading.kind == KindOf(file));

  if (reading.kind == CatKind::kBackup) {
    const RunDecoded run = DecodeAsTheRun(file, fuzzing::ChunkFromFirstByte(file));
    Check(reading.backup.found_start == run.found);
    Check(reading.backup.image == run.image);
    Check(reading.backup.bad_pair == run.bad_pair);
    Check(reading.memories.size() == (reading.refusal ? 0u : 6u));
  } else if (!reading.refusal) {
    // Every "Color:1", each decoded from its own windows.
    std::size_t c = 0;
    for (const PictureFileEntry& entry : reading.pictures) {
      c = FindPicture(file, c + (c == 0 ? 0 : 1));
      Check(entry.position == c);
      CalcPicture picture;
      DecodePicture(file, c, picture);
      Check(entry.picture == picture);
      Check(!entry.memory || (*entry.memory >= 1 && *entry.memory <= 6));
    }
    Check(FindPicture(file, c + 1) == std::string_view::npos);
  }

  const LintReport report = LintCat(file);
  const auto lines = static_cast<std::uint64_t>(std::count(file.begin(), file.end(), '\n')) + 1;
  Check(report.kind == reading.kind);
  Check(report.findings.size() <= kMostFindings + 1);
  std::uint64_t last = 0;
  bool not_a_cat_file = false, bad_pair = false;
  for (const LintFinding& finding : report.findings) {
    Check(finding.line >= last && finding.line <= lines && !finding.message.empty());
    last = finding.line;
    not_a_cat_file = not_a_cat_file || finding.code == LintCode::kNotACatFile;
    bad_pair = bad_pair || finding.code == LintCode::kBadPair;
  }
  if (report.findings.size() <= kMostFindings) {
    Check(not_a_cat_file == (reading.kind == CatKind::kPictureFile &&
                             FindPicture(file, 1) == std::string_view::npos));
    Check(bad_pair == (reading.refusal == PictureRefusal::kBadPair));
  }
  return 0;
}
