#include "ui/startup_hooks.h"

#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QEvent>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

namespace pixloom {

namespace {

class FirstPaintProbe : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // The whole frame is painted and flushed before the next turn of the loop.
      QTimer::singleShot(0, this, [] {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::printf("first-paint-us %lld\n", static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

}  // namespace

void ApplyStartupHooks(QWidget& window) {
  if (qEnvironmentVariableIsSet("PIXLOOM_START_PAGE")) {
    if (auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1")))
      pages->setCurrentIndex(qEnvironmentVariableIntValue("PIXLOOM_START_PAGE"));
  }
  if (qEnvironmentVariableIsSet("PIXLOOM_EXIT_AFTER_FIRST_PAINT"))
    window.installEventFilter(new FirstPaintProbe(&window));
}

}  // namespace pixloom
