// The window's own widgets, its message boxes and the regional formats.
#include <algorithm>
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "core/runs/host_prompts.h"
#include "ui/bitmap_open_dialog.h"
#include "ui/credits_scroller.h"
#include "ui/dialogs.h"
#include "ui/instant_progress_bar.h"
#include "ui/locale_formats.h"
#include "ui/picture_view.h"
#include "ui/step_spin_box.h"
#include "ui/window_fonts.h"

using pixloom::ConfirmAnswer;
using pixloom::ConfirmButtons;
using pixloom::CreditsScroller;
using pixloom::MessageKind;
using pixloom::ModalDialogs;

// The data tables below store these enums as columns, and addColumn and QFETCH look a column's
// type up through QMetaType. The macro specialises a template of Qt's, so it has to stand outside
// any namespace.
Q_DECLARE_METATYPE(pixloom::ConfirmAnswer)
Q_DECLARE_METATYPE(pixloom::ConfirmButtons)
Q_DECLARE_METATYPE(pixloom::MessageKind)

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  // Starts at zero with each counter, so it covers only the paints that come after the filter is
  // installed.
  int paints = 0;

 protected:
  // The base class returns false, so the watched widget still receives and handles each event;
  // counting takes nothing away from it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// Turns the wheel over the middle of the widget. The delta counts in eighths of a degree, so 120
// is one notch of 15 degrees, and its sign gives the direction. sendEvent delivers at once, so the
// caller can check the result on the next line.
void SendWheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}

// The credits on a known panel: light grey, white highlights, grey text.
const QColor kPanelColour(212, 208, 200);
// InkOf sorts pixels by exact comparison with these three colours, so they must stay different
// from each other.
const QColor kLightColour(255, 255, 255);
const QColor kFontColour(128, 128, 128);

// Builds a scroller whose look does not depend on the desktop's theme. It is still switched off
// and not shown; grab() can draw it all the same.
std::unique_ptr<CreditsScroller> MakeScroller() {
  auto scroller = std::make_unique<CreditsScroller>();
  // This is a copy, so the changes reach the widget only through setPalette below.
  QPalette colours = scroller->palette();
  colours.setColor(QPalette::Window, kPanelColour);
  colours.setColor(QPalette::Light, kLightColour);
  colours.setColor(QPalette::WindowText, kFontColour);
  scroller->setPalette(colours);
  // With the margin of 3 pixels that creditsLayout checks, this size leaves a text area of 233 by
  // 61.
  scroller->resize(239, 67);
  return scroller;
}

// Switches the scroller on and steps it `steps` times.
void SwitchOnAndStep(CreditsScroller& scroller, int steps) {
  // Must come before the steps, since a scroller that is off ignores them.
  scroller.SwitchOn();
  // The loop never returns to the event loop, so the scroller's own timer cannot slip in a step,
  // and the position is exactly what the count gives.
  for (int i = 0; i < steps; ++i) scroller.Step();
}

// What a picture of the scroller shows apart from the panel colour.
struct Ink {
  // Stays invalid when there is no such pixel, which is how the tests recognise an empty panel.
  QRect bounds;      // of all pixels not in the panel colour
  int outside = 0;   // such pixels in the margin around the text area
  int font = 0;      // pixels in the font colour
  int light = 0;     // pixels in the Light colour
  int engraved = 0;  // font-coloured pixels with a Light one right and below
  // A text pixel at (9, 9) has its highlight at (10, 10). If (10, 10) is in the font colour too,
  // the text was painted over the highlight there.
  int onTop = 0;     // font-coloured pixels with a font-coloured one left and above,
                     // where the highlight lies under the text
};

// Looks at each pixel once and compares it with its diagonal neighbours. Blended pixels, as
// smoothed glyph edges have, match neither the font nor the Light colour, but they still count for
// the bounds and the margin.
Ink InkOf(const QImage& picture, const QRect& textArea) {
  // A neighbour beyond the picture's edge reads as panel colour, so the diagonal look-ups below
  // need no range checks of their own.
  const auto colourAt = [&picture](int x, int y) {
    return picture.rect().contains(x, y) ? picture.pixelColor(x, y) : kPanelColour;
  };
  Ink ink;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor colour = colourAt(x, y);
      if (colour == kPanelColour) continue;
      // Uniting with an invalid rectangle gives the other one, so the first pixel found sets the
      // bounds and later ones widen them.
      ink.bounds |= QRect(x, y, 1, 1);
      if (!textArea.contains(x, y)) ++ink.outside;
      if (colour == kLightColour) ++ink.light;
      if (colour != kFontColour) continue;
      ++ink.font;
      // One pixel can count both here and in the next line: with text at (9, 9) and (10, 10) and
      // Light at (11, 11), the pixel (10, 10) does.
      if (colourAt(x + 1, y + 1) == kLightColour) ++ink.engraved;
      if (colourAt(x - 1, y - 1) == kFontColour) ++ink.onTop;
    }
  }
  return ink;
}

