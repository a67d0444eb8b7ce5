#include "ui/desktop_mail.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

#include "ui/mail_program.h"

namespace pixloom {

namespace {

// The failure a URL handler that would not start is reported as.
constexpr const char* kHandOverFailed = "MAPI_E_FAILURE";
constexpr int kHandOverFailedCode = 2;

}  // namespace

MailOutcome DesktopMail::Compose(const std::string& mailto_url) {
  if (!HasMailProgram()) return Fail(MailError{MailFailure::kCancelled, {}, 0});
  const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(mailto_url), QUrl::StrictMode);
  if (!QDesktopServices::openUrl(url))
    return Fail(MailError{MailFailure::kFailed, kHandOverFailed, kHandOverFailedCode});
  return {};
}

}  // namespace pixloom
