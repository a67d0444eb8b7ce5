// Loading a bitmap and writing it as a picture file: the bitmap conversion.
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

// The invalid-colour question as the window asks it. Another host may put it
// in words of its own (HostPrompts::Confirm gets this very text).
inline constexpr std::string_view kInvalidColourQuestion =
    "This bitmap contains one or more invalid colors.\r"
    "Try using an other palette in the setup tab.\r"
    "- Choose 'ignore' to convert these colors to white.";

// The options a bitmap conversion reads, as the window's setup names them.
struct BitmapOptions {
  bool casio_palette = false;  // "Casio palette" instead of "Windows palette"
  bool black_to_blue = false;  // "Convert black to blue"
  // UTF-8; the run writes it in the system's 8-bit encoding.
  std::string creator{DefaultCreator()};
};

// A bitmap conversion: what it converts, how far it has come, and how long
// it took. The host owns it; the runs read and change it and tell the
// observer (RunContext::observer) what it may show.
struct BitmapConversion {
  // Its inputs, set by the host and by LoadBitmap.
  std::string input_bitmap_path;    // empty exactly when no bitmap is loaded
  std::string output_picture_path;  // the ".cat" file a run writes
  int picture_memory = 1;           // 1 to 6
  // Its working state.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kBitmapBufferSize);
  CalcPicture picture;
  std::string picture_text;  // the file being built; empty between runs
  int progress = 0;          // percent
  LocalDateTime start_moment;
  // Its outcome beyond the run's result: the seconds the last run took, as
  // told OnElapsed.
  std::string elapsed = "?";
};

// Checks the input bitmap path and loads it: kDone when the file was
// accepted; kRefused with the refusal, or kFailed with the file error, when it
// was not (its message shown and the conversion reset). The output picture path
// becomes `output` when given, else the input's path with ".Cat".
RunResult LoadBitmap(BitmapConversion& conversion, RunContext& run,
                     std::optional<std::string_view> output = std::nullopt);

// The "Convert .Bmp to .Cat" run.
//
// It asks the clock (run.clock.Now()) in this order:
//   1. the start moment, as the mapping pass begins;
//   2. the date and time of the trailer's line 286, once the mapping pass is
//      through;
//   3. the end moment once the file is written and the beep sounded, shown
//      as the elapsed time;
//   4. the end moment again after the conversion is reset, shown as the
//      elapsed time that stays.
// A run stopped by Abort asks only for 1 and 4; one whose final write fails
// only for 1 and 2 (it shows no elapsed time); one that ends earlier (bitmap
// request cancelled, bitmap refused, overwrite declined, output not writable) never.
// kDone with the picture file in `written`, or how and why it stopped.
RunResult ConvertBitmap(BitmapConversion& conversion, const BitmapOptions& options,
                        RunContext& run);

// Clears the conversion, and tells the observer: picture text, paths,
// picture memory back to 1, progress 0, no bitmap shown. The product's own
// name for it, after what the window shows of it.
void ResetBitmapPage(BitmapConversion& conversion, RunContext& run);

// The two passes of a run, without files and clock; ConvertBitmap calls them
// in turn, and the benchmark measures them.
//
// The mapping pass: every pixel of the loaded bitmap into
// conversion.picture, progress 1 to 51, the invalid-colour question at most
// once. kDone, or kAborted when the user answered Abort: the run then ends
// there, and the conversion is left for the caller to reset.
RunOutcome MapBitmapPixels(BitmapConversion& conversion, const BitmapOptions& options,
                           HostPrompts& prompts, ConversionObserver& observer);
// The writing pass: conversion.picture as the whole picture text in
// conversion.picture_text, progress 52 to 99, one step before each byte
// column; the creator text in the system's 8-bit encoding.
void BuildBitmapPictureText(BitmapConversion& conversion, const BitmapOptions& options,
                            ConversionObserver& observer, std::string_view date_time);

}  // namespace pixloom
