// Any bytes as a ".cat" file for info, check and extract: read whole, the
// answer must be what the conversion itself does with the same file, run
// through its own streaming readers (the backup's start line from the top,
// its last line from the end, the data decoded into the temporary file, every
// picture of a picture file), and the findings must lie on the file's lines,
// in their order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli_support/cat_info.h"
#include "cli_support/cat_lint.h"
#include "core/model/backup.h"
#include "core/model/cat_reader.h"
#include "core/runs/picture_run.h"
#include "fuzz/memory_host.h"
#include "fuzz/reference_lines.h"

namespace {

using namespace pixloom;
using fuzzing::Check;

// A picture as the run hands it to its encoding: its three planes' bytes.
std::vector<std::uint8_t> PlaneBytes(const CalcPicture& picture) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(3 * kPlaneBytes);
  for (int c = 1; c <= 3; ++c)
    for (int n = 0; n < kPlaneBytes; ++n) bytes.push_back(picture.Plane(c).OrderByte(n));
  return bytes;
}

struct Conversion {
  RunResult result;
  MemoryFiles files;
};

// The picture conversion of `file`, with the temporary file kept.
void Convert(std::span<const std::uint8_t> file, Conversion& conversion) {
  conversion.files.files["in.cat"].assign(file.begin(), file.end());
  fuzzing::QuietServices services;
  RunContext context{services, conversion.files};
  PictureConversion state;
  state.input_picture_path = "in.cat";
  state.output_bitmap_path = "out.bmp";
  PictureOptions options;
  options.display_progress = false;
  options.delete_temp_backup = false;
  options.encoding = PictureEncoding{".bmp", PlaneBytes};
  conversion.result = ConvertPictureFile(state, options, context);
}

const std::vector<std::uint8_t>& Written(const Conversion& conversion, std::size_t i) {
  return conversion.files.files.at(conversion.result.written.at(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const CatReading reading = ReadCat(file);
  Check(reading.kind == KindOf(file));

  Conversion run;
  Convert(file, run);
  Check(!run.result.error);
  if (reading.refusal) {
    Check(run.result.refusal && *run.result.refusal == Refusal{*reading.refusal});
    Check(run.result.written.empty());
  } else {
    Check(run.result.done() && !run.result.refusal);
  }

  if (reading.kind == CatKind::kBackup) {
    // The temporary file holds what was decoded: nothing without a start
    // line, the bytes before a bad pair, a too-big image whole.
    const auto temp = run.files.files.find("in.tmp");
    Check(temp != run.files.files.end());
    Check(temp->second ==
          (reading.backup.found_start ? reading.backup.image : std::vector<std::uint8_t>{}));
    Check(reading.memories.size() == (reading.refusal ? 0u : 6u));
    if (!reading.refusal) {
      Check(run.result.written.size() == 6);
      for (std::size_t k = 0; k < reading.memories.size(); ++k)
        Check(Written(run, k) == PlaneBytes(reading.memories[k].picture));
    }
  } else if (!reading.refusal) {
    Check(run.result.written.size() == reading.pictures.size());
    for (std::size_t i = 0; i < reading.pictures.size(); ++i) {
      const PictureFileEntry& entry = reading.pictures[i];
      Check(Written(run, i) == PlaneBytes(entry.picture));
      Check(!entry.memory || IsPictureMemory(*entry.memory));
    }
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
