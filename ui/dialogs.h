// The window's modal message boxes, questions and open-file dialogs, behind
// one small interface. The window owns one; the tests install a scripted one,
// so that no test ever waits on a real modal box.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <QString>

#include "core/runs/host_prompts.h"

class QFileDialog;
class QMessageBox;
class QWidget;

namespace pixloom {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A modal message box of the given kind; `text` as the window got it.
  virtual void ShowMessage(MessageKind kind, const QString& text) = 0;
  // A modal confirmation box; the button pressed.
  virtual ConfirmAnswer Confirm(ConfirmButtons buttons, const QString& text) = 0;
  // Shows `dialog` as it stands; the chosen file's full path, or nullopt
  // when the user cancelled.
  virtual std::optional<QString> ChooseFile(QFileDialog& dialog) = 0;
};

// The real thing: QMessageBox and the file dialog, modal over `parent`.
class ModalDialogs : public Dialogs {
 public:
  explicit ModalDialogs(QWidget* parent) : parent_(parent) {}

  void ShowMessage(MessageKind kind, const QString& text) override;
  ConfirmAnswer Confirm(ConfirmButtons buttons, const QString& text) override;
  std::optional<QString> ChooseFile(QFileDialog& dialog) override;

  // The boxes, built but not shown.
  //   plain:       the application title, no icon, OK
  //   information: "Information", information icon, OK
  //   error:       the application title, critical icon, OK; a "." ends the text
  //                when its last character comes after "."
  //   confirm:     "Confirm", question icon, Yes and No or Abort and Ignore.
  //                Escape and the close box answer No to Yes and No (so that a
  //                file is never replaced without a Yes) and Ignore to Abort
  //                and Ignore (the run goes on, as after Ignore).
  static std::unique_ptr<QMessageBox> MessageBox(MessageKind kind, const QString& text,
                                                 QWidget* parent);
  static std::unique_ptr<QMessageBox> ConfirmBox(ConfirmButtons buttons, const QString& text,
                                                 QWidget* parent);
  // The answer a closed confirmation box gives.
  static ConfirmAnswer AnswerOf(const QMessageBox& box);

 private:
  QWidget* parent_;
};

// A fixed text for display: "\r\n" and "\r" become line breaks.
QString DisplayText(const QString& text);

}  // namespace pixloom
