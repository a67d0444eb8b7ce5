// The window's own widgets, its message boxes and the regional formats.
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "core/services.h"
#include "ui/bitmap_open_dialog.h"
#include "ui/dialogs.h"
#include "ui/instant_progress_bar.h"
#include "ui/locale_formats.h"
#include "ui/picture_view.h"
#include "ui/step_spin_box.h"

using pixloom::ConfirmAnswer;
using pixloom::ConfirmButtons;
using pixloom::MessageKind;
using pixloom::ModalDialogs;

Q_DECLARE_METATYPE(pixloom::ConfirmAnswer)
Q_DECLARE_METATYPE(pixloom::ConfirmButtons)
Q_DECLARE_METATYPE(pixloom::MessageKind)

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

void SendWheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}

}  // namespace

class WidgetsTest : public QObject {
  Q_OBJECT

 private slots:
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

  void timeFormatWithoutZone_data();
  void timeFormatWithoutZone();
  void decimalSeparator_data();
  void decimalSeparator();
};

// ---------------------------------------------------------------------------
// The picture memory spin box

void WidgetsTest::spinBoxRefusesTyping_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("text");

  QTest::newRow("a digit in range") << int(Qt::Key_5) << "5";
  QTest::newRow("a digit out of range") << int(Qt::Key_9) << "9";
  QTest::newRow("a letter") << int(Qt::Key_A) << "a";
  QTest::newRow("a blank") << int(Qt::Key_Space) << " ";
  QTest::newRow("a minus") << int(Qt::Key_Minus) << "-";
  QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "";
  QTest::newRow("Delete") << int(Qt::Key_Delete) << "";
}