// grab() draws the widget afresh in its present state, so this works on a hidden scroller and
// right after a step, with no wait for a paint event.
Ink InkOf(CreditsScroller& scroller) {
  return InkOf(scroller.grab().toImage(), scroller.TextArea());
}

}  // namespace

// QTest runs each private slot as a test, and a slot whose name ends in _data fills the table for
// the test it is named after, which then runs once per row. The tests build their own widgets, so
// no widget state passes from one row to the next.
class WidgetsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test. The plain and error rows of messageBoxes expect this same
  // name as their caption, so the two must change together.
  void initTestCase() { QApplication::setApplicationName(QStringLiteral("Pixloom Converter")); }

  void spinBoxRefusesTyping_data();
  void spinBoxRefusesTyping();
  void spinBoxCutAndPasteDoNothing();
  void spinBoxSteps_data();
  void spinBoxSteps();
  void spinBoxWheel_data();
  void spinBoxWheel();

  void progressBarRepaintsAtOnce();

  void messageBoxes_data();
  void messageBoxes();
  void confirmBoxes_data();
  void confirmBoxes();
  void confirmAnswers_data();
  void confirmAnswers();

  void pictureViewShowsSurface();
  void bitmapDialogPreview();

  void creditsLayout();
  void creditsSwitching_data();
  void creditsSwitching();
  void creditsSteps_data();
  void creditsSteps();
  void creditsTimerSteps();
  void creditsPicture_data();
  void creditsPicture();
  void creditsFirstLine();

  void timeFormatWithoutZone_data();
  void timeFormatWithoutZone();
  void decimalSeparator_data();
  void decimalSeparator();
};

// ---------------------------------------------------------------------------
// The picture memory spin box

void WidgetsTest::spinBoxRefusesTyping_data() {
  // Keys are stored as int, which needs no further metatype; the text is what the key event
  // carries as typed characters.
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("text");

  // The tested range is 1 to 6, so 5 would be a valid new value and 9 would not. Both must be
  // refused.
  QTest::newRow("a digit in range") << int(Qt::Key_5) << "5";
  QTest::newRow("a digit out of range") << int(Qt::Key_9) << "9";
  QTest::newRow("a letter") << int(Qt::Key_A) << "a";
  QTest::newRow("a blank") << int(Qt::Key_Space) << " ";
  QTest::newRow("a minus") << int(Qt::Key_Minus) << "-";
  // These two carry no text; they would do harm by deleting the selected digit.
  QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "";
  QTest::newRow("Delete") << int(Qt::Key_Delete) << "";
}

void WidgetsTest::spinBoxRefusesTyping() {
  QFETCH(int, key);
  QFETCH(QString, text);
  pixloom::StepSpinBox spin;
  spin.setRange(1, 6);
  spin.setValue(3);
  // With the whole text selected, a key that got through would replace the 3 or delete it, so it
  // could not go unnoticed.
  spin.findChild<QLineEdit*>()->selectAll();
  // Created after setValue(3), so that this change is not among those counted.
  QSignalSpy changes(&spin, &QSpinBox::valueChanged);

  // Sending the events straight to the spin box needs neither a shown window nor the keyboard
  // focus.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(&spin, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(&spin, &release);
  // Also whatever a focused editor would do with the selection in place.
  spin.findChild<QLineEdit*>()->setCursorPosition(1);
  // The cursor now stands behind the single digit, where a typed digit would be appended and
  // Backspace would remove the 3.
  QApplication::sendEvent(&spin, &press);

  // Value and text are checked separately, because the text of a spin box can change while its
  // value stays as it was.
  QCOMPARE(spin.value(), 3);
  QCOMPARE(spin.text(), QStringLiteral("3"));
  QCOMPARE(changes.count(), 0);
}

void WidgetsTest::spinBoxCutAndPasteDoNothing() {
  pixloom::StepSpinBox spin;
  spin.setRange(1, 6);
  spin.setValue(2);
  // The pasted number lies within the range and differs from the value, so a paste that worked
  // would show.
  QApplication::clipboard()->setText(QStringLiteral("5"));

  // Paste would replace this selection and cut would remove it; without one, cut would have
  // nothing to act on and prove nothing.
  spin.findChild<QLineEdit*>()->selectAll();
  QTest::keySequence(&spin, QKeySequence::Paste);
  QCOMPARE(spin.text(), QStringLiteral("2"));
  QTest::keySequence(&spin, QKeySequence::Cut);
  QCOMPARE(spin.text(), QStringLiteral("2"));
  QCOMPARE(spin.value(), 2);
  // The context menu offers neither.
  const std::unique_ptr<QMenu> menu(spin.findChild<QLineEdit*>()->createStandardContextMenu());
  // The actions are told apart by the object names Qt gives them, not by their captions, which
  // depend on the language.
  for (const QAction* action : menu->actions()) {
    QVERIFY(action->objectName() != QLatin1String("edit-paste"));
    QVERIFY(action->objectName() != QLatin1String("edit-cut"));
    QVERIFY(action->objectName() != QLatin1String("edit-delete"));
  }
  // An empty menu would pass the loop above without a single check, so this makes sure there was
  // something to look at.
  QVERIFY(!menu->actions().isEmpty());
}

