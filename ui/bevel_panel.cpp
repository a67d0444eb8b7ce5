/*
 * Paints a sunken and then a raised frame from the current palette; no brush is passed, so the
 * inside is not filled.
 */
#include "ui/bevel_panel.h"

#include <QPainter>
#include <qdrawutil.h>

namespace pixloom {

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {}

void BevelPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  qDrawShadePanel(&painter, rect(), palette(), /*sunken=*/true, 1);
  qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), /*sunken=*/false, 1);
}

}  // namespace pixloom
