// A picture view: shows an image at its top-left corner, unscaled, and
// nothing at all while it is empty, so that whatever lies under it shows.
#pragma once

#include <QImage>
#include <QWidget>

#include "core/model/surface.h"

namespace pixloom {

class PictureView : public QWidget {
  Q_OBJECT

 public:
  explicit PictureView(QWidget* parent = nullptr);

  const QImage& image() const { return image_; }
  bool IsEmpty() const { return image_.isNull(); }
  // Shows `image` at the next paint.
  void SetImage(const QImage& image);
  void Clear();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

// The picture view's surface as an image, pixel for pixel.
QImage ImageOf(const RgbSurface& surface);

}  // namespace pixloom