void WidgetsTest::spinBoxSteps_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("expected");

  QTest::newRow("Up") << 3 << int(Qt::Key_Up) << 4;
  QTest::newRow("Down") << 3 << int(Qt::Key_Down) << 2;
  QTest::newRow("Up at the top stays") << 6 << int(Qt::Key_Up) << 6;
  QTest::newRow("Down at the bottom stays") << 1 << int(Qt::Key_Down) << 1;
  // Page Up and Page Down move a spin box by ten steps, more than the range is wide, so the result
  // is held at the bound: 1 + 10 = 11 becomes 6, and 3 - 10 = -7 becomes 1.
  QTest::newRow("Page Up lands on 6") << 1 << int(Qt::Key_PageUp) << 6;
  QTest::newRow("Page Up from the middle lands on 6") << 4 << int(Qt::Key_PageUp) << 6;
  QTest::newRow("Page Down lands on 1") << 6 << int(Qt::Key_PageDown) << 1;
  QTest::newRow("Page Down from the middle lands on 1") << 3 << int(Qt::Key_PageDown) << 1;
}

void WidgetsTest::spinBoxSteps() {
  QFETCH(int, start);
  QFETCH(int, key);
  QFETCH(int, expected);
  pixloom::StepSpinBox spin;
  spin.setRange(1, 6);
  spin.setValue(start);
  QTest::keyClick(&spin, static_cast<Qt::Key>(key));
  QCOMPARE(spin.value(), expected);
  QCOMPARE(spin.text(), QString::number(expected));
}

void WidgetsTest::spinBoxWheel_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("delta");
  QTest::addColumn<bool>("ctrl");
  QTest::addColumn<int>("expected");

  QTest::newRow("one notch up") << 2 << 120 << false << 3;
  QTest::newRow("one notch down") << 2 << -120 << false << 1;
  QTest::newRow("up at the top stays") << 6 << 120 << false << 6;
  // Ctrl makes a notch count ten steps: 2 + 10 = 12 is held at 6, and 5 - 10 = -5 at 1.
  QTest::newRow("Ctrl and up lands on 6") << 2 << 120 << true << 6;
  QTest::newRow("Ctrl and down lands on 1") << 5 << -120 << true << 1;
}

void WidgetsTest::spinBoxWheel() {
  QFETCH(int, start);
  QFETCH(int, delta);
  QFETCH(bool, ctrl);
  QFETCH(int, expected);
  pixloom::StepSpinBox spin;
  spin.setRange(1, 6);
  spin.setValue(start);
  SendWheel(&spin, delta, ctrl ? Qt::ControlModifier : Qt::NoModifier);
  QCOMPARE(spin.value(), expected);
}

// ---------------------------------------------------------------------------
// The progress bar

void WidgetsTest::progressBarRepaintsAtOnce() {
  pixloom::InstantProgressBar bar;
  bar.resize(193, 21);
  bar.show();
  // A hidden widget gets no paint events, and the first paint of a new window must not fall into
  // the count, so the counter comes only after this wait.
  QVERIFY(QTest::qWaitForWindowExposed(&bar));
  // No value has been set yet. A plain QProgressBar has an empty text in that state.
  QCOMPARE(bar.text(), QStringLiteral("0%"));

  PaintCounter counter;
  bar.installEventFilter(&counter);
  // No return to the event loop in between, as during a run.
  bar.setValue(1);
  // The paint must already have happened when setValue returns. An ordinary update() would only be
  // posted, and the count would still be 0 here.
  QCOMPARE(counter.paints, 1);
  bar.setValue(51);
  QCOMPARE(counter.paints, 2);
  QCOMPARE(bar.text(), QStringLiteral("51%"));
  bar.setValue(51);  // no change, nothing to paint
  QCOMPARE(counter.paints, 2);
}

// ---------------------------------------------------------------------------
// Message boxes and questions

