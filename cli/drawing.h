// Pictures drawn as files for to-bmp and extract: bitmaps of any scale and
// look, and PNG files where the build has libpng.
#pragma once

#include <string_view>

#include "cli/args.h"
#include "core/runs/picture_run.h"

namespace pixloom {

// False in a build without the picture libraries (PIXLOOM_IMPORT off).
bool PngSupported();
inline constexpr std::string_view kNoPngMessage =
    "PNG output is not part of this build (it needs libpng)";

// The file extension of each kind: ".Cat", ".bmp", ".png".
std::string_view ExtensionOf(OutputKind kind);

// Pictures drawn as `kind` (kBitmap or kPng; PngSupported() for kPng) in
// the look ("bitmap" or "calculator"), each pixel `scale` x `scale`. At
// scale 1 in the bitmaps' colours a bitmap is byte for byte the output
// bitmap file.
PictureEncoding DrawingEncoding(OutputKind kind, std::string_view look, int scale);

}  // namespace pixloom
