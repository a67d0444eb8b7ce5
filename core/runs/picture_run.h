// Picture files and backups to bitmaps: the picture conversion.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/picture.h"
#include "core/model/surface.h"
#include "core/runs/run_context.h"
#include "core/runs/run_result.h"

namespace pixloom {

// The most a picture file, and a backup's image, may hold.
inline constexpr std::size_t kCatFileLimit = 130'000;

// Why the picture conversion refused its input.
enum class PictureRefusal {
  kInputMissing,  // no input picture path, or no file there
  kFileTooBig,    // a picture file over 130,000 bytes
  kNoPicture,     // no "Color:1" in a picture file
  kNotABackup,    // a backup without a line "%Data Record"
  kBadPair,       // a backup pair that is not two hexadecimal digits
  kBackupTooBig,  // a backup image over 130,000 bytes
  kCount,         // the number of refusals, not one of them
};

// The message text of a refusal, from the table in picture_run.cpp that
// has one text for each value. `detail` is the input picture path for
// kInputMissing and the offending pair for kBadPair; the others ignore it.
std::string PictureRefusalMessage(PictureRefusal refusal, std::string_view detail = {});
// The bad pair is shown as an error, the other refusals as plain messages.
MessageKind PictureRefusalKind(PictureRefusal refusal);

// Pictures written as files of another kind than the output bitmap file
// (pixloom-cli's PNGs, and bitmaps drawn larger or in other colours):
// `encode` gives a picture's whole file, `extension` (".png") takes the
// place of ".bmp" in the output names after a picture file's first.
struct PictureEncoding {
  std::string extension;
  std::function<std::vector<std::uint8_t>(const CalcPicture&)> encode;
};

// The options a picture conversion reads, as the window's setup names them.
struct PictureOptions {
  bool display_progress = true;    // "Display Progress"
  bool delete_temp_backup = true;  // "Delete Temporary Backup File"
  // The temporary backup file deleted also when a run that made it fails
  // (pixloom-cli, unless --keep-temp); the window keeps it then.
  bool delete_temp_backup_on_failure = false;
  // When the input's folder refuses the temporary backup file, it is made
  // beside the outputs instead (pixloom-cli); the window fails the run.
  bool temp_backup_beside_outputs = false;
  // Unset, as the window has it: output bitmap files.
  std::optional<PictureEncoding> encoding = std::nullopt;
};

// The ending of the output names after a picture file's first: ".bmp", or
// the encoding's.
std::string_view OutputExtension(const PictureOptions& options);

// The files ConvertPictureFile writes for a .cat file, in the order it
// writes them, when nothing stops it: for a backup, its six files; for a
// picture file, one for each picture, none for a file larger than it
// converts. `start` is the file's bytes, whole or (for a backup) at least
// its first lines; `output_bitmap_path` and `options` those of the run.
struct PictureOutputs {
  bool backup = false;
  std::vector<std::string> names;
};
PictureOutputs PlanPictureOutputs(std::span<const std::uint8_t> start,
                                  std::string_view output_bitmap_path,
                                  const PictureOptions& options);

// A picture conversion: the picture file or backup it reads, the bitmap file
// its outputs are named after (its inputs), and the last picture drawn.
struct PictureConversion {
  std::string input_picture_path;
  std::string output_bitmap_path;
  // Made on the first picture drawn; drawn only for an observer that wants
  // the pictures (ConversionObserver::WantsPictures).
  std::optional<RgbSurface> surface;
};

// The "Convert .Cat to .Bmp" run: a picture file or a backup to bitmaps. The
// input is read in a small buffer, whatever its size: a backup's image goes
// to the temporary backup file as it is decoded.
RunResult ConvertPictureFile(PictureConversion& conversion, const PictureOptions& options,
                             RunContext& run);

// Draws a picture on the conversion's surface: white, then planes 1, 2, 3.
void RenderPicture(PictureConversion& conversion, const CalcPicture& picture);

}  // namespace pixloom
