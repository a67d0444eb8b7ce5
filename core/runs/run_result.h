// What every run gives back to its caller: how it ended, why it refused its
// input, the file error it met and the files it wrote. A caller never decodes
// a bool.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/files/files.h"
#include "core/model/bitmap_input.h"

namespace pixloom {

// Why the picture conversion refused its input; its values and texts are in
// core/runs/picture_run.h.
enum class PictureRefusal;
// Why the extract run left a file unwritten; its values and texts are in
// core/runs/extract_run.h.
enum class ExtractRefusal;

using Refusal = std::variant<BitmapRefusal, PictureRefusal, ExtractRefusal>;

enum class RunOutcome {
  kDone,       // the run did what it had to: the bitmap loaded, the files written
  kCancelled,  // the bitmap request was cancelled or a question declined
  kRefused,    // the input was refused with its message
  kAborted,    // the user answered Abort
  kFailed,     // a file could not be read or written
  kNoPicture,  // the input held no picture
};

struct RunResult {
  RunOutcome outcome = RunOutcome::kDone;
  std::optional<Refusal> refusal;    // when kRefused or kNoPicture
  std::optional<FileError> error;    // when kFailed
  std::vector<std::string> written;  // the files written, in order

  bool done() const { return outcome == RunOutcome::kDone; }

  static RunResult Ended(RunOutcome outcome) {
    RunResult result;
    result.outcome = outcome;
    return result;
  }
  static RunResult Refused(Refusal refusal, RunOutcome outcome = RunOutcome::kRefused) {
    RunResult result = Ended(outcome);
    result.refusal = refusal;
    return result;
  }
  static RunResult Failed(FileError error) {
    RunResult result = Ended(RunOutcome::kFailed);
    result.error = std::move(error);
    return result;
  }
  static RunResult Wrote(std::string path) {
    RunResult result;
    result.written.push_back(std::move(path));
    return result;
  }
};

}  // namespace pixloom
