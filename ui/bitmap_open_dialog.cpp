/*
 * Extends Qt's own file dialog with a preview pane fed from two sides: a change of the current
 * entry and a change of the typed name. Both end in ShowPreview, where an empty path or an
 * unreadable file clears the pane. The pane and the name box hook into Qt's widgets, so the native
 * dialog has to be turned off before they are looked up.
 */
#include "ui/bitmap_open_dialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace pixloom {

BitmapOpenDialog::BitmapOpenDialog(QWidget* parent) : QFileDialog(parent) {
  setObjectName(QStringLiteral("OpenPictureDialog1"));
  setWindowTitle(QStringLiteral("Open"));
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
  // Our own dialog, so that the preview pane can sit beside the list.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setSizeGripEnabled(true);

  auto* pane = new QWidget(this);
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  preview_ = new QLabel(pane);
  preview_->setObjectName(QStringLiteral("PreviewImage"));
  preview_->setFixedSize(160, 120);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  size_ = new QLabel(pane);
  size_->setObjectName(QStringLiteral("PreviewSize"));
  size_->setAlignment(Qt::AlignCenter);
  column->addWidget(preview_);
  column->addWidget(size_);
  column->addStretch();
  // A new column to the right of the existing ones, spanning all rows. If the layout is not a
  // grid, the pane is left out of it.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  connect(this, &QFileDialog::currentChanged, this, &BitmapOpenDialog::ShowPreview);
  // A name typed into the file name box shows as well as one clicked.
  if (auto* name_box = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    connect(name_box, &QLineEdit::textChanged, this, &BitmapOpenDialog::ShowTypedName);
}

void BitmapOpenDialog::ShowTypedName(const QString& name) {
  // A bare name is resolved in the folder being shown; an absolute path is taken as it is.
  const QFileInfo file(directory(), name);
  // While a name is still incomplete it usually matches no file, and the empty path then clears
  // the preview.
  ShowPreview(!name.isEmpty() && file.isFile() ? file.absoluteFilePath() : QString());
}

void BitmapOpenDialog::ShowPreview(const QString& path) {
  const QImage image = path.isEmpty() ? QImage() : QImageReader(path).read();
  if (image.isNull()) {
    preview_->clear();
    size_->clear();
    return;
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  // Four pixels less each way leave room for the frame: at most 156 x 116. A 312 x 232 bitmap is
  // shown at 156 x 116; smaller ones are not enlarged.
  if (pixmap.width() > preview_->width() - 4 || pixmap.height() > preview_->height() - 4)
    pixmap = pixmap.scaled(preview_->size() - QSize(4, 4), Qt::KeepAspectRatio);
  preview_->setPixmap(pixmap);
  // Taken from the image, not the pixmap, so the true size shows even when the preview is scaled
  // down.
  size_->setText(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
}

}  // namespace pixloom
