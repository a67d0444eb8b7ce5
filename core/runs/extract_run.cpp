/*
 * Turns the chosen memories of a backup into files, one after another. The extension, the
 * overwrite question's target and the trailer's date and creator are settled once, so they are the
 * same for the whole run. Each picture then gets its name, passes the checks on an existing file,
 * is encoded in one of three forms and is written. A refusal or a No skips just that picture,
 * while a failed write returns at once.
 */
#include "core/runs/extract_run.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "core/files/same_file.h"
#include "core/model/bmp_writer.h"
#include "core/model/output_names.h"
#include "core/model/picture_text.h"
#include "core/runs/overwrite_question.h"
#include "core/system/build_info.h"
#include "core/system/system_text.h"

namespace pixloom {
namespace {

// A refusal's message: `head`, the output file's name, `tail`.
struct RefusalText {
  std::string_view head;
  std::string_view tail;
};

// In the order of ExtractRefusal.
constexpr RefusalText kRefusalTexts[] = {
    {"'", "' is the backup itself; name another base with -o."},
};
// The table is indexed by the enum's value, so a refusal added before kCount without its text
// stops the build.
static_assert(std::size(kRefusalTexts) == static_cast<std::size_t>(ExtractRefusal::kCount),
              "one text for each refusal");

// The first way a run fell short is the one it tells.
void FallShort(RunResult& result, RunOutcome outcome) {
  // A refusal followed by a declined question stays kRefused.
  if (result.outcome == RunOutcome::kDone) result.outcome = outcome;
}

}  // namespace

std::string ExtractRefusalMessage(ExtractRefusal refusal, std::string_view name) {
  const RefusalText& text = kRefusalTexts[static_cast<std::size_t>(refusal)];
  std::string message(text.head);
  message += name;
  message += text.tail;
  return message;
}

RunResult ExtractPictures(const std::string& input, std::span<const ExtractedPicture> pictures,
                          const std::string& base, const ExtractOptions& options, RunContext& run) {
  HostPrompts& prompts = run.prompts;
  // `encoding` counts only when `bitmaps` is true; otherwise the extension is ".Cat" even if an
  // encoding is set.
  const std::string_view extension = !options.bitmaps ? std::string_view(".Cat")
                                     : options.encoding
                                         ? std::string_view(options.encoding->extension)
                                         : std::string_view(".bmp");
  const OverwriteTarget target =
      options.bitmaps ? OverwriteTarget::kBitmap : OverwriteTarget::kPictureFile;
  // Picture files as the bitmap run writes them, with its default creator text.
  const std::string date_time = FormatDateTime(run.clock, run.clock.Now());
  const std::string creator = SystemEightBitText(DefaultCreator());

  RunResult result;
  std::string picture_text;
  std::array<std::uint8_t, kOutputBitmapSize> bitmap{};
  std::vector<std::uint8_t> encoded;
  for (const ExtractedPicture& picture : pictures) {
    const std::string name = BackupOutputName(base, picture.memory, extension);
    if (run.files.IsFile(name)) {
      // This comes before the question, so that a Yes can never replace the backup.
      if (SameFile(input, name)) {
        prompts.ShowMessage(MessageKind::kPlain,
                            ExtractRefusalMessage(ExtractRefusal::kOutputIsInput, name));
        // Must precede FallShort: after it the outcome is no longer kDone, and the refusal would
        // never be recorded.
        if (result.done()) result.refusal = ExtractRefusal::kOutputIsInput;
        FallShort(result, RunOutcome::kRefused);
        continue;
      }
      if (prompts.Confirm(ConfirmButtons::kYesNo, OverwriteQuestion(target, name)) ==
          ConfirmAnswer::kNo) {
        FallShort(result, RunOutcome::kCancelled);
        continue;
      }
    }
    // Only a view: the storage behind it is declared outside the loop and so outlives the write.
    std::span<const std::uint8_t> bytes;
    if (!options.bitmaps) {
      BuildPictureText(picture_text, picture.picture, picture.memory,
                       PictureTrailer{FeedbackAddress(), date_time, creator});
      bytes = std::span(reinterpret_cast<const std::uint8_t*>(picture_text.data()),
                        picture_text.size());
    } else if (options.encoding) {
      encoded = options.encoding->encode(picture.picture);
      bytes = encoded;
    } else {
      // The bitmap to-bmp writes, by the same encoder.
      EncodePictureInto(picture.picture, bitmap);
      bytes = bitmap;
    }
    if (const auto written = run.files.WriteFile(name, bytes); !written) {
      prompts.ShowMessage(MessageKind::kError, written.error().Message());
      // Set directly, not through FallShort, so a failure replaces an earlier kRefused or
      // kCancelled. Files already written stay listed.
      result.outcome = RunOutcome::kFailed;
      result.error = written.error();
      return result;
    }
    result.written.push_back(name);
  }
  // With three pictures and the second declined, `written` holds the first and third and the
  // outcome is kCancelled. With no pictures it is kDone and `written` is empty.
  return result;
}

}  // namespace pixloom
