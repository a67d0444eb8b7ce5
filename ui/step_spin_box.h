// A spin box for whole numbers that only steps. Its arrows, Up, Down and the
// wheel move it by one; Page Up, Page Down and the wheel with Ctrl held by
// ten; every step stays within the range, so a page step lands on an end.
// Typed characters, Backspace and Delete are refused with a beep; cut and
// paste do nothing.
#pragma once

#include <QSpinBox>

namespace pixloom {

class StepSpinBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit StepSpinBox(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace pixloom