void WidgetsTest::spinBoxRefusesTyping() {
  QFETCH(int, key);
  QFETCH(QString, text);
  pixloom::StepSpinBox spin;
  spin.setRange(1, 6);
  spin.setValue(3);
  spin.findChild<QLineEdit*>()->selectAll();
  QSignalSpy changes(&spin, &QSpinBox::valueChanged);

  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(&spin, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(&spin, &release);
  // Also whatever a focused editor would do with the selection in place.
  spin.findChild<QLineEdit*>()->setCursorPosition(1);
  QApplication::sendEvent(&spin, &press);

  QCOMPARE(spin.value(), 3);
  QCOMPARE(spin.text(), QStringLiteral("3"));
  QCOMPARE(changes.count(), 0);
}

void WidgetsTest::spinBoxCutAndPasteDoNothing() {
  pixloom::StepSpinBox spin;
  spin.setRange(1, 6);
  spin.setValue(2);
  QApplication::clipboard()->setText(QStringLiteral("5"));

  spin.findChild<QLineEdit*>()->selectAll();
  QTest::keySequence(&spin, QKeySequence::Paste);
  QCOMPARE(spin.text(), QStringLiteral("2"));
  QTest::keySequence(&spin, QKeySequence::Cut);
  QCOMPARE(spin.text(), QStringLiteral("2"));
  QCOMPARE(spin.value(), 2);
  // The context menu offers neither.
  const std::unique_ptr<QMenu> menu(spin.findChild<QLineEdit*>()->createStandardContextMenu());
  for (const QAction* action : menu->actions()) {
    QVERIFY(action->objectName() != QLatin1String("edit-paste"));
    QVERIFY(action->objectName() != QLatin1String("edit-cut"));
    QVERIFY(action->objectName() != QLatin1String("edit-delete"));
  }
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
  QVERIFY(QTest::qWaitForWindowExposed(&bar));
  QCOMPARE(bar.text(), QStringLiteral("0%"));

  PaintCounter counter;
  bar.installEventFilter(&counter);
  // No return to the event loop in between, as during a run.
  bar.setValue(1);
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
  QTest::addColumn<int>("icon");
  QTest::addColumn<QString>("shown");

  QTest::newRow("plain") << MessageKind::kPlain << "Inputfile doesn't exist."
                         << "Pixloom Converter" << int(QMessageBox::NoIcon)
                         << "Inputfile doesn't exist.";
  QTest::newRow("plain with CRs") << MessageKind::kPlain
                                  << "Can't open file:\rIt exeeds buffer.\r(File to big)"
                                  << "Pixloom Converter" << int(QMessageBox::NoIcon)
                                  << "Can't open file:\nIt exeeds buffer.\n(File to big)";
  QTest::newRow("plain with CR LF") << MessageKind::kPlain << "one\r\ntwo" << "Pixloom Converter"
                                    << int(QMessageBox::NoIcon) << "one\ntwo";
  QTest::newRow("plain, markup shown as it stands")
      << MessageKind::kPlain << "Input File:\r<b>x</b>.cat\rDoesn't Exist."
      << "Pixloom Converter" << int(QMessageBox::NoIcon)
      << "Input File:\n<b>x</b>.cat\nDoesn't Exist.";
  QTest::newRow("information") << MessageKind::kInformation << "Can't acces registry."
                               << "Information" << int(QMessageBox::Information)
                               << "Can't acces registry.";
  QTest::newRow("error ending in a letter gets a full stop")
      << MessageKind::kError << "Cannot create file \"/x/a.bmp\": No such file or directory"
      << "Pixloom Converter" << int(QMessageBox::Critical)
      << "Cannot create file \"/x/a.bmp\": No such file or directory.";
  QTest::newRow("error ending in a digit gets a full stop")
      << MessageKind::kError << "MAPI: failure. ErrorCode = 2" << "Pixloom Converter"
      << int(QMessageBox::Critical) << "MAPI: failure. ErrorCode = 2.";
  QTest::newRow("error ending in a full stop keeps it")
      << MessageKind::kError << "Disk full." << "Pixloom Converter" << int(QMessageBox::Critical)
      << "Disk full.";
  QTest::newRow("error ending in a quote keeps it")
      << MessageKind::kError << "'$G1' is not a valid integer value" << "Pixloom Converter"
      << int(QMessageBox::Critical) << "'$G1' is not a valid integer value.";
  QTest::newRow("error ending in a bracket")
      << MessageKind::kError << "failed (5)" << "Pixloom Converter" << int(QMessageBox::Critical)
      << "failed (5)";
}

void WidgetsTest::messageBoxes() {
  QFETCH(MessageKind, kind);
  QFETCH(QString, text);
  QFETCH(QString, caption);
  QFETCH(int, icon);
  QFETCH(QString, shown);
  const auto box = ModalDialogs::MessageBox(kind, text, nullptr);
  QCOMPARE(box->windowTitle(), caption);
  QCOMPARE(int(box->icon()), icon);
  QCOMPARE(box->text(), shown);
  QCOMPARE(box->textFormat(), Qt::PlainText);
  QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
}

void WidgetsTest::confirmBoxes_data() {
  QTest::addColumn<ConfirmButtons>("buttons");
  QTest::addColumn<int>("shownButtons");
  QTest::addColumn<int>("defaultButton");
  QTest::addColumn<int>("escapeButton");

  QTest::newRow("Yes and No") << ConfirmButtons::kYesNo
                              << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Yes)
                              << int(QMessageBox::No);
  QTest::newRow("Abort and Ignore")
      << ConfirmButtons::kAbortIgnore << int(QMessageBox::Abort | QMessageBox::Ignore)
      << int(QMessageBox::Abort) << int(QMessageBox::Ignore);
}

void WidgetsTest::confirmBoxes() {
  QFETCH(ConfirmButtons, buttons);
  QFETCH(int, shownButtons);
  QFETCH(int, defaultButton);
  QFETCH(int, escapeButton);
  const auto box = ModalDialogs::ConfirmBox(
      buttons, QStringLiteral("CatFile: '/p/a.Cat'\ralready exist, Overwrite?"), nullptr);
  QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
  QCOMPARE(box->icon(), QMessageBox::Question);
  QCOMPARE(box->text(), QStringLiteral("CatFile: '/p/a.Cat'\nalready exist, Overwrite?"));
  QCOMPARE(int(box->standardButtons()), shownButtons);
  QCOMPARE(int(box->standardButton(box->defaultButton())), defaultButton);
  QCOMPARE(int(box->standardButton(box->escapeButton())), escapeButton);
}

