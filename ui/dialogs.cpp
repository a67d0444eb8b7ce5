#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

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

namespace {

constexpr char kAnswerProperty[] = "pixloomAnswer";

// A button that gives `answer`. Both buttons of a box share one role, so
// that every platform's button order keeps them as they were added.
QPushButton* AddAnswer(QMessageBox& box, const QString& caption, ConfirmAnswer answer) {
  QPushButton* button = box.addButton(caption, QMessageBox::ActionRole);
  button->setProperty(kAnswerProperty, static_cast<int>(answer));
  return button;
}

}  // namespace

std::unique_ptr<QMessageBox> ModalDialogs::ConfirmBox(ConfirmButtons buttons, const QString& text,
                                                      QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(QStringLiteral("Confirm"));
  box->setIcon(QMessageBox::Question);
  box->setText(DisplayText(text));
  // Left to right as the questions name them: Yes, No; Abort, Ignore.
  if (buttons == ConfirmButtons::kYesNo) {
    box->setDefaultButton(AddAnswer(*box, QStringLiteral("&Yes"), ConfirmAnswer::kYes));
    box->setEscapeButton(AddAnswer(*box, QStringLiteral("&No"), ConfirmAnswer::kNo));
  } else {
    box->setDefaultButton(AddAnswer(*box, QStringLiteral("&Abort"), ConfirmAnswer::kAbort));
    box->setEscapeButton(AddAnswer(*box, QStringLiteral("&Ignore"), ConfirmAnswer::kIgnore));
  }
  return box;
}

ConfirmAnswer ModalDialogs::AnswerOf(const QMessageBox& box) {
  const QAbstractButton* clicked = box.clickedButton();
  if (!clicked) return ConfirmAnswer::kClosed;
  bool known = false;
  const int answer = clicked->property(kAnswerProperty).toInt(&known);
  return known ? static_cast<ConfirmAnswer>(answer) : ConfirmAnswer::kClosed;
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
  const int result = dialog.exec();
  // A name typed and taken with Enter leaves the name box's completion list
  // open: the dialog, kept for the next time, only hides. A list left on the
  // screen would take the next click meant for the window.
  for (QCompleter* completer : dialog.findChildren<QCompleter*>())
    if (QAbstractItemView* list = completer->popup()) list->hide();
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

}  // namespace pixloom
