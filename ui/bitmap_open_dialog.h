// The open dialog for bitmaps: one filter, "Bitmaps (*.bmp)"; the file and
// its folder must exist; a side pane shows the file under the cursor with
// its width x height, whether clicked in the list or typed as its name.
#pragma once

#include <QFileDialog>

class QLabel;

namespace pixloom {

class BitmapOpenDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit BitmapOpenDialog(QWidget* parent = nullptr);

 private slots:
  void ShowPreview(const QString& path);
  void ShowTypedName(const QString& name);

 private:
  QLabel* preview_ = nullptr;
  QLabel* size_ = nullptr;
};

}  // namespace pixloom
