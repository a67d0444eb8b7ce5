// Files dropped on the window: which one is taken, and which page it opens.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pixloom {

inline constexpr std::string_view kNotCatOrBmp = "This is not a .Cat or .Bmp File.";

enum class DropAction {
  kNothing,          // no names: the drop is passed over
  kLoadBitmap,       // the bitmap page shows, and the file is loaded as its input
  kOpenPictureFile,  // the picture page shows, with the file as its input
  kRefuse,           // a plain message box with kNotCatOrBmp
};

struct DropDecision {
  DropAction action = DropAction::kNothing;
  std::string file;  // the name taken, for kLoadBitmap and kOpenPictureFile
};

// The first name decides, the others are passed over: ".bmp" and ".cat", in
// any case, choose their page; anything else is refused.
DropDecision DecideDrop(std::span<const std::string> names);

}  // namespace pixloom