void WidgetsTest::messageBoxes_data() {
  QTest::addColumn<MessageKind>("kind");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("caption");
  // Holds a QMessageBox::Icon as an int, which the test compares after a cast.
  QTest::addColumn<int>("icon");
  QTest::addColumn<QString>("shown");

  QTest::newRow("plain") << MessageKind::kPlain << "Inputfile doesn't exist."
                         << "Pixloom Converter" << int(QMessageBox::NoIcon)
                         << "Inputfile doesn't exist.";
  // A lone CR becomes a line feed; in the next row CR LF becomes one line feed and not two, which
  // would show as a blank line.
  QTest::newRow("plain with CRs") << MessageKind::kPlain
                                  << "Can't open file:\rIt exeeds buffer.\r(File to big)"
                                  << "Pixloom Converter" << int(QMessageBox::NoIcon)
                                  << "Can't open file:\nIt exeeds buffer.\n(File to big)";
  QTest::newRow("plain with CR LF")
      << MessageKind::kPlain << "one\r\ntwo"
      << "Pixloom Converter" << int(QMessageBox::NoIcon) << "one\ntwo";
  QTest::newRow("plain, markup shown as it stands")
      << MessageKind::kPlain << "Input File:\r<b>x</b>.cat\rDoesn't Exist."
      << "Pixloom Converter" << int(QMessageBox::NoIcon)
      << "Input File:\n<b>x</b>.cat\nDoesn't Exist.";
  QTest::newRow("information") << MessageKind::kInformation << "Can't acces registry."
                               << "Information" << int(QMessageBox::Information)
                               << "Can't acces registry.";
  // In the error rows the end of the text decides: after a letter or a digit a full stop is added,
  // while a text ending in a full stop or a bracket stays as it is.
  QTest::newRow("error ending in a letter gets a full stop")
      << MessageKind::kError << "Cannot create file \"/x/a.bmp\": No such file or directory"
      << "Pixloom Converter" << int(QMessageBox::Critical)
      << "Cannot create file \"/x/a.bmp\": No such file or directory.";
  QTest::newRow("error ending in a digit gets a full stop")
      << MessageKind::kError << "MAPI: failure. ErrorCode = 2"
      << "Pixloom Converter" << int(QMessageBox::Critical) << "MAPI: failure. ErrorCode = 2.";
  QTest::newRow("error ending in a full stop keeps it")
      << MessageKind::kError << "Disk full."
      << "Pixloom Converter" << int(QMessageBox::Critical) << "Disk full.";
  QTest::newRow("error ending in a quote keeps it")
      << MessageKind::kError << "'$G1' is not a valid integer value"
      << "Pixloom Converter" << int(QMessageBox::Critical) << "'$G1' is not a valid integer value.";
  QTest::newRow("error ending in a bracket")
      << MessageKind::kError << "failed (5)"
      << "Pixloom Converter" << int(QMessageBox::Critical) << "failed (5)";
}

void WidgetsTest::messageBoxes() {
  QFETCH(MessageKind, kind);
  QFETCH(QString, text);
  QFETCH(QString, caption);
  QFETCH(int, icon);
  QFETCH(QString, shown);
  // The box is built but never run, so no modal loop holds up the test and its properties can be
  // read directly.
  const auto box = ModalDialogs::MessageBox(kind, text, nullptr);
  QCOMPARE(box->windowTitle(), caption);
  QCOMPARE(int(box->icon()), icon);
  QCOMPARE(box->text(), shown);
  // The default format guesses whether a text is markup, and would show the <b> of the markup row
  // as bold type instead of as characters.
  QCOMPARE(box->textFormat(), Qt::PlainText);
  QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
}

void WidgetsTest::confirmBoxes_data() {
  QTest::addColumn<ConfirmButtons>("buttons");
  QTest::addColumn<QStringList>("shown");  // left to right
  QTest::addColumn<QString>("defaultButton");
  QTest::addColumn<QString>("escapeButton");

  // In both kinds the first button is the default one and the second is the one Escape stands for.
  QTest::newRow("Yes and No") << ConfirmButtons::kYesNo << QStringList{"Yes", "No"} << "Yes"
                              << "No";
  QTest::newRow("Abort and Ignore")
      << ConfirmButtons::kAbortIgnore << QStringList{"Abort", "Ignore"} << "Abort"
      << "Ignore";
}

// The buttons stand in the order the question names them, whatever order the
// desktop gives its own buttons.
void WidgetsTest::confirmBoxes() {
  QFETCH(ConfirmButtons, buttons);
  QFETCH(QStringList, shown);
  QFETCH(QString, defaultButton);
  QFETCH(QString, escapeButton);
  // The text carries a CR, so this also checks that questions get the same line break treatment as
  // the message boxes.
  const auto box = ModalDialogs::ConfirmBox(
      buttons, QStringLiteral("CatFile: '/p/a.Cat'\ralready exist, Overwrite?"), nullptr);
  QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
  QCOMPARE(box->icon(), QMessageBox::Question);
  QCOMPARE(box->text(), QStringLiteral("CatFile: '/p/a.Cat'\nalready exist, Overwrite?"));
  // Captions may hold an & that marks the shortcut letter, so it is removed before comparing. A
  // missing button gives an empty string, which fails the comparison instead of dereferencing
  // null.
  auto caption = [](const QAbstractButton* button) {
    return button ? button->text().remove(QLatin1Char('&')) : QString();
  };
  // The buttons get their final places only when the box is laid out and shown, and the sort below
  // relies on those places.
  box->show();
  QVERIFY(QTest::qWaitForWindowExposed(box.get()));
  QList<QAbstractButton*> in_order = box->buttons();
  // buttons() does not promise the order on the screen, so the buttons are sorted by their left
  // edge. Global coordinates make them comparable whatever their parent widgets are.
  std::sort(in_order.begin(), in_order.end(),
            [](const QAbstractButton* a, const QAbstractButton* b) {
              return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
            });
  QStringList captions;
  for (const QAbstractButton* button : in_order) captions << caption(button);
  QCOMPARE(captions, shown);
  QCOMPARE(caption(box->defaultButton()), defaultButton);
  QCOMPARE(caption(box->escapeButton()), escapeButton);
  box->close();
}

