// Prints "first-paint-us N" (microseconds since the epoch) once the watched
// window's first frame is painted, then ends the program. The start-up
// benchmark installs it on the window and on a minimal program alike, so that
// both are timed the same way.
#pragma once

#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

namespace pixloom {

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
        std::printf("first-paint-us %lld\n",
                    static_cast<long long>(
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

}  // namespace pixloom
