/*
 * Builds the window's fonts through one helper that sizes them in pixels, so they fit the fixed
 * layout whatever the screen's DPI.
 */
#include "ui/window_fonts.h"

namespace pixloom {

namespace {
QFont Face(const char* family, int pixels, bool bold) {
  QFont font(QString::fromLatin1(family));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}
}  // namespace

QFont WindowFont() { return Face("Liberation Sans", 11, false); }

QFont VersionFont() {
  QFont font = Face("Liberation Serif", 11, true);
  // Overrides the sans hint from Face, which guides Qt's substitute if the family is absent.
  font.setStyleHint(QFont::Serif);
  return font;
}

QFont LinkFont() {
  QFont font = Face("Liberation Sans", 11, true);
  font.setUnderline(true);
  return font;
}

QFont CreditsFont() { return Face("Liberation Sans", 15, true); }

}  // namespace pixloom
