// Pixloom: the program entry.
#include <QApplication>
#include <utility>

#include "core/files/files.h"
#include "ui/main_window.h"
#include "ui/startup_hooks.h"

int main(int argc, char* argv[]) {
  // A failed write is reported for its file, as on a full disk.
  pixloom::ReportFailedWritesAsErrors();
  // Every argument is the program's own: a file may be named "-reverse" or
  // "-style". Qt gets the program's path alone, so that it takes none of them
  // for one of its options (its settings come from the environment instead).
  pixloom::WindowStartup startup;
  startup.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  int qt_argc = argc > 0 ? 1 : 0;
  QApplication app(qt_argc, argv);
  // The application title: the caption of the plain and error boxes. Set as
  // the name rather than the display name, which the window system would
  // append to the window's own caption.
  QApplication::setApplicationName(QStringLiteral("Pixloom Converter"));
  QApplication::setWindowIcon(pixloom::ApplicationIcon());

  startup.dialogs = pixloom::DialogsFromEnvironment();
  pixloom::MainWindow window(std::move(startup));
  pixloom::ApplyStartupHooks(window);
  window.show();
  QApplication::exec();
  return 0;
}
