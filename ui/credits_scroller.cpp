#include "ui/credits_scroller.h"

#include <QPalette>

#include "ui/window_fonts.h"

namespace pixloom {

CreditsScroller::CreditsScroller(QWidget* parent) : QWidget(parent) {
  setFont(CreditsFont());
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, QColor(128, 128, 128));
  setPalette(colours);
}

}  // namespace pixloom
