// Loading a bitmap and writing it as a picture file: the bitmap page's runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/picture.h"
#include "core/runs/run_context.h"
#include "core/runs/run_result.h"
#include "core/system/build_info.h"

namespace pixloom {

inline constexpr std::size_t kBitmapBufferSize = 50'000;

// The invalid-colour question as the window asks it. A host without the
// setup page may put it in words of its own (HostPrompts::Confirm gets
// this very text).
inline constexpr std::string_view kInvalidColourQuestion =
    "This bitmap contains one or more invalid colors.\r"
    "Try using an other palette in the setup tab.\r"
    "- Choose 'ignore' to convert these colors to white.";

// The options the bitmap page's runs read (the setup page's controls).
struct BitmapOptions {
  bool casio_palette = false;  // "Casio palette" instead of "Windows palette"
  bool black_to_blue = false;  // "Convert black to blue"
  // UTF-8; the run writes it in the system's 8-bit encoding.
  std::string creator{DefaultCreator()};
};

// The bitmap page's state. The host owns it; the runs read and change it and
// tell the host what to show through its bitmap page view.
struct BitmapPageState {
  std::string input_bitmap_path;    // empty exactly when no bitmap is loaded
  std::string output_picture_path;  // the ".cat" file a run writes
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kBitmapBufferSize);
  CalcPicture picture;
  std::string picture_text;  // the file being built; empty between runs
  int picture_memory = 1;    // 1 to 6
  int progress = 0;          // percent
  LocalDateTime start_moment;
  std::string elapsed = "?";  // the "Executed in" label
};

// Checks the input bitmap path and loads it: kDone when the file was
// accepted; kRefused with the refusal, or kFailed with the file error, when it
// was not (its message shown and the page reset). The output picture path
// becomes `output` when given, else the input's path with ".Cat".
RunResult LoadBitmap(BitmapPageState& page, RunContext& run,
                     std::optional<std::string_view> output = std::nullopt);

// The "Convert .Bmp to .Cat" run.
//
// It asks the clock (run.clock.Now()) in this order:
//   1. the start moment, as the mapping pass begins;
//   2. the date and time of the trailer's line 286, once the mapping pass is
//      through;
//   3. the end moment once the file is written and the beep sounded, shown
//      as the elapsed time;
//   4. the end moment again after the page is reset, shown as the elapsed
//      time that stays.
// A run stopped by Abort asks only for 1 and 4; one whose final write fails
// only for 1 and 2 (it shows no elapsed time); one that ends earlier (dialog
// cancelled, bitmap refused, overwrite declined, output not writable) never.
// kDone with the picture file in `written`, or how and why it stopped.
RunResult ConvertBitmap(BitmapPageState& page, const BitmapOptions& options, RunContext& run);

// Clears the bitmap page: picture text, path boxes, paths, picture memory
// back to 1, progress 0, preview.
void ResetBitmapPage(BitmapPageState& page, RunContext& run);

// The two passes of a run, without files and clock; ConvertBitmap calls them
// in turn, and the benchmark measures them.
//
// The mapping pass: every pixel of the loaded bitmap into page.picture,
// progress 1 to 51, the invalid-colour question at most once. False when the
// user answered Abort (the page is then left for the caller to reset).
bool MapBitmapPixels(BitmapPageState& page, const BitmapOptions& options, HostPrompts& prompts,
                     BitmapPageView& view);
// The writing pass: page.picture as the whole picture text in
// page.picture_text, progress 52 to 99, one step before each byte column;
// the creator text in the system's 8-bit encoding.
void BuildBitmapPictureText(BitmapPageState& page, const BitmapOptions& options,
                            BitmapPageView& view, std::string_view date_time);

}  // namespace pixloom
