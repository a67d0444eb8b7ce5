// import's options as a command line names them, for import and for send,
// which sends a picture as import makes it. Builds with the picture
// libraries only (PIXLOOM_IMPORT).
#pragma once

#include "core/import/import_run.h"

namespace pixloom {

// The options of a command's --fit, --dither and --look.
template <typename Args>
ImportOptions ChosenImportOptions(const Args& args) {
  ImportOptions options;
  options.fit = args.fit == "crop"      ? Fit::kCrop
                : args.fit == "stretch" ? Fit::kStretch
                                        : Fit::kLetterbox;
  options.dither = args.dither == "ordered" ? Dither::kOrdered
                   : args.dither == "none"  ? Dither::kNone
                                            : Dither::kDiffusion;
  options.look = LookNamed(args.look);
  return options;
}

}  // namespace pixloom
