/*
 * Keeps the last image given and draws it on each paint event; ImageOf makes such an image from a
 * conversion surface.
 */
#include "ui/picture_view.h"

#include <QPainter>

namespace pixloom {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoSystemBackground);
}

void PictureView::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void PictureView::Clear() {
  image_ = QImage();
  update();
}

void PictureView::paintEvent(QPaintEvent* /*event*/) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
}

QImage ImageOf(const RgbSurface& surface) {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  for (int y = 0; y < kPictureHeight; ++y) {
    // Format_RGB32 stores one 32-bit QRgb per pixel, so a scan line can be filled as an array.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kPictureWidth; ++x) {
      const Rgb pixel = surface.Pixel(x, y);
      line[x] = qRgb(pixel.r, pixel.g, pixel.b);
    }
  }
  return image;
}

}  // namespace pixloom
