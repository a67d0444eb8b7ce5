// The bitmap page ("Pixloom"): a bitmap, its preview and the picture file it
// becomes. It owns its controls; the window decides what they do.
#pragma once

#include <QWidget>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStyle;
class QTabWidget;
class QToolButton;

namespace pixloom {

class InstantProgressBar;
class PictureView;
class StepSpinBox;

class BitmapPage : public QWidget {
  Q_OBJECT

 public:
  // Added to `pages` as its next page, then filled; the group box is drawn
  // in `group_style`.
  BitmapPage(QTabWidget* pages, QStyle* group_style);

  int PictureMemory() const;
  void SetPictureMemory(int number);
  void SetProgress(int percent);
  void ShowElapsed(const QString& seconds);
  void ShowInputPath(const QString& path);
  void ShowOutputPath(const QString& path);
  // False when the file cannot be shown.
  bool ShowPreview(const QString& path);
  void ClearPreview();
  // Tab walks the input box, the picture memory, the output box, the button.
  void SetTabOrder();

 signals:
  void BrowseClicked();
  void ConvertClicked();
  void OutputPathEdited(const QString& text);

 private:
  QGroupBox* bitmap_group_ = nullptr;
  QLabel* no_bitmap_label_ = nullptr;
  PictureView* bitmap_preview_ = nullptr;
  QLabel* bitmap_path_label_ = nullptr;
  QLineEdit* bitmap_path_box_ = nullptr;
  QToolButton* browse_bitmap_button_ = nullptr;
  QFrame* bitmap_page_separator_ = nullptr;
  QLabel* output_picture_label_ = nullptr;
  QLineEdit* output_picture_path_box_ = nullptr;
  QLabel* picture_memory_label_ = nullptr;
  StepSpinBox* picture_memory_box_ = nullptr;
  QLabel* executed_in_label_ = nullptr;
  QLabel* elapsed_label_ = nullptr;
  QLabel* seconds_label_ = nullptr;
  QPushButton* convert_bitmap_button_ = nullptr;
  InstantProgressBar* progress_bar_ = nullptr;
};

}  // namespace pixloom
