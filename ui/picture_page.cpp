/*
 * Builds the page that turns picture files back into bitmaps, and decides nothing itself. Clicks
 * and output-path changes leave as signals; the owner answers through the Show and Set methods,
 * which write straight to the controls. The controls sit at fixed pixel positions, and those
 * created with the page as parent are deleted with it by Qt.
 */
#include "ui/picture_page.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "ui/form.h"
#include "ui/picture_view.h"

namespace pixloom {

PicturePage::PicturePage(QTabWidget* pages) {
  setObjectName(QStringLiteral("TabSheet3"));
  pages->addTab(this, QStringLiteral("Unloom"));
  setAutoFillBackground(true);

  input_picture_label_ =
      MakeLabel(this, "UnloomInputCatLabel", QStringLiteral("Cat File (input)"), 0, 0);
  input_picture_path_box_ = Place(new QLineEdit(this), "UnloomCatFileInputEdit", 0, 16, 173, 21);
  // Typing is refused, so the box holds only what ShowInputPath last put there.
  input_picture_path_box_->setReadOnly(true);
  browse_picture_button_ = MakeFolderButton(this, "UnloomOpenCatFileButton", 176, 16);
  connect(browse_picture_button_, &QToolButton::clicked, this, &PicturePage::BrowseClicked);

  output_bitmap_label_ =
      MakeLabel(this, "UnloomOutputBmpLabel", QStringLiteral("Bmp File (output)"), 0, 44);
  output_bitmap_path_box_ = Place(new QLineEdit(this), "UnloomBmpFileOutputEdit", 0, 60, 197, 21);
  // textChanged also fires for setText, so ShowOutputPath emits OutputPathEdited whenever the text
  // differs; a handler must cope with its own update coming back.
  connect(output_bitmap_path_box_, &QLineEdit::textChanged, this, &PicturePage::OutputPathEdited);

  convert_picture_button_ = Place(new QPushButton(QStringLiteral("Convert .Cat to .Bmp"), this),
                                  "UnloomConvertButton", 0, 88, 197, 21);
  // Outside a QDialog this is off by default, and Enter would not press the focused button.
  convert_picture_button_->setAutoDefault(true);
  connect(convert_picture_button_, &QPushButton::clicked, this, &PicturePage::ConvertClicked);

  picture_page_separator_ = MakeSeparator(this, "PicturePageSeparator");

  picture_view_label_ = MakeLabel(this, "UnloomPictureLabel", QStringLiteral("Picture:"), 212, 4);
  picture_view_frame_ = Place(new QFrame(this), "DisplayCatImageFrame", 239, 23, 132, 68);
  picture_view_frame_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // The 128 by 64 view leaves 2 pixels of the 132 by 68 frame visible on each side.
  picture_view_ = Place(new PictureView(this), "DisplayCatImage", 241, 25, 128, 64);
}

bool PicturePage::InputBoxEmpty() const { return input_picture_path_box_->text().isEmpty(); }

void PicturePage::ShowInputPath(const QString& path) { input_picture_path_box_->setText(path); }

void PicturePage::ShowOutputPath(const QString& path) { output_bitmap_path_box_->setText(path); }

void PicturePage::SetConvertEnabled(bool enabled) { convert_picture_button_->setEnabled(enabled); }

void PicturePage::ShowPicture(const QImage& image, bool now) {
  picture_view_->SetImage(image);
  // SetImage only schedules a paint; repaint draws before returning, so progress shows even while
  // a run keeps the event loop waiting.
  if (now) picture_view_->repaint();
}

void PicturePage::SetTabOrder() {
  QWidget::setTabOrder(input_picture_path_box_, output_bitmap_path_box_);
  QWidget::setTabOrder(output_bitmap_path_box_, convert_picture_button_);
}

}  // namespace pixloom
