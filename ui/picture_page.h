// The picture page ("Unloom"): a picture file or backup, the bitmaps it
// becomes and the picture view. It owns its controls; the window decides what
// they do.
#pragma once

#include <QWidget>

class QFrame;
class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace pixloom {

class PictureView;

class PicturePage : public QWidget {
  Q_OBJECT

 public:
  // Added to `pages` as its next page, then filled.
  explicit PicturePage(QTabWidget* pages);

  // True while no input file shows in its box.
  bool InputBoxEmpty() const;
  void ShowInputPath(const QString& path);
  void ShowOutputPath(const QString& path);
  void SetConvertEnabled(bool enabled);
  // Shows `image` in the picture view; with `now`, paints it at once.
  void ShowPicture(const QImage& image, bool now = false);
  // Tab walks the input box, the output box, the button.
  void SetTabOrder();

 signals:
  void BrowseClicked();
  void ConvertClicked();
  void OutputPathEdited(const QString& text);

 private:
  QLabel* input_picture_label_ = nullptr;
  QLineEdit* input_picture_path_box_ = nullptr;
  QToolButton* browse_picture_button_ = nullptr;
  QLabel* output_bitmap_label_ = nullptr;
  QLineEdit* output_bitmap_path_box_ = nullptr;
  QPushButton* convert_picture_button_ = nullptr;
  QFrame* picture_page_separator_ = nullptr;
  QLabel* picture_view_label_ = nullptr;
  QFrame* picture_view_frame_ = nullptr;
  PictureView* picture_view_ = nullptr;
};

}  // namespace pixloom
