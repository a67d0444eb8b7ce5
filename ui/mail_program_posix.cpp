// The desktops of Linux and the like: the desktop's tools name a program for
// "mailto:" links, or none.
#include <QProcess>
#include <QString>

#include "ui/mail_program.h"

namespace pixloom {

// Without the desktop's tools, or with none named, there is no mail program
// to open.
bool HasMailProgram() {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QStringLiteral("x-scheme-handler/mailto")});
  if (!query.waitForStarted(5'000)) return false;
  if (!query.waitForFinished(10'000)) {
    query.kill();
    query.waitForFinished();
    return false;
  }
  return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
         !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace pixloom
