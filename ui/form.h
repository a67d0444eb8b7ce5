// The form's makers: labels, boxes, buttons and lines placed where the form
// has them, named as on the form, and the text and geometry helpers they share.
#pragma once

#include <QString>
#include <QStyle>
#include <string_view>

class QAbstractButton;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QToolButton;
class QWidget;

namespace pixloom {

QString Utf8(std::string_view text);
// A path as the user reads it.
QString ShownPath(std::string_view path);

// Names a control as on the form and places it.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// A label's size follows its text; only its left and top are given.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top);
// A hint in the form's text, "\r\n" for a line break.
void SetHint(QWidget* widget, const char* text);
// The flat folder button beside a path box.
QToolButton* MakeFolderButton(QWidget* parent, const char* name, int left, int top);
// The etched line down the middle of a page.
QFrame* MakeSeparator(QWidget* parent, const char* name);
// Grows a check box or radio button to the right until its caption and
// focus frame show whole.
void WidenToCaption(QAbstractButton* button, QStyle::SubElement contents_element,
                    QStyle::SubElement focus_element);
// A group box, drawn in `group_style` when given.
QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height, QStyle* group_style);
// A check box, widened to its caption.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height, bool checked);

}  // namespace pixloom
