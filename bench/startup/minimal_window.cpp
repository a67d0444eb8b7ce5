// A window with one label and nothing else: the start-up time and memory any
// Qt Widgets program pays. With PIXLOOM_EXIT_AFTER_FIRST_PAINT set it prints
// "first-paint-us N" (microseconds since the epoch) once its first frame is
// painted, and ends, exactly as the program does.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "ui/first_paint_probe.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal"));
  window.setFixedSize(414, 141);
  QLabel label(QStringLiteral("Hello"), &window);
  label.move(10, 10);
  if (qEnvironmentVariableIsSet("PIXLOOM_EXIT_AFTER_FIRST_PAINT"))
    window.installEventFilter(new pixloom::FirstPaintProbe(&window));
  window.show();
  return QApplication::exec();
}