void WidgetsTest::confirmAnswers_data() {
  QTest::addColumn<ConfirmButtons>("buttons");
  QTest::addColumn<QString>("action");
  QTest::addColumn<ConfirmAnswer>("answer");

  QTest::newRow("Yes") << ConfirmButtons::kYesNo << "Yes" << ConfirmAnswer::kYes;
  QTest::newRow("No") << ConfirmButtons::kYesNo << "No" << ConfirmAnswer::kNo;
  QTest::newRow("Escape to Yes/No declines") << ConfirmButtons::kYesNo << "Escape"
                                             << ConfirmAnswer::kNo;
  QTest::newRow("closing Yes/No declines") << ConfirmButtons::kYesNo << "Close"
                                           << ConfirmAnswer::kNo;
  QTest::newRow("Abort") << ConfirmButtons::kAbortIgnore << "Abort" << ConfirmAnswer::kAbort;
  QTest::newRow("Ignore") << ConfirmButtons::kAbortIgnore << "Ignore" << ConfirmAnswer::kIgnore;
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
  box->show();
  if (action == QLatin1String("Escape")) {
    QTest::keyClick(box.get(), Qt::Key_Escape);
  } else if (action == QLatin1String("Close")) {
    box->close();
  } else {
    const QMessageBox::StandardButton which =
        action == QLatin1String("Yes")     ? QMessageBox::Yes
        : action == QLatin1String("No")    ? QMessageBox::No
        : action == QLatin1String("Abort") ? QMessageBox::Abort
                                           : QMessageBox::Ignore;
    box->button(which)->click();
  }
  QVERIFY(!box->isVisible());
  QCOMPARE(ModalDialogs::AnswerOf(*box), answer);
}

// ---------------------------------------------------------------------------
// The picture view

void WidgetsTest::pictureViewShowsSurface() {
  pixloom::RgbSurface surface;
  surface.Fill(pixloom::Rgb{255, 255, 255});
  surface.SetPixel(0, 0, pixloom::Rgb{255, 0, 0});
  surface.SetPixel(127, 0, pixloom::Rgb{0, 0, 255});
  surface.SetPixel(0, 63, pixloom::Rgb{0, 128, 0});

  pixloom::PictureView view;
  view.resize(128, 64);
  QVERIFY(view.IsEmpty());
  view.SetImage(pixloom::ImageOf(surface));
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
  file.write("no picture");
  file.close();

  pixloom::BitmapOpenDialog dialog;
  QCOMPARE(dialog.objectName(), QStringLiteral("OpenPictureDialog1"));
  QCOMPARE(dialog.nameFilters(), QStringList{QStringLiteral("Bitmaps (*.bmp)")});
  QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
  QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
  auto* preview = dialog.findChild<QLabel*>(QStringLiteral("PreviewImage"));
  auto* size = dialog.findChild<QLabel*>(QStringLiteral("PreviewSize"));
  QVERIFY(preview && size);

  emit dialog.currentChanged(picture);
  QCOMPARE(size->text(), QStringLiteral("128 x 64"));
  QCOMPARE(preview->pixmap().size(), QSize(128, 64));
  emit dialog.currentChanged(text);
  QCOMPARE(size->text(), QString());
  QVERIFY(preview->pixmap().isNull());
}

// ---------------------------------------------------------------------------
// Regional formats

void WidgetsTest::timeFormatWithoutZone_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("expected");

  QTest::newRow("zone last") << "HH:mm:ss t" << "HH:mm:ss";
  QTest::newRow("zone after AM/PM") << "h:mm:ss AP t" << "h:mm:ss AP";
  QTest::newRow("zone first") << "t HH:mm:ss" << "HH:mm:ss";
  QTest::newRow("no zone") << "HH.mm.ss" << "HH.mm.ss";
  QTest::newRow("quoted t kept") << "H 'het' mm:ss t" << "H 'het' mm:ss";
  QTest::newRow("zone between parts") << "HH:mm:ss t 'Uhr'" << "HH:mm:ss 'Uhr'";
}

void WidgetsTest::timeFormatWithoutZone() {
  QFETCH(QString, format);
  QFETCH(QString, expected);
  QCOMPARE(pixloom::WithoutTimeZone(format), expected);
}

void WidgetsTest::decimalSeparator_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<char>("expected");

  QTest::newRow("C") << QLocale::c() << '.';
  QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << ',';
  QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << '.';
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

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
