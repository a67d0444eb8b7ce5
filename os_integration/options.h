// The stored options: the nine values the window keeps between runs, and the
// views of them that the runs read. The runs take only their own options
// (BitmapOptions, PictureOptions), which pixloom-cli fills from its flags.
#pragma once

#include <string>

#include "core/runs/bitmap_run.h"
#include "core/runs/picture_run.h"
#include "core/system/build_info.h"

namespace pixloom {

struct Options {
  bool convert_to_1_6 = true;                  // "Convert to 1-6": the six .bmp verbs
  bool convert_to_x = false;                   // "Convert to X": "Open with Pixloom"
  std::string creator_info{DefaultCreator()};  // "CreatorInfo", UTF-8
  bool windows_colours = true;                 // "Windows Colours": false is the Casio palette
  bool black_to_blue = false;                  // "Black to Blue"
  std::string last_dir;                        // "LastDir", UTF-8
  bool unloom_display_progress = true;         // "Unloom Display Progress"
  bool convert_to_bmp = true;                  // "Convert to Bmp": the .cat verb
  bool delete_temp_backup = true;              // "Delete Temporary Backup File"

  friend bool operator==(const Options&, const Options&) = default;

  // The creator text as the user typed it; the run encodes it for the file.
  BitmapOptions Bitmap() const {
    BitmapOptions bitmap;
    bitmap.casio_palette = !windows_colours;
    bitmap.black_to_blue = black_to_blue;
    bitmap.creator = creator_info;
    return bitmap;
  }
  PictureOptions Picture() const {
    return PictureOptions{unloom_display_progress, delete_temp_backup};
  }
};

}  // namespace pixloom
