// The about page's credits: engraved grey text in bold 15-pixel Arial metrics
// on the panel's colour, without a bevel of its own. Switched on, the text
// rises from below the bottom edge one pixel per step until its last line has
// left the top edge, and then starts again from below.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <optional>

class QTimer;

namespace pixloom {

class CreditsScroller : public QWidget {
  Q_OBJECT

 public:
  explicit CreditsScroller(QWidget* parent = nullptr);

  // The credits text, one entry a line; blank entries are empty lines.
  static const QStringList& Lines();

  // Off, nothing moves and position 0 is shown. Switching on starts from the
  // beginning; switching on again while on changes nothing.
  void SwitchOn();
  void SwitchOff();
  bool IsOn() const { return position_.has_value(); }

  // How far, in pixels, the text has moved up since the beginning.
  int Position() const { return position_.value_or(0); }
  // The steps one round takes: the text area's height plus the whole text.
  int Period() const;
  // Milliseconds between steps while on.
  int StepInterval() const { return kStepInterval; }

  // The widget less a 3-pixel margin on each side; the text is clipped to it.
  QRect TextArea() const;
  // One line of text, plus a pixel for the engraved shadow.
  int LineHeight() const;

 public slots:
  // Moves the text up by one pixel, back to the beginning after a round.
  void Step();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kStepInterval = 30;

  void DrawText(QPainter& painter) const;

  QTimer* timer_;
  std::optional<int> position_;  // set while on
  QPixmap frame_;                // the off-screen picture of one step
};

}  // namespace pixloom