void WidgetsTest::confirmAnswers_data() {
  QTest::addColumn<ConfirmButtons>("buttons");
  // Either the caption of the button to click, or "Escape" or "Close" for the two ways to dismiss
  // the box without a button.
  QTest::addColumn<QString>("action");
  QTest::addColumn<ConfirmAnswer>("answer");

  QTest::newRow("Yes") << ConfirmButtons::kYesNo << "Yes" << ConfirmAnswer::kYes;
  QTest::newRow("No") << ConfirmButtons::kYesNo << "No" << ConfirmAnswer::kNo;
  QTest::newRow("Escape to Yes/No declines")
      << ConfirmButtons::kYesNo << "Escape" << ConfirmAnswer::kNo;
  QTest::newRow("closing Yes/No declines")
      << ConfirmButtons::kYesNo << "Close" << ConfirmAnswer::kNo;
  QTest::newRow("Abort") << ConfirmButtons::kAbortIgnore << "Abort" << ConfirmAnswer::kAbort;
  QTest::newRow("Ignore") << ConfirmButtons::kAbortIgnore << "Ignore" << ConfirmAnswer::kIgnore;
  // Dismissing the box counts as its escape button. Here that is Ignore, so the answer lets the
  // work continue, whereas dismissing Yes and No is a refusal.
  QTest::newRow("Escape to Abort/Ignore goes on")
      << ConfirmButtons::kAbortIgnore << "Escape" << ConfirmAnswer::kIgnore;
  QTest::newRow("closing Abort/Ignore goes on")
      << ConfirmButtons::kAbortIgnore << "Close" << ConfirmAnswer::kIgnore;
}

void WidgetsTest::confirmAnswers() {
  QFETCH(ConfirmButtons, buttons);
  QFETCH(QString, action);
  QFETCH(ConfirmAnswer, answer);
  const auto box = ModalDialogs::ConfirmBox(buttons, QStringLiteral("?"), nullptr);
  // show() returns at once, unlike exec(), so the test itself can play the user.
  box->show();
  if (action == QLatin1String("Escape")) {
    QTest::keyClick(box.get(), Qt::Key_Escape);
  } else if (action == QLatin1String("Close")) {
    box->close();
  } else {
    QAbstractButton* pressed = nullptr;
    for (QAbstractButton* button : box->buttons())
      if (button->text().remove(QLatin1Char('&')) == action) pressed = button;
    // If no caption matched, the test ends here and does not click through a null pointer.
    QVERIFY(pressed);
    pressed->click();
  }
  QVERIFY(!box->isVisible());
  // The answer is read after the box has closed; that works because the box is still owned here
  // and is not deleted on closing.
  QCOMPARE(ModalDialogs::AnswerOf(*box), answer);
}

// ---------------------------------------------------------------------------
// The picture view

void WidgetsTest::pictureViewShowsSurface() {
  pixloom::RgbSurface surface;
  // Filling comes first, since it would wipe out the single pixels set below.
  surface.Fill(pixloom::Rgb{255, 255, 255});
  // Three corners in three colours give away a mirrored picture, swapped axes or swapped red and
  // blue; 127 and 63 are the last column and row of the view.
  surface.SetPixel(0, 0, pixloom::Rgb{255, 0, 0});
  surface.SetPixel(127, 0, pixloom::Rgb{0, 0, 255});
  surface.SetPixel(0, 63, pixloom::Rgb{0, 128, 0});

  pixloom::PictureView view;
  view.resize(128, 64);
  QVERIFY(view.IsEmpty());
  view.SetImage(pixloom::ImageOf(surface));
  // The view is exactly as large as the pixel coordinates used, so a pixel of the surface can be
  // looked up at the same place in the grabbed picture.
  const QImage shown = view.grab().toImage();
  QCOMPARE(shown.pixelColor(0, 0), QColor(255, 0, 0));
  QCOMPARE(shown.pixelColor(127, 0), QColor(0, 0, 255));
  QCOMPARE(shown.pixelColor(0, 63), QColor(0, 128, 0));
  QCOMPARE(shown.pixelColor(64, 32), QColor(255, 255, 255));
  view.Clear();
  QVERIFY(view.IsEmpty());
}

// ---------------------------------------------------------------------------
// The bitmap open dialog

