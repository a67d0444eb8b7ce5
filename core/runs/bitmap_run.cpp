#include "core/runs/bitmap_run.h"

#include <algorithm>
#include <span>

#include "core/model/bitmap_input.h"
#include "core/model/output_names.h"
#include "core/model/picture_text.h"
#include "core/runs/overwrite_question.h"
#include "core/system/system_text.h"

namespace pixloom {
namespace {

constexpr std::string_view kCannotCreateOutput =
    "Can't create outputfile,\rpossible cause:\rThe Folder doesn't exist";

// The observer is told of changes only: a progress bar repaints at each.
void SetProgress(BitmapConversion& conversion, ConversionObserver& observer, int percent) {
  if (conversion.progress == percent) return;
  conversion.progress = percent;
  observer.OnProgress(percent);
}

// The mapping pass's progress at bitmap byte p: 1 at byte 118, 51 at 4,213.
constexpr int MappingPercent(std::size_t p) { return static_cast<int>(100 * p / 8'192); }

// The bitmap buffer is 50,000 bytes; a host that hands a smaller one gets it
// grown with zeros, so that no check or pass reads past its end.
void EnsureBufferSize(BitmapConversion& conversion) {
  if (conversion.buffer.size() < kBitmapBufferSize) conversion.buffer.resize(kBitmapBufferSize, 0);
}

RunResult Refuse(BitmapConversion& conversion, RunContext& run, BitmapRefusal refusal,
                 std::string_view message) {
  run.prompts.ShowMessage(MessageKind::kPlain, message);
  ResetBitmapPage(conversion, run);
  return RunResult::Refused(refusal);
}

RunResult Refuse(BitmapConversion& conversion, RunContext& run, BitmapRefusal refusal) {
  return Refuse(conversion, run, refusal, BitmapRefusalMessage(refusal));
}

void ShowElapsed(BitmapConversion& conversion, RunContext& run) {
  conversion.elapsed = FormatSeconds(MillisecondsBetween(conversion.start_moment, run.clock.Now()),
                                     run.clock.DecimalSeparator());
  run.observer.OnElapsed(conversion.elapsed);
}

// Mapping pass, writing pass, the write in one piece, the beep.
RunResult WritePictureFile(BitmapConversion& conversion, const BitmapOptions& options,
                           RunContext& run) {
  conversion.start_moment = run.clock.Now();
  if (const RunOutcome mapped = MapBitmapPixels(conversion, options, run.prompts, run.observer);
      mapped != RunOutcome::kDone)
    return RunResult::Ended(mapped);

  const std::string date_time = FormatDateTime(run.clock, run.clock.Now());
  BuildBitmapPictureText(conversion, options, run.observer, date_time);

  const auto* data = reinterpret_cast<const std::uint8_t*>(conversion.picture_text.data());
  if (auto written = run.files.WriteFile(conversion.output_picture_path,
                                         std::span(data, conversion.picture_text.size()));
      !written) {
    // The next run starts from empty, so that it writes exactly one picture.
    conversion.picture_text.clear();
    run.prompts.ShowMessage(MessageKind::kError, written.error().Message());
    return RunResult::Failed(written.error());
  }
  run.prompts.Beep();
  ShowElapsed(conversion, run);
  return RunResult::Wrote(conversion.output_picture_path);
}

}  // namespace

RunResult LoadBitmap(BitmapConversion& conversion, RunContext& run,
                     std::optional<std::string_view> output) {
  EnsureBufferSize(conversion);
  const std::string& path = conversion.input_bitmap_path;
  if (!run.files.IsFile(path)) return Refuse(conversion, run, BitmapRefusal::kNoFile);

  const Result<FileContents, FileError> read = run.files.ReadFile(path, kBitmapBufferSize);
  if (read && read->too_big) return Refuse(conversion, run, BitmapRefusal::kTooBig);
  if (!read) {
    run.prompts.ShowMessage(MessageKind::kError, read.error().Message());
    ResetBitmapPage(conversion, run);
    return RunResult::Failed(read.error());
  }

  // The buffer keeps earlier files' bytes beyond the end of a shorter one:
  // zero them, so that neither the checks nor the mapping ever see them.
  const std::size_t size = std::min(read->bytes.size(), conversion.buffer.size());
  std::copy_n(read->bytes.begin(), size, conversion.buffer.begin());
  std::fill(conversion.buffer.begin() + static_cast<std::ptrdiff_t>(size), conversion.buffer.end(),
            std::uint8_t{0});

  if (const auto checked = CheckBitmap(std::span(conversion.buffer).first(size)); !checked)
    return Refuse(conversion, run, checked.error().refusal, checked.error().Message());

  ConversionObserver& observer = run.observer;
  observer.OnInputBitmap(path);
  // A file that cannot be shown is still converted.
  if (!observer.OnBitmapLoaded(path)) observer.OnBitmapCleared();
  conversion.output_picture_path = output ? std::string(*output) : PictureFilePathFor(path);
  observer.OnOutputPictureFile(conversion.output_picture_path);
  return RunResult{};
}

RunResult ConvertBitmap(BitmapConversion& conversion, const BitmapOptions& options,
                        RunContext& run) {
  HostPrompts& prompts = run.prompts;
  if (conversion.input_bitmap_path.empty()) {
    std::optional<std::string> chosen = run.prompts.RequestBitmapFile();
    if (!chosen) return RunResult::Ended(RunOutcome::kCancelled);
    conversion.input_bitmap_path = std::move(*chosen);
    if (RunResult load = LoadBitmap(conversion, run); !load.done()) return load;
  }

  if (run.files.IsFile(conversion.output_picture_path)) {
    // Only No declines; any other way of closing the question counts as Yes.
    if (prompts.Confirm(ConfirmButtons::kYesNo,
                        OverwriteQuestion(OverwriteTarget::kPictureFile,
                                          conversion.output_picture_path)) == ConfirmAnswer::kNo)
      return RunResult::Ended(RunOutcome::kCancelled);
    // Learn whether the file can be replaced without touching it: the old
    // file stays as it is until the new text replaces it whole.
    if (auto probed = run.files.ProbeWritable(conversion.output_picture_path); !probed) {
      prompts.ShowMessage(MessageKind::kPlain, kCannotCreateOutput);
      return RunResult::Failed(probed.error());
    }
  }

  RunResult result = WritePictureFile(conversion, options, run);
  if (result.outcome == RunOutcome::kFailed) return result;
  ResetBitmapPage(conversion, run);
  ShowElapsed(conversion, run);
  return result;
}

void ResetBitmapPage(BitmapConversion& conversion, RunContext& run) {
  ConversionObserver& observer = run.observer;
  conversion.picture_text.clear();
  observer.OnInputBitmap("");
  observer.OnOutputPictureFile("");
  conversion.input_bitmap_path.clear();
  conversion.output_picture_path.clear();
  conversion.picture_memory = 1;
  observer.OnPictureMemory(1);
  SetProgress(conversion, observer, 0);
  observer.OnBitmapCleared();
}

RunOutcome MapBitmapPixels(BitmapConversion& conversion, const BitmapOptions& options,
                           HostPrompts& prompts, ConversionObserver& observer) {
  EnsureBufferSize(conversion);
  const std::optional<std::size_t> first_invalid =
      MapPixels(std::span(conversion.buffer).subspan<kBitmapPixelOffset, kBitmapPixelBytes>(),
                PixelMapperFor(options.casio_palette, options.black_to_blue), conversion.picture);

  // The progress is the percentage of the byte being mapped, from 1 at the
  // first pixel byte to 51 at the last, and the question comes at the first
  // invalid pixel's byte. The pixels are mapped in one sweep; the progress
  // steps and the question then follow in the order the bytes gave them.
  int next = MappingPercent(kBitmapPixelOffset);
  auto advance_to = [&](int percent) {
    for (; next <= percent; ++next) SetProgress(conversion, observer, next);
  };
  if (first_invalid) {
    advance_to(MappingPercent(kBitmapPixelOffset + *first_invalid));
    if (prompts.Confirm(ConfirmButtons::kAbortIgnore, kInvalidColourQuestion) ==
        ConfirmAnswer::kAbort)
      return RunOutcome::kAborted;
  }
  advance_to(MappingPercent(kBitmapMinimumSize - 1));
  return RunOutcome::kDone;
}

void BuildBitmapPictureText(BitmapConversion& conversion, const BitmapOptions& options,
                            ConversionObserver& observer, std::string_view date_time) {
  // Picture files are text in the system's own 8-bit encoding.
  const std::string creator = SystemEightBitText(options.creator);
  const PictureTrailer trailer{FeedbackAddress(), date_time, creator};
  BuildPictureText(
      conversion.picture_text, conversion.picture, conversion.picture_memory, trailer,
      [&conversion, &observer] { SetProgress(conversion, observer, conversion.progress + 1); });
}

}  // namespace pixloom
