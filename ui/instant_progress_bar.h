// A progress bar from 0 to 100 that shows its percentage and repaints itself
// at once whenever its value changes, so that it moves while a run holds the
// user-interface thread.
#pragma once

#include <QProgressBar>

namespace pixloom {

class InstantProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit InstantProgressBar(QWidget* parent = nullptr);

 private slots:
  void RepaintNow();
};

}  // namespace pixloom