void WidgetsTest::bitmapDialogPreview() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString picture = dir.filePath(QStringLiteral("a.bmp"));
  QImage image(128, 64, QImage::Format_RGB32);
  image.fill(Qt::red);
  QVERIFY(image.save(picture, "BMP"));
  const QString text = dir.filePath(QStringLiteral("b.bmp"));
  QFile file(text);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // The name ends in .bmp but the content is no bitmap, so the preview can only find out by
  // reading the file.
  file.write("no picture");
  // Closing writes the buffered bytes out, so that the dialog finds them when it reads the file.
  file.close();

  pixloom::BitmapOpenDialog dialog;
  QCOMPARE(dialog.objectName(), QStringLiteral("OpenPictureDialog1"));
  QCOMPARE(dialog.nameFilters(), QStringList{QStringLiteral("Bitmaps (*.bmp)")});
  QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
  QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
  auto* preview = dialog.findChild<QLabel*>(QStringLiteral("PreviewImage"));
  auto* size = dialog.findChild<QLabel*>(QStringLiteral("PreviewSize"));
  // findChild gives null for an unknown name, and both labels are dereferenced from here on.
  QVERIFY(preview && size);

  // Emitting the dialog's own signal stands for the user moving to a file in the list, so the
  // dialog need not be shown.
  emit dialog.currentChanged(picture);
  QCOMPARE(size->text(), QStringLiteral("128 x 64"));
  QCOMPARE(preview->pixmap().size(), QSize(128, 64));
  // Comes after the good picture on purpose: the old size and preview must be cleared, not left
  // standing.
  emit dialog.currentChanged(text);
  QCOMPARE(size->text(), QString());
  QVERIFY(preview->pixmap().isNull());

  // A name typed into the name box, relative to the folder shown or whole.
  auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  // This line edit belongs to Qt's own form of the file dialog and is found by the name Qt gave
  // it.
  QVERIFY(name_box);
  // The relative names in the cases below are looked up in this folder.
  dialog.setDirectory(dir.path());
  // Names with and without a picture alternate at first, so that the preview has to be cleared and
  // filled again. "a.bm" is what the box holds just before the last letter is typed, a file that
  // does not exist.
  const struct {
    QString typed;
    QString size;
  } typed_cases[] = {{QStringLiteral("a.bmp"), QStringLiteral("128 x 64")},
                     {QStringLiteral("a.bm"), QString()},
                     {picture, QStringLiteral("128 x 64")},
                     {QStringLiteral("b.bmp"), QString()},
                     {QString(), QString()}};
  for (const auto& c : typed_cases) {
    // setText emits textChanged but not textEdited, so the preview has to follow the former for
    // this to work.
    name_box->setText(c.typed);
    QCOMPARE(size->text(), c.size);
    // Size text and preview go together: an empty size means that there is no picture either.
    QCOMPARE(preview->pixmap().isNull(), c.size.isEmpty());
  }
}

// ---------------------------------------------------------------------------
// The credits scroller

void WidgetsTest::creditsLayout() {
  // The blank entries count as lines too, the last one included: they take up height and so
  // lengthen the round.
  const QStringList lines = {"Credits:",
                             "",
                             "Pixloom, by the Pixloom team",
                             "at home, December 2026",
                             "on planet Earth",
                             "",
                             "Beta testers:",
                             "",
                             "all who sent pictures",
                             "",
                             "if you like this program please",
                             "mail me, this gives me a excuse",
                             "to make newer versions.",
                             ""};
  QCOMPARE(CreditsScroller::Lines(), lines);

  // Made without MakeScroller, so that the checks see the colours and font the widget sets for
  // itself.
  CreditsScroller plain;
  QCOMPARE(plain.font(), pixloom::CreditsFont());
  QCOMPARE(plain.palette().color(QPalette::WindowText), QColor(128, 128, 128));
  QVERIFY(!plain.autoFillBackground());

  const auto scroller = MakeScroller();
  // Three pixels of margin on each side: 239 - 6 = 233 and 67 - 6 = 61.
  QCOMPARE(scroller->TextArea(), QRect(3, 3, 233, 61));
  // A line of text and a pixel for the highlight below it.
  const QFontMetrics metrics(pixloom::CreditsFont());
  QCOMPARE(scroller->LineHeight(), metrics.ascent() + metrics.descent() + metrics.leading() + 1);
  // A round ends once all fourteen lines have passed the whole text area.
  QCOMPARE(scroller->Period(), 61 + 14 * scroller->LineHeight());
}

void WidgetsTest::creditsSwitching_data() {
  QTest::addColumn<QString>("actions");  // "on", "off", or a number of steps
  QTest::addColumn<bool>("on");
  QTest::addColumn<int>("position");

  QTest::newRow("starts off") << "" << false << 0;
  QTest::newRow("switched on starts at the beginning") << "on" << true << 0;
  QTest::newRow("steps while off do nothing") << "3" << false << 0;
  QTest::newRow("steps while on move") << "on 5" << true << 5;
  // Switching on twice must not restart the text; only a switch off in between does that, as the
  // rows further down show.
  QTest::newRow("on again goes on where it was") << "on 5 on" << true << 5;
  QTest::newRow("on again then further steps") << "on 5 on 2" << true << 7;
  QTest::newRow("off forgets the position") << "on 5 off" << false << 0;
  QTest::newRow("steps after off do nothing") << "on 5 off 4" << false << 0;
  QTest::newRow("off then on restarts") << "on 5 off on" << true << 0;
  QTest::newRow("off while off") << "off" << false << 0;
}

