// Picture files and backups to bitmaps: the picture page's run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/bitmap_run.h"
#include "core/picture.h"
#include "core/run_context.h"
#include "core/surface.h"

namespace pixloom {

inline constexpr std::size_t kCatFileLimit = 130'000;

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
  std::vector<std::string> lines{"RichEdit1"};  // the line buffer
};

struct PictureRunResult {
  RunOutcome outcome = RunOutcome::kDone;
  std::vector<std::string> written;  // the bitmaps saved, in order
};

// The "Convert .Cat to .Bmp" run: a picture file or a backup to bitmaps.
PictureRunResult ConvertPictureFile(PicturePageState& page, const PictureOptions& options,
                                    RunContext& run);

// Draws a picture on the picture view's surface: white, then planes 1, 2, 3.
void RenderPicture(PicturePageState& page, const CalcPicture& picture);

}  // namespace pixloom
