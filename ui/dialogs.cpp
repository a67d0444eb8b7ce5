#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace pixloom {

QString DisplayText(const QString& text) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

std::unique_ptr<QMessageBox> ModalDialogs::MessageBox(MessageKind kind, const QString& text,
                                                      QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setTextFormat(Qt::PlainText);
  box->setStandardButtons(QMessageBox::Ok);
  switch (kind) {
    case MessageKind::kPlain:
      box->setWindowTitle(QGuiApplication::applicationDisplayName());
      box->setIcon(QMessageBox::NoIcon);
      box->setText(DisplayText(text));
      break;
    case MessageKind::kInformation:
      box->setWindowTitle(QStringLiteral("Information"));
      box->setIcon(QMessageBox::Information);
      box->setText(DisplayText(text));
      break;
    case MessageKind::kError:
      box->setWindowTitle(QGuiApplication::applicationDisplayName());
      box->setIcon(QMessageBox::Critical);
      box->setText(DisplayText(QString::fromStdString(ErrorBoxText(text.toStdString()))));
      break;
  }
  return box;
}

std::unique_ptr<QMessageBox> ModalDialogs::ConfirmBox(ConfirmButtons buttons, const QString& text,
                                                      QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(QStringLiteral("Confirm"));
  box->setIcon(QMessageBox::Question);
  box->setText(DisplayText(text));
  if (buttons == ConfirmButtons::kYesNo) {
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
  } else {
    box->setStandardButtons(QMessageBox::Abort | QMessageBox::Ignore);
    box->setDefaultButton(QMessageBox::Abort);
    box->setEscapeButton(QMessageBox::Ignore);
  }
  return box;
}

ConfirmAnswer ModalDialogs::AnswerOf(const QMessageBox& box) {
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return ConfirmAnswer::kYes;
    case QMessageBox::No: return ConfirmAnswer::kNo;
    case QMessageBox::Abort: return ConfirmAnswer::kAbort;
    case QMessageBox::Ignore: return ConfirmAnswer::kIgnore;
    default: return ConfirmAnswer::kClosed;
  }
}

void ModalDialogs::ShowMessage(MessageKind kind, const QString& text) {
  MessageBox(kind, text, parent_)->exec();
}

ConfirmAnswer ModalDialogs::Confirm(ConfirmButtons buttons, const QString& text) {
  const auto box = ConfirmBox(buttons, text, parent_);
  box->exec();
  return AnswerOf(*box);
}

std::optional<QString> ModalDialogs::ChooseFile(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

}  // namespace pixloom