void WidgetsTest::creditsSwitching() {
  QFETCH(QString, actions);
  QFETCH(bool, on);
  QFETCH(int, position);
  const auto scroller = MakeScroller();
  // Skipping empty parts makes the empty string of the first row mean no action at all, not one
  // action with an empty name.
  for (const QString& action : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (action == QLatin1String("on")) {
      scroller->SwitchOn();
    } else if (action == QLatin1String("off")) {
      scroller->SwitchOff();
    } else {
      for (int i = action.toInt(); i > 0; --i) scroller->Step();
    }
  }
  QCOMPARE(scroller->IsOn(), on);
  // The actions ran without a return to the event loop, so the running timer has added no step of
  // its own.
  QCOMPARE(scroller->Position(), position);

  const auto* timer = scroller->findChild<QTimer*>();
  QVERIFY(timer);
  // The timer runs exactly while the scroller is on, so a scroller that is off costs no wake-ups.
  QCOMPARE(timer->isActive(), on);
  QCOMPARE(scroller->StepInterval(), 30);
  QCOMPARE(timer->interval(), 30);
  // Qt's default coarse timers may be off by about five percent; a precise one aims at the
  // millisecond and keeps the movement even.
  QCOMPARE(timer->timerType(), Qt::PreciseTimer);
}

void WidgetsTest::creditsSteps_data() {
  // The length of a round depends on the font and is known only at run time, so the rows count in
  // rounds and not in steps.
  QTest::addColumn<int>("rounds");
  QTest::addColumn<int>("extra");     // steps = rounds * Period() + extra
  QTest::addColumn<int>("position");  // negative: counted back from Period()

  QTest::newRow("none") << 0 << 0 << 0;
  QTest::newRow("one") << 0 << 1 << 1;
  QTest::newRow("fifty") << 0 << 50 << 50;
  QTest::newRow("one short of a round") << 1 << -1 << -1;
  QTest::newRow("a round: back to the beginning") << 1 << 0 << 0;
  QTest::newRow("seven into the second round") << 1 << 7 << 7;
}

void WidgetsTest::creditsSteps() {
  QFETCH(int, rounds);
  QFETCH(int, extra);
  QFETCH(int, position);
  const auto scroller = MakeScroller();
  const int period = scroller->Period();
  SwitchOnAndStep(*scroller, rounds * period + extra);
  // Adding the period before the remainder turns a negative entry into a position: with a period
  // of 257, -1 becomes 256, while 7 stays 7.
  QCOMPARE(scroller->Position(), (position + period) % period);
  // The end of a round starts the next one and does not switch the scroller off.
  QVERIFY(scroller->IsOn());
}

void WidgetsTest::creditsTimerSteps() {
  const auto scroller = MakeScroller();
  scroller->show();
  QVERIFY(QTest::qWaitForWindowExposed(scroller.get()));
  scroller->SwitchOn();
  // Runs the event loop until the timer has fired. Only some movement is asked for, since the
  // number of steps depends on how busy the machine is.
  QTRY_VERIFY(scroller->Position() > 0);

  // With the timer held, a step alone gets the widget repainted.
  scroller->findChild<QTimer*>()->stop();
  // Delivers what the earlier timer steps left posted, so that a repaint still due from them is
  // not counted for the step below.
  QCoreApplication::sendPostedEvents();
  PaintCounter counter;
  scroller->installEventFilter(&counter);
  // Only the timer was stopped; the scroller is still on, so the step counts.
  scroller->Step();
  // The repaint may be posted and not done at once, and repaints may be merged, so this waits for
  // at least one instead of an exact number.
  QTRY_VERIFY(counter.paints > 0);
}

void WidgetsTest::creditsPicture_data() {
  QTest::addColumn<int>("position");
  QTest::addColumn<bool>("shows");

  // Used only for its measurements, which the test's own scroller shares because both come from
  // MakeScroller.
  const auto scroller = MakeScroller();
  const int area = scroller->TextArea().height();
  const int line = scroller->LineHeight();
  const int period = scroller->Period();
  // With a line height of 14 and a round of 257, the rows stand at 0, 7, 68, 236, 243 and 256.
  // Line n, counted from 0, starts at 61 + 14 * n - position below the area's top.
  QTest::newRow("start: all below the bottom edge") << 0 << false;
  QTest::newRow("first line halfway in at the bottom") << line / 2 << true;
  QTest::newRow("first line across the top edge") << area + line / 2 << true;
  // The last line with any text is the thirteenth, as the fourteenth is blank. At 236 it starts at
  // 61 + 168 - 236 = -7, half above the edge, and at 243 it starts at -14 and is gone.
  QTest::newRow("last line across the top edge") << period - line - line / 2 << true;
  QTest::newRow("last line just gone") << period - line << false;
  // One row of the blank fourteenth line is still inside here, which leaves no ink.
  QTest::newRow("the round's last step") << period - 1 << false;
}

void WidgetsTest::creditsPicture() {
  QFETCH(int, position);
  QFETCH(bool, shows);
  const auto scroller = MakeScroller();
  SwitchOnAndStep(*scroller, position);
  QCOMPARE(scroller->Position(), position);
  const QImage picture = scroller->grab().toImage();
  // Picture and widget coordinates agree only when the sizes do, and InkOf relies on that when it
  // applies the text area to the picture.
  QCOMPARE(picture.size(), QSize(239, 67));

  const Ink ink = InkOf(picture, scroller->TextArea());
  QCOMPARE(ink.outside, 0);  // clipped to the text area
  QCOMPARE(ink.bounds.isValid(), shows);
  // Even a line cut in half by an edge must show some pixels in the pure font colour.
  if (shows) QVERIFY(ink.font > 0);
}

