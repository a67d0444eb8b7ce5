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

// The bar repaints at every change, so it is only told about changes.
void SetProgress(BitmapPageState& page, BitmapPageView& view, int percent) {
  if (page.progress == percent) return;
  page.progress = percent;
  view.SetProgress(percent);
}

// The mapping pass's progress at bitmap byte p: 1 at byte 118, 51 at 4,213.
constexpr int MappingPercent(std::size_t p) { return static_cast<int>(100 * p / 8'192); }

// The bitmap buffer is 50,000 bytes; a host that hands a smaller one gets it
// grown with zeros, so that no check or pass reads past its end.
void EnsureBufferSize(BitmapPageState& page) {
  if (page.buffer.size() < kBitmapBufferSize) page.buffer.resize(kBitmapBufferSize, 0);
}

RunResult Refuse(BitmapPageState& page, RunContext& run, BitmapRefusal refusal,
                 std::string_view message) {
  run.services.ShowMessage(MessageKind::kPlain, message);
  ResetBitmapPage(page, run);
  return RunResult::Refused(refusal);
}

RunResult Refuse(BitmapPageState& page, RunContext& run, BitmapRefusal refusal) {
  return Refuse(page, run, refusal, BitmapRefusalMessage(refusal));
}

void ShowElapsed(BitmapPageState& page, RunContext& run) {
  page.elapsed = FormatSeconds(MillisecondsBetween(page.start_moment, run.services.Now()),
                               run.services.DecimalSeparator());
  run.bitmap_page.ShowElapsed(page.elapsed);
}

// Mapping pass, writing pass, the write in one piece, the beep.
RunResult WritePictureFile(BitmapPageState& page, const BitmapOptions& options, RunContext& run) {
  ToolkitServices& services = run.services;
  page.start_moment = services.Now();
  if (!MapBitmapPixels(page, options, services, run.bitmap_page))
    return RunResult::Ended(RunOutcome::kAborted);

  const std::string date_time = FormatDateTime(services, services.Now());
  BuildBitmapPictureText(page, options, run.bitmap_page, date_time);

  const auto* data = reinterpret_cast<const std::uint8_t*>(page.picture_text.data());
  if (auto written =
          run.files.WriteFile(page.output_picture_path, std::span(data, page.picture_text.size()));
      !written) {
    // The next run starts from empty, so that it writes exactly one picture.
    page.picture_text.clear();
    services.ShowMessage(MessageKind::kError, written.error().Message());
    return RunResult::Failed(written.error());
  }
  services.Beep();
  ShowElapsed(page, run);
  return RunResult::Wrote(page.output_picture_path);
}

}  // namespace

RunResult LoadBitmap(BitmapPageState& page, RunContext& run,
                     std::optional<std::string_view> output) {
  EnsureBufferSize(page);
  const std::string& path = page.input_bitmap_path;
  if (!run.files.IsFile(path)) return Refuse(page, run, BitmapRefusal::kNoFile);

  const Result<FileContents, FileError> read = run.files.ReadFile(path, kBitmapBufferSize);
  if (read && read->too_big) return Refuse(page, run, BitmapRefusal::kTooBig);
  if (!read) {
    run.services.ShowMessage(MessageKind::kError, read.error().Message());
    ResetBitmapPage(page, run);
    return RunResult::Failed(read.error());
  }

  // The buffer keeps earlier files' bytes beyond the end of a shorter one:
  // zero them, so that neither the checks nor the mapping ever see them.
  const std::size_t size = std::min(read->bytes.size(), page.buffer.size());
  std::copy_n(read->bytes.begin(), size, page.buffer.begin());
  std::fill(page.buffer.begin() + static_cast<std::ptrdiff_t>(size), page.buffer.end(),
            std::uint8_t{0});

  if (const auto checked = CheckBitmap(std::span(page.buffer).first(size)); !checked)
    return Refuse(page, run, checked.error().refusal, checked.error().Message());

  BitmapPageView& view = run.bitmap_page;
  view.ShowInputBitmapPath(path);
  // A file the toolkit cannot show is still converted; the preview stays blank.
  if (!view.ShowBitmapPreview(path)) view.ClearBitmapPreview();
  page.output_picture_path = output ? std::string(*output) : PictureFilePathFor(path);
  view.ShowOutputPicturePath(page.output_picture_path);
  return RunResult{};
}

RunResult ConvertBitmap(BitmapPageState& page, const BitmapOptions& options, RunContext& run) {
  ToolkitServices& services = run.services;
  if (page.input_bitmap_path.empty()) {
    std::optional<std::string> chosen = run.bitmap_page.RequestBitmapFile();
    if (!chosen) return RunResult::Ended(RunOutcome::kCancelled);
    page.input_bitmap_path = std::move(*chosen);
    if (RunResult load = LoadBitmap(page, run); !load.done()) return load;
  }

  if (run.files.IsFile(page.output_picture_path)) {
    // Only No declines; any other way of closing the box counts as Yes.
    if (services.Confirm(ConfirmButtons::kYesNo, OverwriteQuestion(OverwriteTarget::kPictureFile,
                                                                   page.output_picture_path)) ==
        ConfirmAnswer::kNo)
      return RunResult::Ended(RunOutcome::kCancelled);
    // Learn whether the file can be replaced without touching it: the old
    // file stays as it is until the new text replaces it whole.
    if (auto probed = run.files.ProbeWritable(page.output_picture_path); !probed) {
      services.ShowMessage(MessageKind::kPlain, kCannotCreateOutput);
      return RunResult::Failed(probed.error());
    }
  }

  RunResult result = WritePictureFile(page, options, run);
  if (result.outcome == RunOutcome::kFailed) return result;
  ResetBitmapPage(page, run);
  ShowElapsed(page, run);
  return result;
}

void ResetBitmapPage(BitmapPageState& page, RunContext& run) {
  BitmapPageView& view = run.bitmap_page;
  page.picture_text.clear();
  view.ShowInputBitmapPath("");
  view.ShowOutputPicturePath("");
  page.input_bitmap_path.clear();
  page.output_picture_path.clear();
  page.picture_memory = 1;
  view.ShowPictureMemory(1);
  SetProgress(page, view, 0);
  view.ClearBitmapPreview();
}

bool MapBitmapPixels(BitmapPageState& page, const BitmapOptions& options, ToolkitServices& services,
                     BitmapPageView& view) {
  EnsureBufferSize(page);
  const std::optional<std::size_t> first_invalid =
      MapPixels(std::span(page.buffer).subspan<kBitmapPixelOffset, kBitmapPixelBytes>(),
                PixelMapperFor(options.casio_palette, options.black_to_blue), page.picture);

  // The bar shows the percentage of the byte being mapped, from 1 at the
  // first pixel byte to 51 at the last, and the question comes at the first
  // invalid pixel's byte. The pixels are mapped in one sweep; the bar's steps
  // and the question then follow in the order the bytes gave them.
  int next = MappingPercent(kBitmapPixelOffset);
  auto advance_to = [&](int percent) {
    for (; next <= percent; ++next) SetProgress(page, view, next);
  };
  if (first_invalid) {
    advance_to(MappingPercent(kBitmapPixelOffset + *first_invalid));
    if (services.Confirm(ConfirmButtons::kAbortIgnore, kInvalidColourQuestion) ==
        ConfirmAnswer::kAbort)
      return false;
  }
  advance_to(MappingPercent(kBitmapMinimumSize - 1));
  return true;
}

void BuildBitmapPictureText(BitmapPageState& page, const BitmapOptions& options,
                            BitmapPageView& view, std::string_view date_time) {
  // Picture files are text in the system's own 8-bit encoding.
  const std::string creator = SystemEightBitText(options.creator);
  const PictureTrailer trailer{FeedbackAddress(), date_time, creator};
  BuildPictureText(page.picture_text, page.picture, page.picture_memory, trailer,
                   [&page, &view] { SetProgress(page, view, page.progress + 1); });
}

}  // namespace pixloom
