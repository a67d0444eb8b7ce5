// A window with one label and nothing else: the start-up time and memory any
// Qt Widgets program pays. With PIXLOOM_EXIT_AFTER_FIRST_PAINT set it prints
// "first-paint-us N" (microseconds since the epoch) once its first frame is
// painted, and ends, exactly as the program does.
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintProbe : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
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

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal"));
  window.setFixedSize(414, 141);
  QLabel label(QStringLiteral("Hello"), &window);
  label.move(10, 10);
  if (qEnvironmentVariableIsSet("PIXLOOM_EXIT_AFTER_FIRST_PAINT"))
    window.installEventFilter(new FirstPaintProbe(&window));
  window.show();
  return QApplication::exec();
}
