/*
 * Scrolls a fixed list of lines through the widget, driven by a timer. The optional position is
 * the whole state: set means on, and its value is how far the text has risen. Each timer tick
 * advances it in Step, wraps it at Period and asks for a repaint. paintEvent then composes a
 * complete frame off screen and copies it to the widget, while DrawText works out every line's
 * place from the position alone.
 */
#include "ui/credits_scroller.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <algorithm>

#include "ui/window_fonts.h"

namespace pixloom {

namespace {

bool IsBlank(const QString& line) { return line.trimmed().isEmpty(); }

// The text scrolls from its first non-blank line on.
qsizetype FirstShownLine() {
  const QStringList& lines = CreditsScroller::Lines();
  // If every line were blank this would be the number of lines, and DrawText would draw nothing.
  return std::find_if_not(lines.begin(), lines.end(), IsBlank) - lines.begin();
}

}  // namespace

CreditsScroller::CreditsScroller(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFont(CreditsFont());
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, QColor(128, 128, 128));
  setPalette(colours);
  // Every pixel comes from the off-screen frame.
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);

  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(kStepInterval);
  connect(timer_, &QTimer::timeout, this, &CreditsScroller::Step);
}

const QStringList& CreditsScroller::Lines() {
  static const QStringList lines = {
      QStringLiteral("Credits:"),
      QString(),
      QStringLiteral("Pixloom, by the Pixloom team"),
      QStringLiteral("at home, December 2026"),
      QStringLiteral("on planet Earth"),
      QString(),
      QStringLiteral("Beta testers:"),
      QString(),
      QStringLiteral("all who sent pictures"),
      QString(),
      QStringLiteral("if you like this program please"),
      QStringLiteral("mail me, this gives me a excuse"),
      QStringLiteral("to make newer versions."),
      QString(),
  };
  return lines;
}

void CreditsScroller::SwitchOn() {
  // Without this, a second call would throw running credits back to the start.
  if (IsOn()) return;
  position_ = 0;
  timer_->start();
  update();
}

void CreditsScroller::SwitchOff() {
  timer_->stop();
  // Clearing the position is what turns the scroller off; the repaint that follows shows the bare
  // background.
  position_.reset();
  update();
}

int CreditsScroller::Period() const {
  const auto shown = static_cast<int>(Lines().size() - FirstShownLine());
  // With a text area 61 pixels high, 14 lines and a line height of 18, a round is 61 + 14 * 18 =
  // 313 steps, positions 0 to 312. The lower bound of 1 keeps the remainder in Step from dividing
  // by zero.
  return std::max(1, TextArea().height() + shown * LineHeight());
}

QRect CreditsScroller::TextArea() const { return rect().adjusted(3, 3, -3, -3); }

int CreditsScroller::LineHeight() const {
  const QFontMetrics metrics = fontMetrics();
  return metrics.ascent() + metrics.descent() + metrics.leading() + 1;
}

void CreditsScroller::Step() {
  // Step is a public slot and may be called while off, when there is no position to read.
  if (!IsOn()) return;
  position_ = (*position_ + 1) % Period();
  update();
}

void CreditsScroller::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // The frame is kept in device pixels so that text stays sharp on scaled screens: 239 x 67 at a
  // ratio of 1.5 needs 359 x 101.
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (frame_.size() != pixels) frame_ = QPixmap(pixels);
  // Lets the painter go on using the widget's logical coordinates on the larger pixmap.
  frame_.setDevicePixelRatio(ratio);
  // Qt does not erase the background of an opaque widget, so the fill has to cover the whole frame
  // and remove the previous step's text.
  frame_.fill(palette().color(QPalette::Window));
  if (IsOn()) {
    QPainter painter(&frame_);
    DrawText(painter);
  }
  QPainter(this).drawPixmap(0, 0, frame_);
}

void CreditsScroller::DrawText(QPainter& painter) const {
  const QRect area = TextArea();
  const int height = LineHeight();
  painter.setFont(font());
  painter.setClipRect(area);
  const QStringList& lines = Lines();
  // At position 0 the first line starts just below the area; each step lifts it by one pixel.
  int top = area.top() + area.height() - Position();
  for (qsizetype i = FirstShownLine(); i < lines.size(); ++i, top += height) {
    // Skips lines without ink or wholly outside the area; the loop still adds their height, so
    // blank lines keep their gap.
    if (IsBlank(lines[i]) || top > area.bottom() || top + height <= area.top()) continue;
    // Centred between the area's edges, overhanging both alike when too wide.
    const QRect place(area.left(), top, area.width(), height);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    painter.setPen(palette().color(QPalette::Light));
    // The light copy goes first, one pixel down and right, so that the grey text drawn over it
    // looks engraved.
    painter.drawText(place.translated(1, 1), flags, lines[i]);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(place, flags, lines[i]);
  }
}

}  // namespace pixloom
