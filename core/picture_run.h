// Picture files and backups to bitmaps: the picture page's run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bitmap_run.h"
#include "core/line_buffer.h"
#include "core/picture.h"
#include "core/run_context.h"
#include "core/surface.h"

namespace pixloom {

inline constexpr std::size_t kCatFileLimit = 130'000;
// The most a ".cat" file may hold to be read into the line buffer at all. A
// backup's text is at least twice its image, and line ends add more: four
// characters a byte even for lines of one pair. A larger file is refused as
// too big before anything else, so that no file can fill memory with lines.
inline constexpr std::size_t kLineBufferLimit = std::size_t{1} << 20;

// Why a run refused its input. Each has its message in one table.
enum class PictureRefusal {
  kInputMissing,  // no input picture path, or no file there
  kFileTooBig,    // a picture file over 130,000 bytes
  kNoPicture,     // no "Color:1" in a picture file
  kNotABackup,    // a backup without a line "%Data Record"
  kBadPair,       // a backup pair that is not two hexadecimal digits
  kBackupTooBig,  // a backup image over 130,000 bytes
};

// The message box text of a refusal. `detail` is the input picture path for
// kInputMissing and the offending pair for kBadPair; the others ignore it.
std::string PictureRefusalMessage(PictureRefusal refusal, std::string_view detail = {});
// The bad pair is shown in an error box, the other refusals in plain boxes.
MessageKind PictureRefusalKind(PictureRefusal refusal);

// The options the picture page's runs read (the setup page's controls).
struct PictureOptions {
  bool display_progress = true;    // "Display Progress"
  bool delete_temp_backup = true;  // "Delete Temporary Backup File"
};

struct PicturePageState {
  std::string input_picture_path;
  std::string input_box_text;      // UnloomCatFileInputEdit; only emptiness matters
  std::string output_bitmap_path;
  bool window_visible = false;
  bool convert_enabled = true;     // "Convert .Cat to .Bmp"
  std::optional<RgbSurface> surface;  // the picture view, made on first draw
  LineBuffer lines{"RichEdit1"};  // the line buffer
};

struct PictureRunResult {
  RunOutcome outcome = RunOutcome::kDone;
  std::vector<std::string> written;       // the bitmaps saved, in order
  std::optional<PictureRefusal> refusal;  // when kRefused or kNoPicture
  std::optional<FileError> error;         // when kFailed
};

// The "Convert .Cat to .Bmp" run: a picture file or a backup to bitmaps.
PictureRunResult ConvertPictureFile(PicturePageState& page, const PictureOptions& options,
                                    RunContext& run);

// Draws a picture on the picture view's surface: white, then planes 1, 2, 3.
void RenderPicture(PicturePageState& page, const CalcPicture& picture);

}  // namespace pixloom
