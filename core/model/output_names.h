// Every name a run writes under, decided in one place.
#pragma once

#include <string>
#include <string_view>

namespace pixloom {

// The picture file a bitmap becomes: its path with the extension ".Cat".
std::string PictureFilePathFor(std::string_view bitmap_path);

// The first bitmap a ".cat" file becomes: its path with the extension ".bmp",
// or `extension` (".png") for pictures written as files of another kind.
std::string BitmapPathFor(std::string_view cat_path, std::string_view extension = ".bmp");

// Picture k (from 1) of a picture file: the output path itself for the
// first, then the path with "[k]" and `extension` (".bmp", ".png", ".Cat")
// for its extension. Picture memory k (1 to 6) of a backup: the output path
// with k and `extension` for its extension.
std::string PictureFileOutputName(std::string_view output_path, int k, std::string_view extension);
std::string BackupOutputName(std::string_view output_path, int k, std::string_view extension);

// The temporary backup file: the backup's path with the extension ".tmp". A
// backup whose own extension is ".tmp" keeps it and gets ".tmp" appended, so
// that the backup itself is never overwritten.
std::string TemporaryBackupPath(std::string_view backup_path);

}  // namespace pixloom
