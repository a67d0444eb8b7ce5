// The about page's credits panel: engraved grey text in bold 15-pixel Arial
// metrics on the panel's colour, without a bevel. It stands still for now.
#pragma once

#include <QWidget>

namespace pixloom {

class CreditsScroller : public QWidget {
  Q_OBJECT

 public:
  explicit CreditsScroller(QWidget* parent = nullptr);
};

}  // namespace pixloom
