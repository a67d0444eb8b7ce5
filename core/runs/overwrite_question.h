// The question every run asks before it replaces an existing output file.
#pragma once

#include <string>
#include <string_view>

namespace pixloom {

// What the file to be replaced is, as the question names it.
enum class OverwriteTarget {
  kPictureFile,     // "CatFile: 'PATH'": the bitmap run's picture file
  kBitmap,          // "Bitmap 'PATH'": the picture run's bitmaps and drawn pictures
  kImportedBitmap,  // "Bitmap: 'PATH'": import's 16-colour bitmap
};

// "CatFile: 'PATH'\ralready exist, Overwrite?" and its kin.
inline std::string OverwriteQuestion(OverwriteTarget target, std::string_view path) {
  std::string text = target == OverwriteTarget::kPictureFile ? "CatFile: '"
                     : target == OverwriteTarget::kBitmap    ? "Bitmap '"
                                                             : "Bitmap: '";
  text += path;
  text += "'\ralready exist, Overwrite?";
  return text;
}

}  // namespace pixloom
