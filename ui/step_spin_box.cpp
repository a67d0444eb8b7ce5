#include "ui/step_spin_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace pixloom {

StepSpinBox::StepSpinBox(QWidget* parent) : QSpinBox(parent) {
  // The text is only ever the value: no typing, no pasting, no dropping.
  lineEdit()->setReadOnly(true);
  setStepType(QAbstractSpinBox::DefaultStepType);
  setSingleStep(1);
  setWrapping(false);
}

void StepSpinBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) {
    event->accept();
    return;
  }
  const bool typed = !event->text().isEmpty() && event->text().at(0).isPrint();
  if (typed || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    QApplication::beep();
    event->accept();
    return;
  }
  QSpinBox::keyPressEvent(event);
}

}  // namespace pixloom
