#include "ui/startup_hooks.h"

#include <QFile>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "ui/dialogs.h"
#include "ui/first_paint_probe.h"

namespace pixloom {
namespace {

class LoggedDialogs final : public Dialogs {
 public:
  LoggedDialogs(QString log, QStringList answers)
      : log_(std::move(log)), answers_(std::move(answers)) {}

  void ShowMessage(MessageKind kind, const QString& text) override {
    // Indexed by the value of MessageKind, so the order must match the enumerators, and a new kind
    // needs an entry here.
    static constexpr const char* kKinds[] = {"plain", "information", "error"};
    Append(QString::fromLatin1(kKinds[static_cast<int>(kind)]), text);
  }

  ConfirmAnswer Confirm(ConfirmButtons, const QString& text) override {
    Append(QStringLiteral("confirm"), text);
    if (answers_.isEmpty()) return ConfirmAnswer::kClosed;
    // An answer is used up even if its word is unknown, which counts as closed; " Yes " is read as
    // yes.
    const QString answer = answers_.takeFirst().trimmed().toLower();
    if (answer == QLatin1String("yes")) return ConfirmAnswer::kYes;
    if (answer == QLatin1String("no")) return ConfirmAnswer::kNo;
    if (answer == QLatin1String("abort")) return ConfirmAnswer::kAbort;
    if (answer == QLatin1String("ignore")) return ConfirmAnswer::kIgnore;
    return ConfirmAnswer::kClosed;
  }

  std::optional<QString> ChooseFile(QFileDialog&) override { return std::nullopt; }

 private:
  void Append(const QString& kind, QString text) {
    // The pair goes first: replacing lone carriage returns earlier would turn CR LF into a bar and
    // a stray line feed.
    text.replace(QLatin1String("\r\n"), QLatin1String("|"))
        .replace(QLatin1Char('\r'), QLatin1Char('|'));
    QFile file(log_);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
      file.write((kind + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8());
  }

  QString log_;
  QStringList answers_;
};

}  // namespace

std::unique_ptr<Dialogs> DialogsFromEnvironment() {
  if (!qEnvironmentVariableIsSet("PIXLOOM_DIALOG_LOG")) return nullptr;
  QStringList answers;
  if (qEnvironmentVariableIsSet("PIXLOOM_DIALOG_ANSWERS"))
    answers = qEnvironmentVariable("PIXLOOM_DIALOG_ANSWERS").split(QLatin1Char(','));
  return std::make_unique<LoggedDialogs>(qEnvironmentVariable("PIXLOOM_DIALOG_LOG"), answers);
}

void ApplyStartupHooks(QWidget& window) {
  // A value that is not a number reads as 0, the first page.
  if (qEnvironmentVariableIsSet("PIXLOOM_START_PAGE")) {
    if (auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1")))
      pages->setCurrentIndex(qEnvironmentVariableIntValue("PIXLOOM_START_PAGE"));
  }
  if (qEnvironmentVariableIsSet("PIXLOOM_CLOSE_AT_START"))
    QTimer::singleShot(0, &window, &QWidget::close);
  if (qEnvironmentVariableIsSet("PIXLOOM_EXIT_AFTER_FIRST_PAINT"))
    window.installEventFilter(new FirstPaintProbe(&window));
}

}  // namespace pixloom
