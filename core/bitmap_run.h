// Loading a bitmap and writing it as a picture file: the bitmap page's runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/build_info.h"
#include "core/picture.h"
#include "core/run_context.h"

namespace pixloom {

inline constexpr std::size_t kBitmapBufferSize = 50'000;

// The options the bitmap page's runs read (the setup page's controls).
struct BitmapOptions {
  bool casio_palette = false;   // "Casio palette" instead of "Windows palette"
  bool black_to_blue = false;   // "Convert black to blue"
  std::string creator{DefaultCreator()};
};

// The bitmap page's state. The host owns it; the runs read and change it and
// tell the host what to show through the toolkit services.
struct BitmapPageState {
  std::string input_bitmap_path;    // empty exactly when no bitmap is loaded
  std::string output_picture_path;  // the ".cat" file a run writes
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kBitmapBufferSize);
  CalcPicture picture;
  std::string picture_text;         // the file being built; empty between runs
  bool invalid_colour_answered = false;
  int picture_memory = 1;           // 1 to 6
  int progress = 0;                 // percent
  LocalDateTime start_moment, end_moment;
  std::string elapsed = "?";        // the "Executed in" label
};

enum class RunOutcome {
  kDone,       // the run wrote what it had to
  kCancelled,  // a dialog was cancelled or a question declined
  kRefused,    // the input was refused with its message
  kAborted,    // the user answered Abort
  kFailed,     // a file could not be read or written
  kNoPicture,  // the input held no picture
};

// Checks the input bitmap path and loads it. Returns true when the file was
// refused (its message shown and the page reset), false when it was accepted.
bool LoadBitmap(BitmapPageState& page, RunContext& run);

// The "Convert .Bmp to .Cat" run.
RunOutcome ConvertBitmap(BitmapPageState& page, const BitmapOptions& options, RunContext& run);

// Clears the bitmap page: picture text, path boxes, paths, picture memory
// back to 1, progress 0, preview.
void ResetBitmapPage(BitmapPageState& page, RunContext& run);

}  // namespace pixloom
