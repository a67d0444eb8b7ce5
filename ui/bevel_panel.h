// A panel framed by two one-pixel bevels: a lowered outer one and a raised
// inner one, as around the about page's logo and credits.
#pragma once

#include <QWidget>

namespace pixloom {

class BevelPanel : public QWidget {
  Q_OBJECT

 public:
  explicit BevelPanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace pixloom
