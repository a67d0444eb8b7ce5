/*
 * Turns a picture into file bytes by pairing an extension with an encoder function.
 * DrawingEncoding resolves the look to a palette once, then returns a callable that scales each
 * picture and encodes it as PNG or 24-bit bitmap; the PNG path is compiled only with
 * PIXLOOM_IMPORT.
 */
#include "cli/drawing.h"

#include <utility>

#include "cli_support/picture_image.h"
#ifdef PIXLOOM_IMPORT
#include "cli_support/png_writer.h"
#endif

namespace pixloom {

bool PngSupported() {
#ifdef PIXLOOM_IMPORT
  return true;
#else
  return false;
#endif
}

std::string_view ExtensionOf(OutputKind kind) {
  switch (kind) {
    case OutputKind::kPictureFile:
      return ".Cat";
    case OutputKind::kPng:
      return ".png";
    case OutputKind::kBitmap:
      break;
  }
  return ".bmp";
}

PictureEncoding DrawingEncoding(OutputKind kind, std::string_view look, int scale) {
  const LookPalette palette = LookColours(LookNamed(look));
  PictureEncoding encoding;
  encoding.extension = std::string(ExtensionOf(kind));
#ifdef PIXLOOM_IMPORT
  if (kind == OutputKind::kPng) {
    // Palette and scale are captured by value, because the callable outlives this call.
    encoding.encode = [palette, scale](const CalcPicture& picture) {
      return EncodePng(DrawScaled(picture, scale), palette);
    };
    return encoding;
  }
#endif
  encoding.encode = [palette, scale](const CalcPicture& picture) {
    return EncodeBitmap24(DrawScaled(picture, scale), palette);
  };
  return encoding;
}

}  // namespace pixloom
