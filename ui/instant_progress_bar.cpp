/*
 * Sets the bar up once and ties valueChanged to repaint(), which paints before it returns, where
 * update() would wait for the event loop.
 */
#include "ui/instant_progress_bar.h"

namespace pixloom {

InstantProgressBar::InstantProgressBar(QWidget* parent) : QProgressBar(parent) {
  setOrientation(Qt::Horizontal);
  setRange(0, 100);
  setValue(0);
  setTextVisible(true);
  setFormat(QStringLiteral("%p%"));
  setAlignment(Qt::AlignCenter);
  connect(this, &QProgressBar::valueChanged, this, &InstantProgressBar::RepaintNow);
}

void InstantProgressBar::RepaintNow() { repaint(); }

}  // namespace pixloom
