#include "core/picture_run.h"

#include <array>
#include <cstring>
#include <span>
#include <type_traits>

#include "core/backup.h"
#include "core/bmp_writer.h"
#include "core/cat_reader.h"
#include "core/paths.h"

namespace pixloom {
namespace {

// A refusal's message is `head`, then the detail (the input path or the bad
// pair) when the refusal has one, then `tail`.
struct RefusalText {
  MessageKind kind;
  std::string_view head;
  std::string_view tail;
};

// In the order of PictureRefusal.
constexpr std::array<RefusalText, 6> kRefusalTexts = {{
    {MessageKind::kPlain, "Input File:\r", "\rDoesn't Exist."},
    {MessageKind::kPlain, "Can't open file:\rIt exeeds buffer.\r(File to big)", {}},
    {MessageKind::kPlain, "File doesn't contain a .Cat picture.", {}},
    {MessageKind::kPlain, "This is not a valid backup.", {}},
    // A number the platform could not parse; the error box adds the ".".
    {MessageKind::kError, "'$", "' is not a valid integer value"},
    {MessageKind::kPlain, "File exeeds buffer. procedure stopped.", {}},
}};

const RefusalText& TextOf(PictureRefusal refusal) {
  return kRefusalTexts[static_cast<std::size_t>(refusal)];
}

bool HasDetail(PictureRefusal refusal) {
  return refusal == PictureRefusal::kInputMissing || refusal == PictureRefusal::kBadPair;
}

std::string OverwriteQuestion(const std::string& path) {
  std::string text = "Bitmap '";
  text += path;
  text += "'\ralready exist, Overwrite?";
  return text;
}

// Picture k >= 2 of a picture file: "[k].bmp".
std::string NumberedEnding(int k) {
  std::string ending = "[";
  ending += std::to_string(k);
  ending += "].bmp";
  return ending;
}

// "Convert .Cat to .Bmp" is disabled while a run lasts and enabled again on
// every way out of it.
class ConvertButtonHold {
 public:
  ConvertButtonHold(PicturePageState& page, ToolkitServices& services)
      : page_(page), services_(services) {
    page_.convert_enabled = false;
    services_.SetCatButtonEnabled(false);
  }
  ConvertButtonHold(const ConvertButtonHold&) = delete;
  ConvertButtonHold& operator=(const ConvertButtonHold&) = delete;
  ~ConvertButtonHold() {
    page_.convert_enabled = true;
    services_.SetCatButtonEnabled(true);
  }

 private:
  PicturePageState& page_;
  ToolkitServices& services_;
};

// One run's result, and how it tells the user why it stopped.
class Run {
 public:
  Run(PicturePageState& page, const PictureOptions& options, RunContext& context)
      : page(page), options(options), services(context.services), files(context.files) {}

  PictureRunResult& Refuse(PictureRefusal refusal, std::string_view detail = {}) {
    services.ShowMessage(PictureRefusalKind(refusal), PictureRefusalMessage(refusal, detail));
    result.refusal = refusal;
    result.outcome =
        refusal == PictureRefusal::kNoPicture ? RunOutcome::kNoPicture : RunOutcome::kRefused;
    return result;
  }

  PictureRunResult& Fail(const FileError& error) {
    services.ShowMessage(MessageKind::kError, error.Message());
    result.error = error;
    result.outcome = RunOutcome::kFailed;
    return result;
  }

  // Draws the picture, then saves the view under `name`. False when the file
  // could not be written; the error box has been shown.
  bool RenderAndSave(const CalcPicture& picture, const std::string& name, bool repaint) {
    RenderPicture(page, picture);
    if (repaint) services.RepaintPictureView(*page.surface);
    // The view's bitmap file, encoded from the planes it was just drawn from
    // rather than read back from it: the same bytes, in about a quarter of the time.
    EncodePictureInto(picture, bitmap_);
    if (auto error = files.WriteFile(name, bitmap_)) {
      Fail(*error);
      return false;
    }
    result.written.push_back(name);
    return true;
  }

  PicturePageState& page;
  const PictureOptions& options;
  ToolkitServices& services;
  FileSystem& files;
  PictureRunResult result;