void WidgetsTest::creditsFirstLine() {
  const auto scroller = MakeScroller();
  const QRect area = scroller->TextArea();
  const int line = scroller->LineHeight();
  // The whole first line is in, plus three rows of the second, which is blank. With a line height
  // of 14 the position is 17, and the first line fills rows 47 to 60 of the widget.
  const int position = line + 3;
  SwitchOnAndStep(*scroller, position);
  const Ink ink = InkOf(*scroller);

  // Only "Credits:" is in: its line starts 3 pixels above the bottom line's.
  const int top = area.top() + area.height() - position;
  QVERIFY(ink.bounds.isValid());
  // The ink need not fill the line, as glyphs leave space above and below; it only must not leave
  // those rows.
  QVERIFY2(ink.bounds.top() >= top && ink.bounds.bottom() < top + line,
           qPrintable(QStringLiteral("ink in rows %1 to %2, the line is at rows %3 to %4")
                          .arg(ink.bounds.top())
                          .arg(ink.bounds.bottom())
                          .arg(top)
                          .arg(top + line - 1)));
  QCOMPARE(ink.outside, 0);
  // Centred, the highlight one pixel right of and below the text.
  const int leftGap = ink.bounds.left() - area.left();
  // right() is the last column inside a rectangle, so both gaps count the empty columns. The
  // highlight widens the ink by one pixel on the right, and centring may round, hence the
  // tolerance of 2.
  const int rightGap = area.right() - ink.bounds.right();
  QVERIFY2(qAbs(leftGap - rightGap) <= 2,
           qPrintable(QStringLiteral("gaps %1 left, %2 right").arg(leftGap).arg(rightGap)));
  QVERIFY(ink.font > 0);
  QVERIFY(ink.light > 0);
  QVERIFY(ink.engraved > 0);
  // Fails if the highlight were painted after the text, as it would then cover these pixels.
  QVERIFY(ink.onTop > 0);

  // The next step moves the whole picture up by one pixel.
  scroller->Step();
  // The line is still well inside the area after this step, so nothing is clipped and the bounds
  // keep their size.
  QCOMPARE(InkOf(*scroller).bounds, ink.bounds.translated(0, -1));

  // Switched off, only the panel shows.
  scroller->SwitchOff();
  QVERIFY(!InkOf(*scroller).bounds.isValid());
}

// ---------------------------------------------------------------------------
// Regional formats

void WidgetsTest::timeFormatWithoutZone_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("expected");

  // In a Qt time format an unquoted t stands for the time zone. The blank that set it apart has to
  // go as well, whether it stood before or after.
  QTest::newRow("zone last") << "HH:mm:ss t"
                             << "HH:mm:ss";
  QTest::newRow("zone after AM/PM") << "h:mm:ss AP t"
                                    << "h:mm:ss AP";
  QTest::newRow("zone first") << "t HH:mm:ss"
                              << "HH:mm:ss";
  QTest::newRow("no zone") << "HH.mm.ss"
                           << "HH.mm.ss";
  // Letters within single quotes are literal text, so the t of 'het' stays and only the one at the
  // end goes.
  QTest::newRow("quoted t kept") << "H 'het' mm:ss t"
                                 << "H 'het' mm:ss";
  // The zone stood between two blanks, and exactly one of them must remain.
  QTest::newRow("zone between parts") << "HH:mm:ss t 'Uhr'"
                                      << "HH:mm:ss 'Uhr'";
}

void WidgetsTest::timeFormatWithoutZone() {
  QFETCH(QString, format);
  QFETCH(QString, expected);
  QCOMPARE(pixloom::WithoutTimeZone(format), expected);
}

void WidgetsTest::decimalSeparator_data() {
  QTest::addColumn<QLocale>("locale");
  // The separator is a single char, which is why a locale whose sign does not fit needs a
  // fallback.
  QTest::addColumn<char>("expected");

  QTest::newRow("C") << QLocale::c() << '.';
  QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << ',';
  QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << '.';
  // This locale writes its decimal separator as a character outside ASCII, which one byte cannot
  // hold in UTF-8, so the full stop takes its place.
  QTest::newRow("Arabic: not one byte") << QLocale(QLocale::Arabic, QLocale::Egypt) << '.';
}

void WidgetsTest::decimalSeparator() {
  QFETCH(QLocale, locale);
  QFETCH(char, expected);
  QCOMPARE(pixloom::DecimalSeparatorOf(locale), expected);
  // The long time never names a zone, whatever the locale writes.
  QVERIFY(!pixloom::LongTimeFormat(locale).contains(QLatin1Char('t')) ||
          pixloom::LongTimeFormat(locale).contains(QLatin1Char('\'')));
}

// Supplies a main() that creates the QApplication these widgets need and then runs the slots. The
// class is declared in a source file, so moc's output for it has to be included below.
QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
