#include "ui/window_look.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "ui/window_fonts.h"
#include "ui/window_palette.h"

namespace pixloom {

void UseWindowLookThroughout() {
  // Qt's own "Windows" style: the classic bevels of buttons, boxes, tabs and
  // bars. Made once; another window made later keeps it.
  const QString classic = QStringLiteral("windows");
  if (QApplication::style()->name().compare(classic, Qt::CaseInsensitive) != 0) {
    if (QStyle* style = QStyleFactory::create(classic)) QApplication::setStyle(style);
  }
  // After the style, which would otherwise bring its own colours.
  QApplication::setPalette(WindowPalette());
  QApplication::setFont(WindowFont());
}

}  // namespace pixloom
