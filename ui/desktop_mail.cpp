#include "ui/desktop_mail.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace pixloom {

namespace {

// The failure a URL handler that would not start is reported as.
constexpr const char* kHandOverFailed = "MAPI_E_FAILURE";
constexpr int kHandOverFailedCode = 2;

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// True when the desktop names a program for "mailto:" links. Without the
// desktop's tools, or with none named, there is no mail program to open.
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
#else
bool HasMailProgram() { return true; }
#endif

}  // namespace

MailOutcome DesktopMail::Compose(const std::string& mailto_url) {
  if (!HasMailProgram()) return Fail(MailError{MailFailure::kCancelled, {}, 0});
  const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(mailto_url), QUrl::StrictMode);
  if (!QDesktopServices::openUrl(url))
    return Fail(MailError{MailFailure::kFailed, kHandOverFailed, kHandOverFailedCode});
  return {};
}

}  // namespace pixloom
