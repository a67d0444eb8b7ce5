#include "ui/form.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QStyleOptionButton>
#include <QToolButton>
#include <algorithm>

#include "ui/dialogs.h"

namespace pixloom {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString ShownPath(std::string_view path) { return QDir::toNativeSeparators(Utf8(path)); }

// A label's size follows its text; only its left and top are given.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

void SetHint(QWidget* widget, const char* text) { widget->setToolTip(DisplayText(text)); }

QToolButton* MakeFolderButton(QWidget* parent, const char* name, int left, int top) {
  auto* button = Place(new QToolButton(parent), name, left, top, 23, 22);
  button->setAutoRaise(true);
  button->setIcon(QIcon(QStringLiteral(":/pixloom/folder-open.png")));
  button->setIconSize(QSize(16, 16));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QFrame* MakeSeparator(QWidget* parent, const char* name) {
  auto* line = Place(new QFrame(parent), name, 203, 0, 2, 113);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Our sans is a little wider than the face the form was laid out for: a
// check box or radio button whose caption, or the focus frame around it,
// would be clipped grows to the right, just enough to show both whole.
void WidenToCaption(QAbstractButton* button, QStyle::SubElement contents_element,
                    QStyle::SubElement focus_element) {
  button->ensurePolished();
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const QRect contents = button->style()->subElementRect(contents_element, &option, button);
  // The style clips the focus frame to the button: measured on one wide
  // enough for anything, it shows where the frame wants to end.
  option.rect.setWidth(10'000);
  const QRect focus = button->style()->subElementRect(focus_element, &option, button);
  // Without a caption only the indicator needs room.
  const int needed =
      button->text().isEmpty()
          ? button->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, button)
          : std::max(contents.left() + button->fontMetrics().horizontalAdvance(button->text()) + 1,
                     focus.right() + 1);
  if (needed > button->width()) button->resize(needed, button->height());
}

// The classic style draws a group box's caption on its frame line, as the
// form was laid out: the line runs through the middle of the caption, and the
// controls placed 13 to 16 pixels down lie inside the frame.
QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height, QStyle* group_style) {
  auto* box = Place(new QGroupBox(caption, parent), name, left, top, width, height);
  if (group_style) box->setStyle(group_style);
  return box;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height, bool checked) {
  auto* box = Place(new QCheckBox(caption, parent), name, left, top, width, height);
  box->setChecked(checked);
  WidenToCaption(box, QStyle::SE_CheckBoxContents, QStyle::SE_CheckBoxFocusRect);
  return box;
}

}  // namespace pixloom
