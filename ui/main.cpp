// Pixloom: the program entry.
#include <QApplication>

#include <csignal>

#include "ui/main_window.h"
#include "ui/startup_hooks.h"

int main(int argc, char* argv[]) {
  // A FIFO whose reader has gone fails the write, which the run reports.
  std::signal(SIGPIPE, SIG_IGN);
  QApplication app(argc, argv);
  // The application title: the caption of the plain and error boxes. Set as
  // the name rather than the display name, which the window system would
  // append to the window's own caption.
  QApplication::setApplicationName(QStringLiteral("Pixloom Converter"));
  QApplication::setWindowIcon(pixloom::ApplicationIcon());

  pixloom::TForm1 window;
  pixloom::ApplyStartupHooks(window);
  window.show();
  QApplication::exec();
  return 0;
}