 private:
  std::array<std::uint8_t, kOutputBitmapSize> bitmap_{};
};

// Every "Color:1" of the file starts one picture; each becomes a bitmap.
PictureRunResult ConvertCatPictures(Run& run, std::span<const std::uint8_t> file) {
  const std::string& output = run.page.output_bitmap_path;
  // Only the first name is asked about; later pictures replace their files.
  if (run.files.IsFile(output) &&
      run.services.Confirm(ConfirmButtons::kYesNo, OverwriteQuestion(output)) ==
          ConfirmAnswer::kNo) {
    run.result.outcome = RunOutcome::kCancelled;
    return run.result;
  }
  if (file.size() > kCatFileLimit) return run.Refuse(PictureRefusal::kFileTooBig);

  CalcPicture picture;
  int count = 0;
  for (std::size_t c = FindPicture(file, 1); c != std::string_view::npos;
       c = FindPicture(file, c + 1)) {
    ++count;
    const std::string name = count == 1 ? output : ReplaceExtension(output, NumberedEnding(count));
    DecodePicture(file, c, picture);
    if (!run.RenderAndSave(picture, name, false)) return run.result;
  }
  if (count == 0) run.Refuse(PictureRefusal::kNoPicture);
  run.services.Beep();
  return run.result;
}

// The temporary backup file is the input with the extension ".tmp". An input
// that already ends in ".tmp" keeps its name and gets ".tmp" appended, so the
// backup itself is never overwritten.
std::string TemporaryBackupPath(const std::string& input) {
  if (HasExtension(input, ".tmp")) return input + ".tmp";
  return ReplaceExtension(input, ".tmp");
}

PictureRunResult ConvertBackup(Run& run) {
  const std::string temp = TemporaryBackupPath(run.page.input_picture_path);
  if (auto error = run.files.WriteFile(temp, {})) return run.Fail(*error);

  const std::optional<std::size_t> start = FindBackupStart(run.page.lines);
  if (!start) return run.Refuse(PictureRefusal::kNotABackup);

  // The temporary file holds what was decoded, up to a bad pair if any, and
  // a too-big image whole.
  const BackupData data = DecodeBackupData(run.page.lines, *start);
  if (auto error = run.files.WriteFile(temp, data.image)) return run.Fail(*error);
  if (!data.bad_pair.empty()) return run.Refuse(PictureRefusal::kBadPair, data.bad_pair);
  if (data.image.size() > kBackupImageLimit) return run.Refuse(PictureRefusal::kBackupTooBig);

  const std::string& output = run.page.output_bitmap_path;
  CalcPicture picture;
  for (int k = 1; k <= kBackupPictures; ++k) {
    DecodeBackupPicture(data.image, PicturePosition(data.image, k), picture);
    const std::string name = ReplaceExtension(output, std::to_string(k) + ".bmp");
    // Display Progress is read as each picture is drawn.
    if (!run.RenderAndSave(picture, name, run.options.display_progress)) return run.result;
    run.services.Beep();
  }
  if (run.options.delete_temp_backup) {
    if (auto error = run.files.RemoveFile(temp)) return run.Fail(*error);
  }
  return run.result;
}

// From the existence check to handing the file to its conversion.
PictureRunResult ConvertInputFile(Run& run) {
  const std::string& input = run.page.input_picture_path;
  if (input.empty() || !run.files.IsFile(input))
    return run.Refuse(PictureRefusal::kInputMissing, input);

  const ReadResult read = run.files.ReadFile(input, kLineBufferLimit);
  if (read.status == ReadResult::Status::kFailed) return run.Fail(read.error);
  if (read.status == ReadResult::Status::kTooBig) return run.Refuse(PictureRefusal::kFileTooBig);

  run.page.lines = SplitLines(read.bytes);
  if (IsBackup(run.page.lines)) return ConvertBackup(run);
  return ConvertCatPictures(run, read.bytes);
}

// The surface is 8,192 tightly packed pixels, top row first, and trivially
// copyable: a picture is drawn in that layout and copied over it whole.
static_assert(sizeof(Rgb) == 3);
static_assert(sizeof(RgbSurface) == sizeof(Rgb) * kPictureCells);
static_assert(std::is_trivially_copyable_v<RgbSurface>);

}  // namespace

std::string PictureRefusalMessage(PictureRefusal refusal, std::string_view detail) {
  const RefusalText& text = TextOf(refusal);
  std::string message(text.head);
  if (HasDetail(refusal)) message += detail;
  message += text.tail;
  return message;
}

MessageKind PictureRefusalKind(PictureRefusal refusal) { return TextOf(refusal).kind; }

PictureRunResult ConvertPictureFile(PicturePageState& page, const PictureOptions& options,
                                    RunContext& context) {
  // Nothing chosen yet while the window shows: the button does nothing.
  if (page.window_visible && page.input_box_text.empty()) {
    PictureRunResult nothing;
    nothing.outcome = RunOutcome::kCancelled;
    return nothing;
  }
  ConvertButtonHold hold(page, context.services);
  Run run(page, options, context);
  return ConvertInputFile(run);
}

void RenderPicture(PicturePageState& page, const CalcPicture& picture) {
  if (!page.surface) page.surface.emplace();
  std::array<std::uint8_t, kOutputPixelBytes> pixels;
  DrawPicture(picture, PixelLayout::kView, pixels);
  std::memcpy(&*page.surface, pixels.data(), sizeof(RgbSurface));
}

}  // namespace pixloom
