/*
 * Forms output paths purely from the text of another path, without consulting the file system.
 */
#include "core/model/output_names.h"

#include "core/model/paths.h"

namespace pixloom {

std::string PictureFilePathFor(std::string_view bitmap_path) {
  return ReplaceExtension(bitmap_path, ".Cat");
}

std::string BitmapPathFor(std::string_view cat_path, std::string_view extension) {
  return ReplaceExtension(cat_path, extension);
}

std::string PictureFileOutputName(std::string_view output_path, int k, std::string_view extension) {
  if (k == 1) return std::string(output_path);
  // The number joins the name because it is part of the new ending: "a.bmp" with k = 2 and ".bmp"
  // gives "a[2].bmp".
  std::string ending = "[";
  ending += std::to_string(k);
  ending += "]";
  ending += extension;
  return ReplaceExtension(output_path, ending);
}

std::string BackupOutputName(std::string_view output_path, int k, std::string_view extension) {
  std::string ending = std::to_string(k);
  ending += extension;
  return ReplaceExtension(output_path, ending);
}

std::string TemporaryBackupPath(std::string_view backup_path) {
  // Replacing the extension here could give back the backup's own path; "a.TMP" becomes
  // "a.TMP.tmp" instead.
  if (HasExtension(backup_path, ".tmp")) return std::string(backup_path) + ".tmp";
  return ReplaceExtension(backup_path, ".tmp");
}

}  // namespace pixloom
