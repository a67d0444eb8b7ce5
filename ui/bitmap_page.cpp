/*
 * Lays out the bitmap tab at fixed pixel positions and acts as a thin view over its controls.
 * Button clicks and changes of the output path leave as signals; paths, progress, elapsed time and
 * preview come in through the Show and Set methods, which write straight to the controls. The page
 * keeps no conversion state of its own, so the picture number lives in the spin box and is read
 * from there when asked for.
 */
#include "ui/bitmap_page.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "core/model/picture.h"
#include "ui/form.h"
#include "ui/instant_progress_bar.h"
#include "ui/picture_view.h"
#include "ui/step_spin_box.h"

namespace pixloom {

BitmapPage::BitmapPage(QTabWidget* pages, QStyle* group_style) {
  setObjectName(QStringLiteral("TabSheet1"));
  // The page joins the tab widget before it has children, so the labels made below already inherit
  // the window's font when adjustSize measures them.
  pages->addTab(this, QStringLiteral("Pixloom"));
  // The page paints in the window's colour, the button face, as the bevels
  // and etched lines on it expect.
  setAutoFillBackground(true);

  bitmap_group_ =
      MakeGroupBox(this, "GroupBox1", QStringLiteral("Bitmap"), 55, 0, 141, 85, group_style);
  // "None" lies under the preview: it shows only while the preview is empty.
  no_bitmap_label_ = MakeLabel(bitmap_group_, "Label4", QStringLiteral("None"), 54, 38);
  bitmap_preview_ = Place(new PictureView(bitmap_group_), "Image1", 5, 13, 128, 64);
  bitmap_preview_->raise();

  bitmap_path_label_ = MakeLabel(this, "Label2", QStringLiteral("Bitmap"), 2, 76);
  bitmap_path_box_ = Place(new QLineEdit(this), "Edit2", 0, 92, 169, 21);
  // The input path changes only through ShowInputPath, which is why this box, unlike the output
  // box, has no change signal connected.
  bitmap_path_box_->setReadOnly(true);
  browse_bitmap_button_ = MakeFolderButton(this, "SpeedButton1", 172, 91);
  connect(browse_bitmap_button_, &QToolButton::clicked, this, &BitmapPage::BrowseClicked);

  bitmap_page_separator_ = MakeSeparator(this, "BitmapPageSeparator");

  output_picture_label_ = MakeLabel(this, "Label1", QStringLiteral("OutputFile"), 213, 12);
  output_picture_path_box_ = Place(new QLineEdit(this), "Edit3", 212, 28, 193, 21);
  // textChanged, unlike textEdited, also fires for setText, so a path set by ShowOutputPath is
  // reported just like a typed one.
  connect(output_picture_path_box_, &QLineEdit::textChanged, this, &BitmapPage::OutputPathEdited);

  picture_memory_label_ = MakeLabel(this, "Label3", QStringLiteral("Picture Nr."), 301, 8);
  picture_memory_box_ = Place(new StepSpinBox(this), "RzSpinEdit1", 359, 4, 47, 21);
  picture_memory_box_->setRange(kFirstPictureMemory, kLastPictureMemory);
  picture_memory_box_->setValue(1);
  SetHint(picture_memory_box_,
          "The calculator has 6 places for picture storage.\r\n"
          "Select here wich place you want to use.");

  executed_in_label_ = MakeLabel(this, "Label5", QStringLiteral("Executed in"), 212, 52);
  SetHint(executed_in_label_, "Time it took to convert the previous picture.");
  elapsed_label_ = MakeLabel(this, "Label6", QStringLiteral("?"), 272, 52);
  seconds_label_ = MakeLabel(this, "Label7", QStringLiteral("Seconds"), 360, 52);

  convert_bitmap_button_ = Place(new QPushButton(QStringLiteral("Convert .Bmp to .Cat"), this),
                                 "Button3", 212, 68, 193, 21);
  // Enter presses it while it has the focus, as Space does.
  convert_bitmap_button_->setAutoDefault(true);
  connect(convert_bitmap_button_, &QPushButton::clicked, this, &BitmapPage::ConvertClicked);

  progress_bar_ = Place(new InstantProgressBar(this), "RzProgressBar1", 212, 92, 193, 21);
}

int BitmapPage::PictureMemory() const { return picture_memory_box_->value(); }

void BitmapPage::SetPictureMemory(int number) { picture_memory_box_->setValue(number); }

void BitmapPage::SetProgress(int percent) { progress_bar_->setValue(percent); }

// No layout manages the label, so it must be resized by hand: still sized for "?", it would clip a
// longer time. It starts at 272 and "Seconds" at 360, which leaves 88 pixels for the text.
void BitmapPage::ShowElapsed(const QString& seconds) {
  elapsed_label_->setText(seconds);
  elapsed_label_->adjustSize();
}

void BitmapPage::ShowInputPath(const QString& path) { bitmap_path_box_->setText(path); }

void BitmapPage::ShowOutputPath(const QString& path) { output_picture_path_box_->setText(path); }

// The file is decoded before the view is touched, so a failed load leaves the previous preview in
// place; clearing it is up to the caller.
bool BitmapPage::ShowPreview(const QString& path) {
  QImage image;
  if (!image.load(path)) return false;
  bitmap_preview_->SetImage(image);
  return true;
}

void BitmapPage::ClearPreview() { bitmap_preview_->Clear(); }

// Each call links just two widgets, so the second of one pair has to be the first of the next for
// the chain to hold. The browse button is left out, as it takes no focus.
void BitmapPage::SetTabOrder() {
  QWidget::setTabOrder(bitmap_path_box_, picture_memory_box_);
  QWidget::setTabOrder(picture_memory_box_, output_picture_path_box_);
  QWidget::setTabOrder(output_picture_path_box_, convert_bitmap_button_);
}

}  // namespace pixloom
