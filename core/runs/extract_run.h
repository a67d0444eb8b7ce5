// A backup's picture memories written as files of their own: pixloom-cli's
// extract run. The caller reads the backup and picks the memories; the run
// writes them, never over the backup itself, asking before it replaces a file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/picture.h"
#include "core/runs/picture_run.h"
#include "core/runs/run_context.h"
#include "core/runs/run_result.h"

namespace pixloom {

// Why the extract run left a memory unwritten.
enum class ExtractRefusal {
  kOutputIsInput,  // the memory's file is the backup being read
  kCount,          // the number of refusals, not one of them
};

// The message of a refusal; `name` is the output file it is about.
std::string ExtractRefusalMessage(ExtractRefusal refusal, std::string_view name);

struct ExtractOptions {
  // False: picture files, as the bitmap run writes them with the default
  // creator text. True: bitmap files, or `encoding`'s files when set.
  bool bitmaps = false;
  std::optional<PictureEncoding> encoding = std::nullopt;
};

// One picture memory of a backup: its number (1 to 6) and its picture.
struct ExtractedPicture {
  int memory = 1;
  CalcPicture picture;
};

// Writes each of `pictures` to its file, BackupOutputName(base, memory,
// extension), `input` being the backup read. A file that is the backup itself
// is refused with its message and the next one written; an existing file is
// replaced when the user does not answer No. A write that fails shows its
// error and ends the run. kDone when every picture was written; otherwise the
// first refusal or question declined, or the write that failed. `written`
// holds the files written, in order.
RunResult ExtractPictures(const std::string& input, std::span<const ExtractedPicture> pictures,
                          const std::string& base, const ExtractOptions& options, RunContext& run);

}  // namespace pixloom
