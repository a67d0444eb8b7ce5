// Pixloom: the program entry.
#include <QApplication>
#include <csignal>
#include <utility>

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

  // QApplication has taken its own options out of argv: what is left is the
  // program's.
  pixloom::WindowStartup startup;
  startup.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  startup.dialogs = pixloom::DialogsFromEnvironment();
  pixloom::TForm1 window(std::move(startup));
  pixloom::ApplyStartupHooks(window);
  window.show();
  QApplication::exec();
  return 0;
}
