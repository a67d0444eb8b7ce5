#include "ui/startup_hooks.h"

#include <QTabWidget>
#include <QWidget>

#include "ui/first_paint_probe.h"

namespace pixloom {

void ApplyStartupHooks(QWidget& window) {
  if (qEnvironmentVariableIsSet("PIXLOOM_START_PAGE")) {
    if (auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1")))
      pages->setCurrentIndex(qEnvironmentVariableIntValue("PIXLOOM_START_PAGE"));
  }
  if (qEnvironmentVariableIsSet("PIXLOOM_EXIT_AFTER_FIRST_PAINT"))
    window.installEventFilter(new FirstPaintProbe(&window));
}

}  // namespace pixloom
