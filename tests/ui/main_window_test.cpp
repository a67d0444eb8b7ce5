// The main window: every control with its caption, place, hint and start
// state, the tab orders, the start-up state, and both conversions clicked
// through with scripted message boxes and file requests.
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/system/build_info.h"
#include "os_integration/feedback_mail.h"
#include "os_integration/file_manager_actions.h"
#include "os_integration/file_store.h"
#include "os_integration/program_path.h"
#include "tests/os_integration/fake_action_files.h"
#include "tests/support/builders.h"
#include "ui/credits_scroller.h"
#include "ui/dialogs.h"
#include "ui/picture_view.h"

// Lets these two types be columns of a data table, stored by addColumn and taken out by QFETCH.
// The macro specialises a Qt template, so it has to stand outside the namespaces and before the
// first use.
Q_DECLARE_METATYPE(pixloom::ConfirmAnswer)
Q_DECLARE_METATYPE(pixloom::MailOutcome)

namespace pixloom {

namespace {

// Answers the window's questions from a list and records what it showed.
class ScriptedDialogs : public Dialogs {
 public:
  // What the file dialog was set to at the moment it was asked for. The values are copied because
  // the window keeps its dialogs for later requests, which may change them.
  struct FileDialogSeen {
    QString name;
    QStringList filters;
    QString directory;
    QFileDialog::FileMode mode;
  };

  // Taken from the front, one for each question. What is left over at the end of a test makes
  // cleanup() fail, so a script has to match the questions exactly.
  std::deque<ConfirmAnswer> answers;
  std::deque<QString> files;  // an empty one cancels the dialog
  // Runs while a question is open, to look at the window meanwhile.
  std::function<void()> while_asking;

  QStringList messages;
  std::vector<MessageKind> message_kinds;  // one for each message
  QStringList questions;
  std::vector<ConfirmButtons> question_buttons;  // one for each question
  std::vector<FileDialogSeen> file_dialogs;

  // Both lists grow together, so message_kinds[i] belongs to messages[i].
  void ShowMessage(MessageKind kind, const QString& text) override {
    messages << text;
    message_kinds.push_back(kind);
  }

  // Records the question first, then runs the hook, then takes the answer, so the hook already
  // finds the question in the list. With no answer left it warns and returns kClosed, and the test
  // goes on to its own checks instead of waiting for a user.
  ConfirmAnswer Confirm(ConfirmButtons buttons, const QString& text) override {
    questions << text;
    question_buttons.push_back(buttons);
    if (while_asking) while_asking();
    if (answers.empty()) {
      qWarning("unexpected question: %s", qPrintable(text));
      return ConfirmAnswer::kClosed;
    }
    const ConfirmAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // Nothing is opened: the dialog is looked at and a scripted path returned. An empty script and
  // an empty path both count as a cancelled dialog, but only the second uses up an entry.
  std::optional<QString> ChooseFile(QFileDialog& dialog) override {
    file_dialogs.push_back(
        {dialog.objectName(), dialog.nameFilters(), dialog.directory().path(), dialog.fileMode()});
    if (files.empty()) return std::nullopt;
    const QString chosen = files.front();
    files.pop_front();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
  }
};

// White, red, blue and green in bands that differ between the top and the
// bottom half, so that a flipped or mirrored picture shows.
constexpr int kBandIndex[4] = {15, 9, 12, 2};  // Windows palette: white, red, blue, green
// Runs parallel to kBandIndex: entry i is the colour expected back for palette index
// kBandIndex[i]. Changing one array without the other breaks each test that compares pixels.
const QColor kBandColour[4] = {QColor(255, 255, 255), QColor(255, 0, 0), QColor(0, 0, 255),
                               QColor(0, 128, 0)};
// The index of the colour at a pixel. The four columns are 32 pixels wide, the lower half is
// shifted by two, and points on a 7 by 5 grid are shifted by one more. At (70, 40) that is 70 / 32
// = 2, plus 2, plus 1, which is 5, and 5 % 4 = 1: red.
int Band(int x, int y) { return (x / 32 + (y < 32 ? 0 : 2) + (x % 7 == 0 && y % 5 == 0)) % 4; }

// The bands as a 16-colour bitmap file.
testing::Bitmap16 BandBitmap() {
  // Stores palette indexes, not colours; which calculator colour each one becomes is left to the
  // conversion under test.
  testing::Bitmap16 bitmap;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) bitmap.Pixel(x, y, kBandIndex[Band(x, y)]);
  return bitmap;
}

// Replaces an existing file. True means that the file could be opened and took the full length;
// the QFile closes, and so flushes, as the function returns.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that is missing or cannot be opened gives the same empty array as an empty file, so a
// test that needs the difference has to ask QFile::exists.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands the message over as told and records what the window gave it.
class ScriptedMail : public MailSystem {
 public:
  // Set by the test before the click. Left at its default it is a success, as the "handed over"
  // row of mailLink_data uses it.
  MailOutcome outcome;
  std::vector<std::string> urls;
  std::vector<Qt::CursorShape> cursors;  // the pointer during each hand-over

  // The pointer is sampled inside the call, because the window takes its override cursor back
  // afterwards. With no override set, Qt returns null, recorded here as the plain arrow.
  MailOutcome Compose(const std::string& mailto_url) override {
    urls.push_back(mailto_url);
    const QCursor* cursor = QApplication::overrideCursor();
    cursors.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
    return outcome;
  }
};

// Builds file: URLs without looking at the disk, so names of files that do not exist can be
// dropped too.
QList<QUrl> LocalFiles(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  return urls;
}

// A drag that enters the window at `at` (a point of the window), as the
// platform delivers it: the window picks the widget under the point. When the
// drag is taken, it is dropped there. Returns the drop effect the window
// chose, or IgnoreAction when it refused the drag.
Qt::DropAction DragAndDrop(QWidget* window, QPoint at, const QMimeData& data,
                           Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
  // The native window exists only once the widget has been created on the screen, which init()
  // brings about with show(). Sending the events to it, not to a widget, runs Qt's own routing to
  // the widget under the point.
  QWindow* handle = window->windowHandle();
  QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &enter);
  // A refused drag ends with a leave event, as it would when the pointer moves away, so that Qt
  // forgets the drag before the next one enters.
  if (!enter.isAccepted()) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(handle, &leave);
    return Qt::IgnoreAction;
  }
  // The effect comes from the enter event, where the window states what it would do with the data.
  // The drop event below decides only whether that effect or IgnoreAction is reported.
  const Qt::DropAction effect = enter.dropAction();
  QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &drop);
  return drop.isAccepted() ? effect : Qt::IgnoreAction;
}

// WCAG's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
  // Relative luminance: each channel is first turned from its sRGB value to linear light, then
  // weighted. Black gives 0 and white 1, so their contrast is 1.05 / 0.05 = 21, the largest
  // possible.
  auto luminance = [](const QColor& c) {
    auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter and the result
  // is at least 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The casts are tried in turn, and a widget of another class gives an empty string. That matches
// the empty captions controls_data() lists for frames, pictures and the progress bar, whose own
// text is checked in startState().
QString CaptionOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  if (auto* spin = qobject_cast<QSpinBox*>(widget)) return spin->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  return QString();
}

// Where the options live, named as a program reading the registry names it.
constexpr char kOptionsKeyPath[] = "Software\\Varnholt\\Pixloom";

// The seven options that are on or off, by their stored names, and the
// setup-page control that holds each: checked means on. "Windows Colours" is
// held by the first palette button, the second holding its opposite.
struct StoredFlag {
  // The value name in the store; optionValueNames_data() also uses it as the name of the test row.
  const char* name;
  // The object name Find() looks for.
  const char* control;
};
// Drives the option tests in both directions, so an option added to the setup page is covered by
// them once it has an entry here.
constexpr StoredFlag kStoredFlags[] = {
    {"Convert to 1-6", "CheckBox1"},
    {"Convert to X", "CheckBox2"},
    {"Windows Colours", "RadioButton1"},
    {"Black to Blue", "CheckBox3"},
    {"Unloom Display Progress", "UnloomDisplayProgressCheckBox"},
    {"Convert to Bmp", "UnloomAssociateCatCheckBox"},
    {"Delete Temporary Backup File", "DelTempBackupFileCheckBox"},
};

// A store over another that refuses to store one value of the options and
// records whether the file-manager verbs' root was reached at all.
class RefusingStore : public RegistryStore {
 public:
  // Takes over the inner store and passes calls on to it. Refusal goes by the value's name alone,
  // whatever its root or path, so one name can aim at an option or at a verb.
  RefusingStore(std::unique_ptr<RegistryStore> inner, std::string refused)
      : inner_(std::move(inner)), refused_(std::move(refused)) {}

  // Set by the first call that names the classes root and not cleared again, reads included. A
  // test that holds a plain pointer to the store can look at it for as long as the window that
  // owns the store lives.
  bool classes_root_used = false;

  RegistryResult OpenKey(RegistryRoot root, std::string_view path, bool create) override {
    Note(root);
    return inner_->OpenKey(root, path, create);
  }
  std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view path,
                                         std::string_view name) override {
    Note(root);
    return inner_->ReadValue(root, path, name);
  }
  RegistryResult WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                            const RegistryValue& value) override {
    Note(root);
    // Refused before the inner store sees the value, so nothing of it can reach the file. Other
    // values are still written.
    if (name == refused_) return Fail(RegistryError::kDenied);
    return inner_->WriteValue(root, path, name, value);
  }
  std::vector<std::string> SubKeys(RegistryRoot root, std::string_view path) override {
    Note(root);
    return inner_->SubKeys(root, path);
  }
  std::vector<std::pair<std::string, RegistryValue>> Values(RegistryRoot root,
                                                            std::string_view path) override {
    Note(root);
    return inner_->Values(root, path);
  }
  RegistryResult DeleteKey(RegistryRoot root, std::string_view path) override {
    Note(root);
    return inner_->DeleteKey(root, path);
  }
  // Names no root, so there is nothing to note.
  RegistryResult Commit() override { return inner_->Commit(); }

 private:
  void Note(RegistryRoot root) { classes_root_used |= root == RegistryRoot::kClassesRoot; }

  std::unique_ptr<RegistryStore> inner_;
  std::string refused_;
};

}  // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each one and around each row of its data. A slot whose name ends in _data fills the table
// for the slot it is named after. So each row starts with a new folder, a new store file and a new
// window.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void window();
  void pages();
  void controls_data();
  void controls();
  void captionsFit();
  void startState();
  void setupDefaults_data();
  void setupDefaults();
  void hintsStayTenSeconds();
  void tabOrder_data();
  void tabOrder();
  void paletteButtonsMoveWithArrows();
  void enterPressesTheFocusedButton_data();
  void enterPressesTheFocusedButton();
  void outputBoxesFollowEdits_data();
  void outputBoxesFollowEdits();
  void finish();
  void oneLookThroughout();
  void buttonsFitTheirGroups();

  void bitmapRunClickedThrough();
  void bitmapRunShowsTheBitmapMeanwhile();
  void bitmapRunDeclined_data();
  void bitmapRunDeclined();
  void bitmapRunReplacesOnYes();
  void pictureRunClickedThrough();
  void pictureButtonDisabledDuringRun();
  void pictureRunWithoutInputDoesNothing();
  void invalidColourQuestion_data();
  void invalidColourQuestion();

  void browseBitmap_data();
  void browseBitmap();
  void browseBitmapStartsInLastDir();
  void browseCatFile_data();
  void browseCatFile();
  void catFileDialogListsEveryCase();
  void typedNameLeavesNoCompletionOpen_data();
  void typedNameLeavesNoCompletionOpen();
  void drops_data();
  void drops();
  void dragsOffered_data();
  void dragsOffered();
  void dropReplacesTypedOutput();
  void dropKeepsLastDir();
  void dropsAreTheWindowsUntilClose();
  void creditsFollowThePage();
  void mailLink_data();
  void mailLink();

  void optionsStoredAtCloseAndReadAtStart();
  void optionValueNames_data();
  void optionValueNames();
  void longCreatorTextKeptWhole();
  void refusedOptionSkipsTheVerbs();
  void fileManagerActionsFollowTheOptionsAtClose_data();
  void fileManagerActionsFollowTheOptionsAtClose();

 private:
  // Searches the whole window, hidden pages included, by object name and class. A wrong name or a
  // wrong class gives a warning and null, and callers that use the result directly rely on the
  // control being there.
  template <typename T = QWidget>
  T* Find(const char* name) const {
    T* found = form_->findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no control %s", name);
    return found;
  }
  // Writes a bitmap into the temporary folder and converts it with the
  // bitmap page's button, choosing it through the open-file request.
  QString ConvertBitmapFile(const QString& name, int picture_memory);
  // The band bitmap as a file in the temporary folder; its path.
  QString WriteBandBitmap(const QString& name);
  // Drops `paths` on the window, over the output picture path box.
  Qt::DropAction DropFiles(const QStringList& paths);
  // Replaces the window's mail system with a scripted one; the pointer is for setting the outcome
  // and reading the record.
  ScriptedMail* InstallMail();
  void ExpectBitmapPageCleared();
  // The window made anew over `store` (by default the test's store file), as
  // the next start of the program makes it, with scripted dialogs.
  void StartAgain(std::unique_ptr<RegistryStore> store = nullptr,
                  std::unique_ptr<ActionFiles> action_files = nullptr);
  // The file that init() opens as the window's store, so a store opened on it later sees what the
  // window stored at its close.
  QString StorePath() const { return dir_->filePath(QStringLiteral("registry.reg")); }

  std::unique_ptr<MainWindow> form_;
  // Owned by form_. It dangles once that window is destroyed, so code that makes a new window has
  // to set it again before cleanup() reads it.
  ScriptedDialogs* dialogs_ = nullptr;
  std::unique_ptr<QTemporaryDir> dir_;
};

void MainWindowTest::initTestCase() {
  QApplication::setApplicationName(QStringLiteral("Pixloom Converter"));
}

// A failed check here returns at once. The folder comes first because the store file lies in it,
// and the window is shown last, when its dialogs are already scripted.
void MainWindowTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // The options live in a store file of the test's own.
  WindowStartup startup;
  startup.store = OpenFileStore(dir_->filePath(QStringLiteral("registry.reg")).toStdString());
  form_ = std::make_unique<MainWindow>(std::move(startup));
  auto dialogs = std::make_unique<ScriptedDialogs>();
  // The plain pointer has to be taken before the move, which leaves the unique_ptr empty.
  dialogs_ = dialogs.get();
  form_->SetDialogs(std::move(dialogs));
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

// Fails a test whose run asked less than was scripted. An unscripted question gives only a
// warning, so tests check the recorded questions themselves.
void MainWindowTest::cleanup() {
  if (form_) {
    QVERIFY2(dialogs_->answers.empty(), "a scripted answer was not asked for");
    QVERIFY2(dialogs_->files.empty(), "a scripted file was not asked for");
  }
  // The window goes before the folder that holds its store file.
  form_.reset();
  dir_.reset();
}

// ---------------------------------------------------------------------------
// The window and its controls

void MainWindowTest::window() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("Pixloom. Version 2.6"));
  // Size, minimum and maximum are the same, so the user cannot resize the window and the fixed
  // positions in controls_data() hold.
  QCOMPARE(form_->size(), QSize(414, 141));
  QCOMPARE(form_->minimumSize(), QSize(414, 141));
  QCOMPARE(form_->maximumSize(), QSize(414, 141));
  const Qt::WindowFlags flags = form_->windowFlags();
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(flags & Qt::WindowMinimizeButtonHint);
  QVERIFY(flags & Qt::WindowSystemMenuHint);
  QVERIFY(!form_->windowIcon().isNull());
  QVERIFY(form_->windowIcon().availableSizes().contains(QSize(16, 16)));
  QVERIFY(form_->windowIcon().availableSizes().contains(QSize(32, 32)));
  QVERIFY(form_->windowIcon().availableSizes().contains(QSize(48, 48)));

  // Centred on the screen when first shown.
  const QRect area = form_->screen()->availableGeometry();
  const QRect outer = form_->frameGeometry();
  // The left margin is compared with the right one. QRect::right() is one less than left plus
  // width for both rectangles, so that cancels out; the tolerance of one pixel covers an odd
  // remainder, which cannot be split evenly.
  QVERIFY(qAbs(outer.x() - area.x() - (area.right() - outer.right())) <= 1);
  QVERIFY(qAbs(outer.y() - area.y() - (area.bottom() - outer.bottom())) <= 1);
}

void MainWindowTest::pages() {
  auto* pages = Find<QTabWidget>("PageControl1");
  QVERIFY(pages);
  QCOMPARE(pages->geometry(), QRect(0, 0, 413, 141));
  // This order fixes the page numbers used elsewhere: 0 is the bitmap page, 1 the picture page, 2
  // the setup page and 3 the about page.
  const char* names[] = {"TabSheet1", "TabSheet3", "TabSheet5", "TabSheet2"};
  const char* captions[] = {"Pixloom", "Unloom", "Setup", "About"};
  QCOMPARE(pages->count(), 4);
  for (int i = 0; i < 4; ++i) {
    QCOMPARE(pages->widget(i)->objectName(), QLatin1String(names[i]));
    QCOMPARE(pages->tabText(i), QLatin1String(captions[i]));
  }
  QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
}

// One row for each control, tagged with its object name, which controls() uses to find it.
// Positions are relative to the parent named in the row, as QWidget::pos() reports them.
void MainWindowTest::controls_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("place");  // a label's size follows its text: width and height -1
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("hint");

  // The hint is passed through DisplayText here, the caption not until controls() compares it. So
  // both are written in the table with their stored line ends, and the fetched hint is compared as
  // it is.
  auto row = [](const char* name, const char* kind, const char* parent, QRect place,
                const char* caption, const char* hint = "") {
    QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent) << place
                        << QString::fromLatin1(caption) << DisplayText(QString::fromLatin1(hint));
  };
  // A rectangle with the size -1 by -1 marks "as large as its text". Translating moves the corner
  // and keeps the size, so at(54, 38) is at (54, 38) and still has the width -1 that controls()
  // tests for.
  const QRect label(0, 0, -1, -1);
  auto at = [&label](int x, int y) { return label.translated(x, y); };

  // Bitmap page
  row("GroupBox1", "QGroupBox", "TabSheet1", QRect(55, 0, 141, 85), "Bitmap");
  row("Label4", "QLabel", "GroupBox1", at(54, 38), "None");
  row("Image1", "pixloom::PictureView", "GroupBox1", QRect(5, 13, 128, 64), "");
  row("Label2", "QLabel", "TabSheet1", at(2, 76), "Bitmap");
  row("Edit2", "QLineEdit", "TabSheet1", QRect(0, 92, 169, 21), "");
  row("SpeedButton1", "QToolButton", "TabSheet1", QRect(172, 91, 23, 22), "");
  row("BitmapPageSeparator", "QFrame", "TabSheet1", QRect(203, 0, 2, 113), "");
  row("Label1", "QLabel", "TabSheet1", at(213, 12), "OutputFile");
  row("Edit3", "QLineEdit", "TabSheet1", QRect(212, 28, 193, 21), "");
  row("Label3", "QLabel", "TabSheet1", at(301, 8), "Picture Nr.");
  row("RzSpinEdit1", "pixloom::StepSpinBox", "TabSheet1", QRect(359, 4, 47, 21), "1",
      "The calculator has 6 places for picture storage.\r\n"
      "Select here wich place you want to use.");
  row("Label5", "QLabel", "TabSheet1", at(212, 52), "Executed in",
      "Time it took to convert the previous picture.");
  row("Label6", "QLabel", "TabSheet1", at(272, 52), "?");
  row("Label7", "QLabel", "TabSheet1", at(360, 52), "Seconds");
  row("Button3", "QPushButton", "TabSheet1", QRect(212, 68, 193, 21), "Convert .Bmp to .Cat");
  row("RzProgressBar1", "pixloom::InstantProgressBar", "TabSheet1", QRect(212, 92, 193, 21), "");

  // Picture page
  row("UnloomInputCatLabel", "QLabel", "TabSheet3", at(0, 0), "Cat File (input)");
  row("UnloomCatFileInputEdit", "QLineEdit", "TabSheet3", QRect(0, 16, 173, 21), "");
  row("UnloomOpenCatFileButton", "QToolButton", "TabSheet3", QRect(176, 16, 23, 22), "");
  row("UnloomOutputBmpLabel", "QLabel", "TabSheet3", at(0, 44), "Bmp File (output)");
  row("UnloomBmpFileOutputEdit", "QLineEdit", "TabSheet3", QRect(0, 60, 197, 21), "");
  row("UnloomConvertButton", "QPushButton", "TabSheet3", QRect(0, 88, 197, 21),
      "Convert .Cat to .Bmp");
  row("PicturePageSeparator", "QFrame", "TabSheet3", QRect(203, 0, 2, 113), "");
  row("UnloomPictureLabel", "QLabel", "TabSheet3", at(212, 4), "Picture:");
  row("DisplayCatImageFrame", "QFrame", "TabSheet3", QRect(239, 23, 132, 68), "");
  row("DisplayCatImage", "pixloom::PictureView", "TabSheet3", QRect(241, 25, 128, 64), "");

  // Setup page. Check boxes and radio buttons may grow to the right to show
  // their captions whole; the test of the captions checks that they fit.
  row("GroupBox2", "QGroupBox", "TabSheet5", QRect(0, 4, 130, 57), "Bitmap Association",
      "Items in the context menu's");
  row("CheckBox1", "QCheckBox", "GroupBox2", QRect(8, 20, 97, 17), "Convert to 1-6",
      "If you check this box six items in the contextmenu of a .bmp file\r\n"
      "will be added that convert the .bmp imiditialy to a cat.");
  row("CheckBox2", "QCheckBox", "GroupBox2", QRect(8, 36, 113, 17), "Open with Pixloom",
      "If you check this box a item in the contextmenu of a .bmp file\r\n"
      "will be added that opens Pixloom and loads your .bmp file.");
  row("Label9", "QLabel", "TabSheet5", at(4, 72), "Creater Information:");
  row("CreatorInfo", "QLineEdit", "TabSheet5", QRect(4, 88, 268, 21), "Creator: unknown.",
      "Extra info to include in the .Cat file.");
  row("GroupBox3", "QGroupBox", "TabSheet5", QRect(136, 4, 136, 77), "Input Palette");
  row("RadioButton1", "QRadioButton", "GroupBox3", QRect(8, 16, 109, 17), "Windows palette",
      "Use this palette to convert normal\r\nWindows coloured bitmaps.");
  row("RadioButton2", "QRadioButton", "GroupBox3", QRect(8, 32, 109, 17), "Casio palette",
      "Use this palette if it is a direct Fa-12X screenshot.");
  row("CheckBox3", "QCheckBox", "GroupBox3", QRect(8, 52, 121, 17), "Convert black to blue",
      "Check this option if your picture contians black\r\n"
      "what's intended to be blue on the calculator.");
  row("UnloomGroupBox", "QGroupBox", "TabSheet5", QRect(276, 4, 128, 105), "Unloom");
  row("UnloomDisplayProgressCheckBox", "QCheckBox", "UnloomGroupBox", QRect(8, 16, 97, 17),
      "Display Progress", "Display the pictures when converting.\r\nThis only works for backups.");
  row("UnloomAssociateCatLabel", "QLabel", "UnloomGroupBox", at(12, 37), ".Cat File Association");
  row("UnloomAssociateCatCheckBox", "QCheckBox", "UnloomGroupBox", QRect(24, 52, 97, 17),
      "Convert to .Bmp", "Add and item 'Convert to .Bmp' to\r\nthe context menu's of cat-files");
  row("DelTempBackupFileCheckBox", "QCheckBox", "UnloomGroupBox", QRect(8, 72, 13, 17), "");
  row("DelTempBackupFileLabel", "QLabel", "UnloomGroupBox", QRect(26, 72, 84, 26),
      "Delete Temporary\r\nBackup File.",
      "When converting A backup,\r\nPixloom makes A temporary file.\r\nYou may be interested...");

  // About page
  row("Panel1", "pixloom::BevelPanel", "TabSheet2", QRect(0, 8, 405, 93), "");
  row("Image2", "QLabel", "Panel1", QRect(16, 20, 128, 64), "");
  row("Label10", "QLabel", "Panel1", at(4, 4), "Version 2.6 (August 10, 2000)");
  row("SecretPanel1", "pixloom::CreditsScroller", "Panel1", QRect(164, 2, 239, 67), "");
  // Kept in a variable because the row takes a plain pointer into it; the row copies the text into
  // a QString before this array goes away.
  const QByteArray link = "Mail To " + QByteArray::fromStdString(std::string(FeedbackAddress()));
  row("Label8", "QLabel", "TabSheet2", at(3, 100), link.constData());
}

// Checks one row of controls_data(). Position is exact for every control, while size has three
// rules: labels follow their text, check boxes and radio buttons may be wider than listed, and the
// rest match the listed size.
void MainWindowTest::controls() {
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(QRect, place);
  QFETCH(QString, caption);
  QFETCH(QString, hint);
  const QByteArray name = QTest::currentDataTag();
  QWidget* control = Find(name.constData());
  QVERIFY(control);

  // inherits() compares names from the meta-object, so a subclass passes too, and the window's own
  // classes have to be listed with their namespace.
  QVERIFY2(control->inherits(kind.toLatin1().constData()), control->metaObject()->className());
  QCOMPARE(control->parentWidget()->objectName(), parent);
  QCOMPARE(control->pos(), place.topLeft());
  // The label beside the temporary-file check box is treated like a button here, because it stands
  // for that button's caption.
  const bool grows = qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control) ||
                     name == "DelTempBackupFileLabel";
  if (place.width() < 0) {
    // A label as large as its text.
    QCOMPARE(control->size(), control->sizeHint());
  } else if (grows) {
    QVERIFY(control->width() >= place.width());
    QCOMPARE(control->height(), place.height());
    // Keeps the parent's last column free. In a group 130 pixels wide the columns are 0 to 129, so
    // the right edge of the control may be at most 128.
    QVERIFY2(control->geometry().right() < control->parentWidget()->width() - 1,
             "grew out of its group");
  } else {
    QCOMPARE(control->size(), place.size());
  }
  QCOMPARE(CaptionOf(control), DisplayText(caption));
  QCOMPARE(control->toolTip(), hint);
}

// No caption is clipped: every label, check box and radio button has room
// for its whole text in the window's font.
void MainWindowTest::captionsFit() {
  for (QLabel* label : form_->findChildren<QLabel*>()) {
    // Labels that hold a picture have no text to measure.
    if (label->text().isEmpty()) continue;
    QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
    QVERIFY2(label->sizeHint().height() <= label->height(), qPrintable(label->objectName()));
  }
  for (QAbstractButton* button : form_->findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty() || qobject_cast<QToolButton*>(button)) continue;
    // The option is filled by hand with the button's state and text, and the style then tells
    // where the contents of that kind of button go. Push buttons, check boxes and radio buttons
    // have different sub-elements, hence the choice below.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
    const QRect room = button->style()->subElementRect(contents, &option, button);
    const int needed = button->fontMetrics().horizontalAdvance(button->text());
    // A push button's text has to fit its contents rectangle. For the other two it is enough that
    // the text ends inside the widget: text that starts at 20 and needs 90 pixels requires a width
    // above 110.
    QVERIFY2(needed <= room.width() || (contents != QStyle::SE_PushButtonContents &&
                                        room.left() + needed < button->width()),
             qPrintable(button->objectName()));
  }
  for (QGroupBox* group : form_->findChildren<QGroupBox*>())
    QVERIFY2(group->minimumSizeHint().width() <= group->width(), qPrintable(group->objectName()));
}

// A store file that does not exist yet gives the program's own defaults, so this is what a first
// start shows.
void MainWindowTest::startState() {
  QCOMPARE(Find<QTabWidget>("PageControl1")->currentWidget(), Find("TabSheet1"));
  // The empty preview lets "None" show.
  QVERIFY(Find<PictureView>("Image1")->IsEmpty());
  QVERIFY(Find("Label4")->isVisible());
  QWidget* none = Find("Label4");
  // The label's geometry is relative to the group box, so it can cut the label's area out of the
  // group's picture directly. Comparing that area with the label shown and hidden proves that the
  // text is really painted; isVisible() would be true under a covering widget as well.
  const QImage with_none = Find("GroupBox1")->grab().toImage().copy(none->geometry());
  none->hide();
  const QImage without = Find("GroupBox1")->grab().toImage().copy(none->geometry());
  // Shown again, so that the rest of the test sees the window in its start state.
  none->show();
  QVERIFY(with_none != without);

  QCOMPARE(Find<QLabel>("Label6")->text(), QStringLiteral("?"));
  QCOMPARE(Find<QProgressBar>("RzProgressBar1")->value(), 0);
  QCOMPARE(Find<QProgressBar>("RzProgressBar1")->text(), QStringLiteral("0%"));
  auto* spin = Find<QSpinBox>("RzSpinEdit1");
  QCOMPARE(spin->value(), 1);
  QCOMPARE(spin->minimum(), 1);
  QCOMPARE(spin->maximum(), 6);
  QCOMPARE(Find<QLineEdit>("Edit2")->text(), QString());
  // The input boxes of both pages are read-only and filled by browsing, dropping or the command
  // line; the output boxes can be typed into.
  QVERIFY(Find<QLineEdit>("Edit2")->isReadOnly());
  QCOMPARE(Find<QLineEdit>("Edit3")->text(), QString());
  QVERIFY(!Find<QLineEdit>("Edit3")->isReadOnly());
  QVERIFY(Find("Button3")->isEnabled());

  QCOMPARE(Find<QLineEdit>("UnloomCatFileInputEdit")->text(), QString());
  QVERIFY(Find<QLineEdit>("UnloomCatFileInputEdit")->isReadOnly());
  QCOMPARE(Find<QLineEdit>("UnloomBmpFileOutputEdit")->text(), QString());
  QVERIFY(!Find<QLineEdit>("UnloomBmpFileOutputEdit")->isReadOnly());
  QVERIFY(Find("UnloomConvertButton")->isEnabled());
  QVERIFY(Find<PictureView>("DisplayCatImage")->IsEmpty());

  QVERIFY(!Find<QLabel>("Image2")->pixmap().isNull());
  QCOMPARE(Find<QLabel>("Image2")->pixmap().size(), QSize(128, 64));
  // Without a focus policy the browse buttons stay out of the Tab order, which is why
  // tabOrder_data() does not list them.
  QCOMPARE(Find("SpeedButton1")->focusPolicy(), Qt::NoFocus);
  QCOMPARE(Find("UnloomOpenCatFileButton")->focusPolicy(), Qt::NoFocus);
  QCOMPARE(Find("Label8")->cursor().shape(), Qt::PointingHandCursor);
  QVERIFY(Find("Label8")->font().underline());
  QVERIFY(Find("Label10")->font().bold());
  QCOMPARE(Find("Label10")->palette().color(QPalette::WindowText),
           form_->palette().color(QPalette::Highlight));
  QCOMPARE(Find("Label8")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  QVERIFY(dialogs_->messages.isEmpty());
}

// The tag is the control's object name. The two palette rows have opposite values because the
// buttons exclude each other.
void MainWindowTest::setupDefaults_data() {
  QTest::addColumn<bool>("checked");
  QTest::newRow("CheckBox1") << true;
  QTest::newRow("CheckBox2") << false;
  QTest::newRow("RadioButton1") << true;
  QTest::newRow("RadioButton2") << false;
  QTest::newRow("CheckBox3") << false;
  QTest::newRow("UnloomDisplayProgressCheckBox") << true;
  QTest::newRow("UnloomAssociateCatCheckBox") << true;
  QTest::newRow("DelTempBackupFileCheckBox") << true;
}

void MainWindowTest::setupDefaults() {
  QFETCH(bool, checked);
  auto* button = Find<QAbstractButton>(QTest::currentDataTag());
  QVERIFY(button);
  QCOMPARE(button->isChecked(), checked);
  // Not part of the table, so it is checked again with each row.
  QCOMPARE(Find<QLineEdit>("CreatorInfo")->text(), QStringLiteral("Creator: unknown."));
}

void MainWindowTest::hintsStayTenSeconds() {
  int hinted = 0;
  for (QWidget* widget : form_->findChildren<QWidget*>()) {
    if (widget->toolTip().isEmpty()) continue;
    ++hinted;
    // In milliseconds. Qt's default of -1 derives the time from the length of the text, so the
    // window has to set this on each widget that has a hint.
    QVERIFY2(widget->toolTipDuration() == 10'000, qPrintable(widget->objectName()));
  }
  // Without this, a window that had lost its hints would pass, as the loop would skip every
  // widget.
  QVERIFY(hinted > 0);
}

// Tab stops at the checked button of an exclusive radio group and not at its neighbour. So the
// setup page has two rows that differ in that one entry, depending on the palette chosen.
void MainWindowTest::tabOrder_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("casio");
  QTest::addColumn<QStringList>("order");

  QTest::newRow("bitmap page") << 0 << false
                               << QStringList{"Edit2", "RzSpinEdit1", "Edit3", "Button3"};
  QTest::newRow("picture page") << 1 << false
                                << QStringList{"UnloomCatFileInputEdit", "UnloomBmpFileOutputEdit",
                                               "UnloomConvertButton"};
  QTest::newRow("setup page") << 2 << false
                              << QStringList{"CheckBox1",
                                             "CheckBox2",
                                             "CreatorInfo",
                                             "RadioButton1",
                                             "CheckBox3",
                                             "UnloomDisplayProgressCheckBox",
                                             "UnloomAssociateCatCheckBox",
                                             "DelTempBackupFileCheckBox"};
  QTest::newRow("setup page, Casio palette selected")
      << 2 << true
      << QStringList{"CheckBox1",
                     "CheckBox2",
                     "CreatorInfo",
                     "RadioButton2",
                     "CheckBox3",
                     "UnloomDisplayProgressCheckBox",
                     "UnloomAssociateCatCheckBox",
                     "DelTempBackupFileCheckBox"};
}

// Tab walks the page's controls in order; nothing else of the page, and
// nothing of another page, comes between them.
void MainWindowTest::tabOrder() {
  // Starts at the first listed control and presses Tab once for each entry. A foreign control on
  // the way takes a place in the list, so it shows up as a difference even though the number of
  // steps is fixed.
  QFETCH(int, page);
  QFETCH(bool, casio);
  QFETCH(QStringList, order);
  if (casio) Find<QRadioButton>("RadioButton2")->setChecked(true);
  Find<QTabWidget>("PageControl1")->setCurrentIndex(page);
  QApplication::setActiveWindow(form_.get());
  // There is a focus widget to ask for only while the window is active, so the walk has to wait
  // for that.
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));

  QWidget* first = Find(order.first().toLatin1().constData());
  first->setFocus(Qt::TabFocusReason);
  QStringList visited;
  for (int i = 0; i < order.size(); ++i) {
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    // A spin box's editor stands for the spin box.
    while (focused->parentWidget() && focused->objectName().isEmpty())
      focused = focused->parentWidget();
    visited << focused->objectName();
    // The key goes to the widget that really has the focus, which in a spin box is its unnamed
    // editor, not to the named parent recorded above.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(visited, order);
}

// Up and Down move the focus and the check mark together within the group, so the arrows are the
// way to the button that Tab passes over.
void MainWindowTest::paletteButtonsMoveWithArrows() {
  Find<QTabWidget>("PageControl1")->setCurrentIndex(2);
  QApplication::setActiveWindow(form_.get());
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  auto* windows = Find<QRadioButton>("RadioButton1");
  auto* casio = Find<QRadioButton>("RadioButton2");
  windows->setFocus(Qt::TabFocusReason);
  QTest::keyClick(windows, Qt::Key_Down);
  QVERIFY(casio->isChecked());
  QVERIFY(!windows->isChecked());
  QCOMPARE(QApplication::focusWidget(), casio);
  QTest::keyClick(casio, Qt::Key_Up);
  QVERIFY(windows->isChecked());
  QVERIFY(!casio->isChecked());
}

// Return and the keypad's Enter are different keys in Qt, and the keypad one arrives with its own
// modifier, so both are tried on both buttons.
void MainWindowTest::enterPressesTheFocusedButton_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  for (const char* button : {"Button3", "UnloomConvertButton"}) {
    QTest::addRow("%s, Return", button) << button << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::addRow("%s, keypad Enter", button)
        << button << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
  }
}

// Enter presses the push button that has the focus, as Space does.
void MainWindowTest::enterPressesTheFocusedButton() {
  QFETCH(QString, button);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  auto* pressed = Find<QPushButton>(button.toLatin1().constData());
  // The button's parent is its page. The page has to be the current one, since a hidden widget
  // cannot take the focus.
  Find<QTabWidget>("PageControl1")->setCurrentWidget(pressed->parentWidget());
  QApplication::setActiveWindow(form_.get());
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  pressed->setFocus(Qt::TabFocusReason);
  QCOMPARE(QApplication::focusWidget(), pressed);
  // The bitmap page's run asks for a bitmap first: cancelled.
  if (button == QLatin1String("Button3")) dialogs_->files.push_back(QString());
  // Counts from here on. One key press has to give exactly one click, so a window that handled
  // Enter itself on top of the button's own handling would fail.
  QSignalSpy clicks(pressed, &QPushButton::clicked);
  QTest::keyClick(pressed, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QCOMPARE(clicks.count(), 1);
  // The picture page's button needs no scripted answer: with no input file chosen its run ends
  // without asking, as pictureRunWithoutInputDoesNothing() checks.
  if (button == QLatin1String("Button3")) QCOMPARE(dialogs_->file_dialogs.size(), std::size_t{1});
}

void MainWindowTest::outputBoxesFollowEdits_data() {
  QTest::addColumn<QString>("box");
  QTest::newRow("Edit3") << "Edit3";
  QTest::newRow("UnloomBmpFileOutputEdit") << "UnloomBmpFileOutputEdit";
}

// Typing, the program's own changes and emptying the box all reach the path.
void MainWindowTest::outputBoxesFollowEdits() {
  QFETCH(QString, box);
  auto* edit = Find<QLineEdit>(box.toLatin1().constData());
  // Reads the path the window would convert to, not the text of the box, so the test notices a box
  // that is not connected.
  auto path = [this, &box]() -> std::string {
    return box == QLatin1String("Edit3") ? form_->BitmapState().output_picture_path
                                         : form_->PictureState().output_bitmap_path;
  };
  Find<QTabWidget>("PageControl1")->setCurrentWidget(edit->parentWidget());
  QTest::keyClicks(edit, QStringLiteral("/tmp/out.x"));
  QCOMPARE(path(), std::string("/tmp/out.x"));
  QTest::keyClick(edit, Qt::Key_Backspace);
  QCOMPARE(path(), std::string("/tmp/out."));
  // setText() emits textChanged but not textEdited. A window that listened to the latter alone
  // would pass the typed steps above and fail here.
  edit->setText(QStringLiteral("/p/q r.bmp"));
  QCOMPARE(path(), std::string("/p/q r.bmp"));
  edit->clear();
  QCOMPARE(path(), std::string());
}

// ---------------------------------------------------------------------------
// Bitmap to picture file

QString MainWindowTest::WriteBandBitmap(const QString& name) {
  const QString bitmap = dir_->filePath(name);
  const std::vector<std::uint8_t> bytes = BandBitmap().bytes();
  // The name may contain folders, as "pics/a.bmp" does; they are made first.
  if (!QDir().mkpath(QFileInfo(bitmap).path())) return QString();
  if (!WriteFile(bitmap, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<qsizetype>(bytes.size()))))
    return QString();
  return bitmap;
}

// The click returns after the whole run, because scripted dialogs answer at once. The result is
// the path of the input bitmap, or empty when it could not be written; whether the conversion
// worked is for the caller to check.
QString MainWindowTest::ConvertBitmapFile(const QString& name, int picture_memory) {
  const QString bitmap = WriteBandBitmap(name);
  if (bitmap.isEmpty()) return QString();
  dialogs_->files.push_back(bitmap);
  // Set before the click, since loading and converting both happen within it.
  Find<QSpinBox>("RzSpinEdit1")->setValue(picture_memory);
  QTest::mouseClick(Find<QPushButton>("Button3"), Qt::LeftButton);
  return bitmap;
}

// Checks the boxes and the state behind them, as either could be cleared without the other. A
// failed check leaves only this helper: the test is marked as failed, but its caller runs on.
void MainWindowTest::ExpectBitmapPageCleared() {
  QCOMPARE(Find<QLineEdit>("Edit2")->text(), QString());
  QCOMPARE(Find<QLineEdit>("Edit3")->text(), QString());
  QCOMPARE(Find<QSpinBox>("RzSpinEdit1")->value(), 1);
  QCOMPARE(Find<QProgressBar>("RzProgressBar1")->value(), 0);
  QVERIFY(Find<PictureView>("Image1")->IsEmpty());
  QVERIFY(form_->BitmapState().input_bitmap_path.empty());
  QVERIFY(form_->BitmapState().output_picture_path.empty());
}

// No bitmap loaded: the button asks for one, loads it and converts it at once.
void MainWindowTest::bitmapRunClickedThrough() {
  const QString bitmap = ConvertBitmapFile(QStringLiteral("sky.bmp"), 4);
  QVERIFY(!bitmap.isEmpty());

  QCOMPARE(dialogs_->file_dialogs.size(), std::size_t{1});
  // Refers into a vector that grows with the second click at the end of this test, so it must not
  // be used after that.
  const auto& seen = dialogs_->file_dialogs.front();
  QCOMPARE(seen.name, QStringLiteral("OpenPictureDialog1"));
  QCOMPARE(seen.filters, QStringList{QStringLiteral("Bitmaps (*.bmp)")});
  // No last folder has been stored yet, so the dialog opens at the root.
  QCOMPARE(seen.directory, QDir::rootPath());
  QCOMPARE(seen.mode, QFileDialog::ExistingFile);
  QVERIFY(dialogs_->questions.isEmpty());
  QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->messages.join('|')));

  const QByteArray text = ReadFile(dir_->filePath(QStringLiteral("sky.Cat")));
  QVERIFY(text.startsWith("%Header Record {info at end of document.}\r\n"));
  // The data name is the seventh header line, index 6. Splitting at the line feed leaves the
  // carriage return at the end of the piece.
  QCOMPARE(text.split('\n').at(6), QByteArray("Data Name:Picture4\r"));
  QVERIFY(text.contains("\r\nCreator: unknown.\r\n"));

  ExpectBitmapPageCleared();
  // The elapsed time replaces "?": seconds with the locale's decimal point.
  const QString seconds = Find<QLabel>("Label6")->text();
  QVERIFY2(QRegularExpression(QStringLiteral("^\\d+([.,]\\d+)?$")).match(seconds).hasMatch(),
           qPrintable(seconds));
  // The result is longer than the "?" it replaces, so the label has to be resized with its text or
  // the number would be cut off.
  QVERIFY(Find<QLabel>("Label6")->width() >= Find<QLabel>("Label6")->sizeHint().width());

  // The dialog stays where it was left for the next request.
  dialogs_->files.push_back(QString());
  QTest::mouseClick(Find<QPushButton>("Button3"), Qt::LeftButton);
  QCOMPARE(dialogs_->file_dialogs.size(), std::size_t{2});
}

// While the run asks whether to replace the old file, the page shows the
// loaded bitmap: its path, the output path and the picture over "None".
void MainWindowTest::bitmapRunShowsTheBitmapMeanwhile() {
  const QString cat = dir_->filePath(QStringLiteral("sky.Cat"));
  QVERIFY(WriteFile(cat, "old"));
  QString input_box, output_box;
  QImage preview, group;
  // Runs inside the click below, while the question is open, and copies what the page shows into
  // the locals. Looking after the click would show the page as the finished run left it.
  dialogs_->while_asking = [&] {
    input_box = Find<QLineEdit>("Edit2")->text();
    output_box = Find<QLineEdit>("Edit3")->text();
    preview = Find<PictureView>("Image1")->image();
    group = Find("GroupBox1")->grab().toImage();
  };
  dialogs_->answers.push_back(ConfirmAnswer::kNo);
  const QString bitmap = ConvertBitmapFile(QStringLiteral("sky.bmp"), 1);

  QCOMPARE(dialogs_->questions,
           QStringList{QStringLiteral("CatFile: '%1'\ralready exist, Overwrite?").arg(cat)});
  QCOMPARE(dialogs_->question_buttons, std::vector<ConfirmButtons>{ConfirmButtons::kYesNo});
  // The boxes show paths with the platform's separators, so the expected paths are converted as
  // well.
  QCOMPARE(input_box, QDir::toNativeSeparators(bitmap));
  QCOMPARE(output_box, QDir::toNativeSeparators(cat));
  QCOMPARE(preview.size(), QSize(128, 64));
  for (const QPoint p : {QPoint(0, 0), QPoint(40, 10), QPoint(127, 63), QPoint(70, 40)})
    QCOMPARE(preview.pixelColor(p), kBandColour[Band(p.x(), p.y())]);
  // The preview covers "None".
  const QPoint none = Find("Label4")->geometry().center();
  // Label and preview share a parent, so subtracting the preview's position gives the same point
  // in the preview's own coordinates. The label's corner at (54, 38) and the preview at (5, 13)
  // give (49, 25).
  const QPoint in_view = none - Find("Image1")->pos();
  QCOMPARE(group.pixelColor(none), preview.pixelColor(in_view));

  // Declined: the file is untouched, the page keeps the bitmap.
  QCOMPARE(ReadFile(cat), QByteArray("old"));
  QCOMPARE(Find<QLineEdit>("Edit2")->text(), QDir::toNativeSeparators(bitmap));
  QVERIFY(!Find<PictureView>("Image1")->IsEmpty());
}

void MainWindowTest::bitmapRunDeclined_data() {
  QTest::addColumn<bool>("choose");
  QTest::addColumn<QByteArray>("bitmap");
  QTest::addColumn<QStringList>("messages");

  QTest::newRow("the dialog cancelled") << false << QByteArray() << QStringList();
  // The length is that of a real 16-colour bitmap of 128 by 64 pixels: 54 bytes of headers, 64 of
  // palette, and 64 rows of 64 bytes, 4214 together. So the file is refused for its contents, not
  // for its size.
  QTest::newRow("a file that is no bitmap")
      << true << QByteArray(118 + 64 * 64, 'x')
      << QStringList{QStringLiteral("Inputfile is not a valid windows bitmap.")};
}

// A run that ends before converting writes nothing and leaves the page empty.
void MainWindowTest::bitmapRunDeclined() {
  // Both rows end before a conversion but differ in what they leave behind: a cancelled dialog
  // keeps the chosen picture memory, and a refused file puts it back to 1.
  QFETCH(bool, choose);
  QFETCH(QByteArray, bitmap);
  QFETCH(QStringList, messages);
  const QString path = dir_->filePath(QStringLiteral("in.bmp"));
  if (choose) {
    QVERIFY(WriteFile(path, bitmap));
    dialogs_->files.push_back(path);
  } else {
    dialogs_->files.push_back(QString());
  }
  // Any value but 1 would do here; it makes a reset of the box visible.
  Find<QSpinBox>("RzSpinEdit1")->setValue(5);
  QTest::mouseClick(Find<QPushButton>("Button3"), Qt::LeftButton);

  QCOMPARE(dialogs_->messages, messages);
  // A refusal is a plain box.
  for (const MessageKind kind : dialogs_->message_kinds) QCOMPARE(kind, MessageKind::kPlain);
  QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("in.Cat"))));
  QCOMPARE(Find<QLabel>("Label6")->text(), QStringLiteral("?"));
  QCOMPARE(Find<QLineEdit>("Edit2")->text(), QString());
  QCOMPARE(Find<QLineEdit>("Edit3")->text(), QString());
  QVERIFY(Find<PictureView>("Image1")->IsEmpty());
  // Only a refusal resets the picture memory.
  QCOMPARE(Find<QSpinBox>("RzSpinEdit1")->value(), choose ? 1 : 5);
}

void MainWindowTest::bitmapRunReplacesOnYes() {
  const QString cat = dir_->filePath(QStringLiteral("sky.Cat"));
  QVERIFY(WriteFile(cat, "old"));
  dialogs_->answers.push_back(ConfirmAnswer::kYes);
  // The old file is already there when the run starts, so the run reaches the question and takes
  // the scripted Yes. Picture memory 6 then appears in the new file, which shows that it was
  // rewritten and not merely kept.
  QVERIFY(!ConvertBitmapFile(QStringLiteral("sky.bmp"), 6).isEmpty());
  QCOMPARE(dialogs_->questions.size(), 1);
  const QByteArray text = ReadFile(cat);
  QVERIFY(text.startsWith("%Header Record"));
  QCOMPARE(text.split('\n').at(6), QByteArray("Data Name:Picture6\r"));
  ExpectBitmapPageCleared();
}

// ---------------------------------------------------------------------------
// Picture file to bitmaps

// A picture file written by the bitmap page comes back as the same picture:
// in the bitmap file and in the picture view.
void MainWindowTest::pictureRunClickedThrough() {
  // The bitmap page makes the input, so this test covers the way there and back. A mistake that
  // both directions share would cancel out in the file, but the pixels are still compared with the
  // bands that were drawn.
  QVERIFY(!ConvertBitmapFile(QStringLiteral("sky.bmp"), 2).isEmpty());
  const QString cat = dir_->filePath(QStringLiteral("sky.Cat"));
  const QString output = dir_->filePath(QStringLiteral("back.bmp"));
  QVERIFY(QFile::exists(cat));

  Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
  // Set through the window, as the input box is read-only.
  form_->SetInputPicturePath(cat.toStdString());
  Find<QLineEdit>("UnloomBmpFileOutputEdit")->setText(output);
  QTest::mouseClick(Find<QPushButton>("UnloomConvertButton"), Qt::LeftButton);

  QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->messages.join('|')));
  QVERIFY(Find("UnloomConvertButton")->isEnabled());
  const QImage written(output);
  QCOMPARE(written.size(), QSize(128, 64));
  const QImage shown = Find<PictureView>("DisplayCatImage")->image();
  QCOMPARE(shown.size(), QSize(128, 64));
  // Grabs the widget as it paints itself, which can differ from the image it holds when it scales
  // or shifts it.
  const QImage painted = Find("DisplayCatImage")->grab().toImage();
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) {
      // The file, the held image and the painted widget are compared one after the other, so the
      // failing line tells which stage went wrong.
      const QColor expected = kBandColour[Band(x, y)];
      QCOMPARE(written.pixelColor(x, y), expected);
      QCOMPARE(shown.pixelColor(x, y), expected);
      QCOMPARE(painted.pixelColor(x, y), expected);
    }
  }
}

// The button is disabled while its run lasts: here while the run asks about
// the existing output bitmap.
void MainWindowTest::pictureButtonDisabledDuringRun() {
  QVERIFY(!ConvertBitmapFile(QStringLiteral("sky.bmp"), 1).isEmpty());
  const QString cat = dir_->filePath(QStringLiteral("sky.Cat"));
  const QString output = dir_->filePath(QStringLiteral("sky.bmp"));  // exists: the input bitmap

  Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
  form_->SetInputPicturePath(cat.toStdString());
  Find<QLineEdit>("UnloomBmpFileOutputEdit")->setText(output);
  // Stays empty when the question does not come up. The comparison with false then fails, where a
  // plain bool could have passed by its start value.
  std::optional<bool> enabled_meanwhile;
  dialogs_->while_asking = [&] { enabled_meanwhile = Find("UnloomConvertButton")->isEnabled(); };
  dialogs_->answers.push_back(ConfirmAnswer::kNo);
  // Read before the click, to show that a No leaves the existing bitmap byte for byte as it was.
  const QByteArray before = ReadFile(output);
  QTest::mouseClick(Find<QPushButton>("UnloomConvertButton"), Qt::LeftButton);

  QCOMPARE(dialogs_->questions,
           QStringList{QStringLiteral("Bitmap '%1'\ralready exist, Overwrite?").arg(output)});
  QCOMPARE(dialogs_->question_buttons, std::vector<ConfirmButtons>{ConfirmButtons::kYesNo});
  QCOMPARE(enabled_meanwhile, std::optional<bool>(false));
  QVERIFY(Find("UnloomConvertButton")->isEnabled());
  QCOMPARE(ReadFile(output), before);
  QVERIFY(Find<PictureView>("DisplayCatImage")->IsEmpty());
}

// With no input file chosen, the button does nothing visible: no message
// that the empty name does not exist, no question, no file.
void MainWindowTest::pictureRunWithoutInputDoesNothing() {
  // The output path is filled in, so the missing input is the one thing that stops the run.
  Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
  const QString output = dir_->filePath(QStringLiteral("out.bmp"));
  Find<QLineEdit>("UnloomBmpFileOutputEdit")->setText(output);
  QTest::mouseClick(Find<QPushButton>("UnloomConvertButton"), Qt::LeftButton);
  QVERIFY(dialogs_->messages.isEmpty());
  QVERIFY(dialogs_->questions.isEmpty());
  QVERIFY(!QFile::exists(output));
  QVERIFY(Find("UnloomConvertButton")->isEnabled());
}

// The setup page as the user leaves it is what the next start shows.
void MainWindowTest::optionsStoredAtCloseAndReadAtStart() {
  // Every control is moved away from its default. An option that was not stored, or not read,
  // would come back with its default and fail below.
  Find<QCheckBox>("CheckBox1")->setChecked(false);
  Find<QCheckBox>("CheckBox2")->setChecked(true);
  // The name has a letter outside ASCII, so the text also has to survive the encoding on its way
  // to the file and back.
  Find<QLineEdit>("CreatorInfo")->setText(QStringLiteral("Creator: Ännchen."));
  Find<QRadioButton>("RadioButton2")->setChecked(true);
  Find<QCheckBox>("CheckBox3")->setChecked(true);
  Find<QCheckBox>("UnloomDisplayProgressCheckBox")->setChecked(false);
  Find<QCheckBox>("UnloomAssociateCatCheckBox")->setChecked(false);
  Find<QCheckBox>("DelTempBackupFileCheckBox")->setChecked(false);
  // Closing is what stores the options; the old window object stays alive until the assignment
  // below replaces it.
  QVERIFY(form_->close());
  QVERIFY(dialogs_->messages.empty());

  WindowStartup startup;
  startup.store = OpenFileStore(dir_->filePath(QStringLiteral("registry.reg")).toStdString());
  form_ = std::make_unique<MainWindow>(std::move(startup));
  QVERIFY(!Find<QCheckBox>("CheckBox1")->isChecked());
  QVERIFY(Find<QCheckBox>("CheckBox2")->isChecked());
  QCOMPARE(Find<QLineEdit>("CreatorInfo")->text(), QStringLiteral("Creator: Ännchen."));
  QVERIFY(!Find<QRadioButton>("RadioButton1")->isChecked());
  QVERIFY(Find<QRadioButton>("RadioButton2")->isChecked());
  QVERIFY(Find<QCheckBox>("CheckBox3")->isChecked());
  QVERIFY(!Find<QCheckBox>("UnloomDisplayProgressCheckBox")->isChecked());
  QVERIFY(!Find<QCheckBox>("UnloomAssociateCatCheckBox")->isChecked());
  QVERIFY(!Find<QCheckBox>("DelTempBackupFileCheckBox")->isChecked());
  // The new window needs a scripted set of its own, because dialogs_ still points to the one that
  // was destroyed with the old window, and cleanup() is about to read it.
  auto dialogs = std::make_unique<ScriptedDialogs>();
  dialogs_ = dialogs.get();
  form_->SetDialogs(std::move(dialogs));
}

// Destroys the old window first, so messages it recorded have to be checked before this call. The
// new window is not shown; its controls can be set and read all the same.
void MainWindowTest::StartAgain(std::unique_ptr<RegistryStore> store,
                                std::unique_ptr<ActionFiles> action_files) {
  form_.reset();
  WindowStartup startup;
  // A store passed in is used as it is, which lets a test wrap the real file store in a
  // RefusingStore.
  startup.store = store ? std::move(store) : OpenFileStore(StorePath().toStdString());
  startup.action_files = std::move(action_files);
  form_ = std::make_unique<MainWindow>(std::move(startup));
  auto dialogs = std::make_unique<ScriptedDialogs>();
  dialogs_ = dialogs.get();
  form_->SetDialogs(std::move(dialogs));
}

void MainWindowTest::optionValueNames_data() {
  QTest::addColumn<QString>("on");  // the one option on
  for (const StoredFlag& flag : kStoredFlags) QTest::newRow(flag.name) << QString(flag.name);
}

// Each control of the setup page is stored under its own name, and read back
// from it: one option on and the others off at a time, and two texts that
// differ.
void MainWindowTest::optionValueNames() {
  // With "Convert to X" on, the first half has to store 1 under that name and 0 under the other
  // six. The second half writes the reverse, 0 there and 1 elsewhere, and reads it through the
  // controls. Two options stored under each other's names would show in one of the rows.
  QFETCH(QString, on);
  const QString creator = QStringLiteral("Creator: the names test.");
  const QString last_dir = dir_->filePath(QStringLiteral("last/"));

  // From the controls to the store.
  for (const StoredFlag& flag : kStoredFlags) {
    const bool checked = on == QLatin1String(flag.name);
    // An exclusive radio button cannot be unchecked directly; "off" means checking its partner.
    if (QLatin1String(flag.control) == QLatin1String("RadioButton1"))
      Find<QRadioButton>(checked ? "RadioButton1" : "RadioButton2")->setChecked(true);
    else
      Find<QCheckBox>(flag.control)->setChecked(checked);
  }
  Find<QLineEdit>("CreatorInfo")->setText(creator);
  form_->SetLastDir(last_dir.toStdString());
  QVERIFY(form_->close());
  QVERIFY(dialogs_->messages.isEmpty());
  {
    // Opened in a block of its own, so this reader is gone before the next block opens the file
    // for writing.
    const auto store = OpenFileStore(StorePath().toStdString());
    const RegistryRoot hklm = RegistryRoot::kLocalMachine;
    for (const StoredFlag& flag : kStoredFlags) {
      const bool expected = on == QLatin1String(flag.name);
      QVERIFY2(store->ReadValue(hklm, kOptionsKeyPath, flag.name) == DwordValue(expected),
               flag.name);
    }
    QVERIFY(store->ReadValue(hklm, kOptionsKeyPath, "CreatorInfo") ==
            TextValue(creator.toStdString()));
    QVERIFY(store->ReadValue(hklm, kOptionsKeyPath, "LastDir") ==
            TextValue(last_dir.toStdString()));
  }

  // From the store to the controls: the opposite of each, and other texts.
  {
    const auto store = OpenFileStore(StorePath().toStdString());
    const RegistryRoot hklm = RegistryRoot::kLocalMachine;
    // The last argument asks for the key to be created if it is not there.
    QVERIFY(store->OpenKey(hklm, kOptionsKeyPath, true));
    for (const StoredFlag& flag : kStoredFlags)
      QVERIFY(store->WriteValue(hklm, kOptionsKeyPath, flag.name,
                                DwordValue(on != QLatin1String(flag.name))));
    QVERIFY(store->WriteValue(hklm, kOptionsKeyPath, "CreatorInfo", TextValue("Creator: read.")));
    QVERIFY(store->WriteValue(hklm, kOptionsKeyPath, "LastDir", TextValue("/read/")));
    // StartAgain() opens the same file through a new store, so the values have to be committed
    // first.
    QVERIFY(store->Commit());
  }
  StartAgain();
  for (const StoredFlag& flag : kStoredFlags) {
    const bool expected = on != QLatin1String(flag.name);
    QVERIFY2(Find<QAbstractButton>(flag.control)->isChecked() == expected, flag.control);
  }
  // The second palette button has no stored value, so it has to be derived from the first when the
  // options are read.
  QCOMPARE(Find<QRadioButton>("RadioButton2")->isChecked(),
           !Find<QRadioButton>("RadioButton1")->isChecked());
  QCOMPARE(Find<QLineEdit>("CreatorInfo")->text(), QStringLiteral("Creator: read."));
  QCOMPARE(form_->LastDir(), std::string("/read/"));
}

// A creator text of any length the store holds comes back unchanged from a
// start and a close.
void MainWindowTest::longCreatorTextKeptWhole() {
  // A QLineEdit cuts its text at 32767 characters unless its maximum is raised. This text is
  // longer than 70,000 characters, so the window has to raise it, or the close would store a
  // shortened text over the long one.
  std::string creator;
  // The numbered pieces make each stretch of the text different, so a part that was lost, doubled
  // or moved cannot go unnoticed.
  for (int i = 0; creator.size() < 70'000; ++i) creator += "Creator " + std::to_string(i) + ". ";
  {
    const auto store = OpenFileStore(StorePath().toStdString());
    const RegistryRoot hklm = RegistryRoot::kLocalMachine;
    QVERIFY(store->OpenKey(hklm, kOptionsKeyPath, true));
    for (const StoredFlag& flag : kStoredFlags)
      QVERIFY(store->WriteValue(hklm, kOptionsKeyPath, flag.name, DwordValue(true)));
    QVERIFY(store->WriteValue(hklm, kOptionsKeyPath, "CreatorInfo", TextValue(creator)));
    QVERIFY(store->WriteValue(hklm, kOptionsKeyPath, "LastDir", TextValue("")));
    QVERIFY(store->Commit());
  }
  StartAgain();
  QCOMPARE(Find<QLineEdit>("CreatorInfo")->text().toStdString(), creator);
  QVERIFY(form_->close());
  QVERIFY(dialogs_->messages.isEmpty());
  // Read with a fresh store after the close, so this is the text as the window wrote it back.
  const auto store = OpenFileStore(StorePath().toStdString());
  QVERIFY(store->ReadValue(RegistryRoot::kLocalMachine, kOptionsKeyPath, "CreatorInfo") ==
          TextValue(creator));
}

// An option that cannot be stored is told once, and the close then leaves the
// file-manager verbs alone.
void MainWindowTest::refusedOptionSkipsTheVerbs() {
  auto store = std::make_unique<RefusingStore>(OpenFileStore(StorePath().toStdString()),
                                               "Delete Temporary Backup File");
  // The window takes over the store, so the test keeps a plain pointer to it. It stays valid
  // because the window is closed but not destroyed before the last check.
  RefusingStore* refusing = store.get();
  StartAgain(std::move(store));
  // Neither the start nor the setup page may touch the verbs, so the flag is clear before the
  // close as well as after it.
  QVERIFY(!refusing->classes_root_used);
  QVERIFY(form_->close());
  // Comparing with a list of one text also proves that no second box followed.
  QCOMPARE(dialogs_->messages, QStringList{QStringLiteral("Can't acces registry.")});
  QCOMPARE(dialogs_->message_kinds, std::vector<MessageKind>{MessageKind::kInformation});
  QVERIFY(!refusing->classes_root_used);
}

void MainWindowTest::fileManagerActionsFollowTheOptionsAtClose_data() {
  QTest::addColumn<QString>("refused_value");  // in the store; empty: none
  QTest::addColumn<bool>("kservicemenurc_refused");
  QTest::addColumn<bool>("written");
  QTest::addColumn<int>("boxes");
  QTest::newRow("stored") << QString() << false << true << 0;
  QTest::newRow("an option refused")
      << QStringLiteral("Delete Temporary Backup File") << false << false << 1;
  // This name belongs to the verbs and not to the options, so the options are stored and the
  // failure comes one step later than in the row above.
  QTest::newRow("a verb refused") << QStringLiteral("Content Type") << false << false << 1;
  QTest::newRow("kservicemenurc refused") << QString() << true << false << 1;
}

// At close, after the verbs, Dolphin's choice of this user follows the
// options; not when the options or the verbs could not be stored, and one
// box tells of the first failure.
void MainWindowTest::fileManagerActionsFollowTheOptionsAtClose() {
  QFETCH(QString, refused_value);
  QFETCH(bool, kservicemenurc_refused);
  QFETCH(bool, written);
  QFETCH(int, boxes);
  const ActionPlaces places = UserActionPlaces(ProgramFilePath());
  // The path of the fake menu file below is built on this one, so an empty value would put it in
  // the wrong place.
  QVERIFY(!places.installed.empty());
  const std::string config = places.config_home + "/kservicemenurc";
  auto files = std::make_unique<testing::FakeActionFiles>();
  testing::FakeActionFiles* fake = files.get();
  // Stands for the installed menu. The user's own configuration file is not there at first, so
  // finding it after the close means that this close wrote it.
  fake->files[places.installed + "/kio/servicemenus/pixloom-bitmap.desktop"] = {"menu", 0755};
  if (kservicemenurc_refused) fake->refused.insert(config);
  std::unique_ptr<RegistryStore> store = OpenFileStore(StorePath().toStdString());
  // Wraps the store opened above, so everything but the one refused value still goes to the real
  // file.
  if (!refused_value.isEmpty())
    store = std::make_unique<RefusingStore>(std::move(store), refused_value.toStdString());
  StartAgain(std::move(store), std::move(files));
  // Gives the file something to say: with this option off, the six picture entries are expected as
  // false. The "open" entry is false as well, because that option is off by default.
  Find<QCheckBox>("CheckBox1")->setChecked(false);  // "Convert to 1-6"
  QVERIFY(form_->close());
  QCOMPARE(dialogs_->messages.size(), boxes);
  if (boxes > 0) QCOMPARE(dialogs_->messages.front(), QStringLiteral("Can't acces registry."));
  // Holds in both directions: the file has to be there in the good row and must be missing in the
  // other three.
  QCOMPARE(fake->files.contains(config), written);
  if (written) {
    QCOMPARE(fake->files.at(config).bytes,
             std::string("[Show]\npixloom-picture-1=false\npixloom-picture-2=false\n"
                         "pixloom-picture-3=false\npixloom-picture-4=false\n"
                         "pixloom-picture-5=false\npixloom-picture-6=false\n"
                         "pixloom-open=false\n"));
  }
}

// The window's finish: group captions on their frame lines with every
// control inside the frame, pages in the button face, and a version line
// that reads well on it.
void MainWindowTest::finish() {
  for (QGroupBox* group : form_->findChildren<QGroupBox*>()) {
    // Filled by hand, because the group box's own initStyleOption() is protected. The sub-controls
    // have to name both frame and label, since the style places each with regard to the other.
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = group->alignment();
    const QRect frame = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxFrame, group);
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, group);
    // The frame line runs through the caption.
    QVERIFY2(label.top() < frame.top() && frame.top() < label.bottom(),
             qPrintable(group->objectName()));
    // Direct children only: geometry() is relative to the parent, so it can be compared with the
    // group's frame for these and for nothing deeper.
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isVisible()) continue;
      QVERIFY2(frame.contains(child->geometry()),
               qPrintable(group->objectName() + QLatin1Char('/') + child->objectName()));
    }
  }
  const QColor face = form_->palette().color(QPalette::Button);
  for (const char* name : {"TabSheet1", "TabSheet3", "TabSheet5", "TabSheet2"}) {
    QWidget* page = Find(name);
    // A point two pixels in from the lower right corner, where the page's background shows and not
    // its edge.
    QCOMPARE(page->grab().toImage().pixelColor(page->width() - 2, page->height() - 2), face);
  }
  // The picture view's lowered frame shows on all four sides.
  const QImage frame = Find("DisplayCatImageFrame")->grab().toImage();
  // One point on each side. For the frame's size of 132 by 68 these are (0, 30), (131, 30), (60,
  // 0) and (60, 67).
  for (const QPoint p : {QPoint(0, 30), QPoint(frame.width() - 1, 30), QPoint(60, 0),
                         QPoint(60, frame.height() - 1)})
    QVERIFY(frame.pixelColor(p) != face);
  // 4.5 is the contrast that WCAG asks of normal text at level AA.
  QVERIFY(Contrast(Find("Label10")->palette().color(QPalette::WindowText), face) >= 4.5);
}

// Each check box and radio button in a group box lies inside the group's
// frame, and has room for its whole focus frame, which the style would
// otherwise cut off at the button's edge.
void MainWindowTest::buttonsFitTheirGroups() {
  // Counted so that the test cannot pass by finding nothing: two buttons in the first group, three
  // in the palette group and three in the last one make the 8 expected at the end.
  int fitted = 0;
  for (QGroupBox* group : form_->findChildren<QGroupBox*>()) {
    for (QAbstractButton* button : group->findChildren<QAbstractButton*>()) {
      const bool radio = qobject_cast<QRadioButton*>(button);
      if (!radio && !qobject_cast<QCheckBox*>(button)) continue;
      ++fitted;
      const QByteArray name = button->objectName().toLatin1();
      QVERIFY2(group->contentsRect().contains(button->geometry()), name);
      // The focus frame on a button wide enough for anything, so that the
      // style does not clip it.
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      // The style cuts the focus rectangle to the width it is given. With this width it returns
      // the full rectangle, which is then compared with the button's real size.
      option.rect.setWidth(10'000);
      const QRect focus = button->style()->subElementRect(
          radio ? QStyle::SE_RadioButtonFocusRect : QStyle::SE_CheckBoxFocusRect, &option, button);
      QVERIFY2(button->rect().contains(focus), name);
    }
  }
  QCOMPARE(fitted, 8);
}

// The window, its message boxes and its file dialogs share one classic
// style, the button face and the window's font.
void MainWindowTest::oneLookThroughout() {
  QVERIFY(QApplication::style());
  QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("windows"));
  const QColor face = form_->palette().color(QPalette::Button);
  QCOMPARE(form_->palette().color(QPalette::Window), face);
  const QFont font = form_->font();

  // These build the boxes without opening them, so their look can be checked without anyone to
  // close them.
  const auto box = ModalDialogs::MessageBox(MessageKind::kError, QStringLiteral("x"), form_.get());
  const auto question =
      ModalDialogs::ConfirmBox(ConfirmButtons::kYesNo, QStringLiteral("x"), form_.get());
  std::vector<QWidget*> shown = {
      Find("Button3"),        Find("PageControl1"),   Find("RzSpinEdit1"),
      Find("RzProgressBar1"), Find("Edit3"),          box.get(),
      question.get(),         &form_->BitmapDialog(), &form_->CatFileDialog()};
  // And what they hold: their buttons and boxes.
  for (QWidget* top : {static_cast<QWidget*>(box.get()), static_cast<QWidget*>(question.get()),
                       static_cast<QWidget*>(&form_->CatFileDialog())}) {
    // The buttons and edit boxes inside are added as well, since a child can have a style, palette
    // or font that differs from its dialog's.
    for (QPushButton* button : top->findChildren<QPushButton*>()) shown.push_back(button);
    for (QLineEdit* edit : top->findChildren<QLineEdit*>()) shown.push_back(edit);
  }
  for (QWidget* widget : shown) {
    // Qt applies style, palette and font when a widget is polished, normally at its first show.
    // The boxes and dialogs have not been shown, so this has to be forced before they are
    // compared.
    widget->ensurePolished();
    const QByteArray what =
        widget->metaObject()->className() + QByteArray(" ") + widget->objectName().toLatin1();
    QVERIFY2(widget->style()->name().toLower() == QLatin1String("windows"), what);
    QVERIFY2(widget->palette().color(QPalette::Button) == face, what);
    QVERIFY2(widget->palette().color(QPalette::Window) == face, what);
    QVERIFY2(widget->font().family() == font.family(), what);
    QVERIFY2(widget->font().pixelSize() == font.pixelSize(), what);
  }
}

// ---------------------------------------------------------------------------
// The invalid-colour question

void MainWindowTest::invalidColourQuestion_data() {
  QTest::addColumn<ConfirmAnswer>("answer");
  QTest::addColumn<bool>("written");
  QTest::newRow("Abort") << ConfirmAnswer::kAbort << false;
  QTest::newRow("Ignore") << ConfirmAnswer::kIgnore << true;
  // Closing the question counts as Ignore: the picture file is written.
  QTest::newRow("closed") << ConfirmAnswer::kClosed << true;
}

// A colour without a calculator colour asks once, with Abort and Ignore.
void MainWindowTest::invalidColourQuestion() {
  QFETCH(ConfirmAnswer, answer);
  QFETCH(bool, written);
  // Two pixels have the odd colour, in different places, and the question still has to come up
  // just once. That the bands stay as they are shows that two pixels among 8192 are enough to ask.
  testing::Bitmap16 bitmap = BandBitmap();
  bitmap.Pixel(3, 3, 3);  // no calculator colour under the Windows palette
  bitmap.Pixel(90, 50, 3);
  const std::vector<std::uint8_t> bytes = bitmap.bytes();
  const QString path = dir_->filePath(QStringLiteral("odd.bmp"));
  QVERIFY(WriteFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<qsizetype>(bytes.size()))));
  dialogs_->files.push_back(path);
  dialogs_->answers.push_back(answer);
  QTest::mouseClick(Find<QPushButton>("Button3"), Qt::LeftButton);

  QCOMPARE(dialogs_->questions.size(), 1);
  QVERIFY(dialogs_->questions.front().startsWith(
      QStringLiteral("This bitmap contains one or more invalid colors.")));
  // Which buttons are offered is recorded apart from the text, so a Yes/No box with the right
  // words would fail.
  QCOMPARE(dialogs_->question_buttons, std::vector<ConfirmButtons>{ConfirmButtons::kAbortIgnore});
  QCOMPARE(QFile::exists(dir_->filePath(QStringLiteral("odd.Cat"))), written);
}

// ---------------------------------------------------------------------------
// Browsing

void MainWindowTest::browseBitmap_data() {
  QTest::addColumn<QString>("chosen");  // empty: cancelled; "@" stands for the temporary folder
  QTest::addColumn<QString>("lastDir");
  QTest::addColumn<QString>("output");
  QTest::addColumn<QStringList>("messages");

  QTest::newRow("cancelled") << ""
                             << "/before/"
                             << "/before/old.Cat" << QStringList();
  QTest::newRow("a bitmap") << "@/pics/a.bmp"
                            << "@/pics/"
                            << "@/pics/a.Cat" << QStringList();
  QTest::newRow("upper-case name") << "@/pics/B.BMP"
                                   << "@/pics/"
                                   << "@/pics/B.Cat" << QStringList();
  // A Windows path is split at its backslash on this platform too. The folder is remembered
  // although the file cannot be loaded, while the output path is emptied.
  QTest::newRow("a drive path that is not here")
      << "C:\\pics\\a.bmp"
      << "C:\\pics\\"
      << "" << QStringList{QStringLiteral("Inputfile doesn't exist.")};
}

// The chosen bitmap is loaded at once; LastDir keeps its trailing separator;
// a cancelled dialog changes nothing.
void MainWindowTest::browseBitmap() {
  QFETCH(QString, chosen);
  QFETCH(QString, lastDir);
  QFETCH(QString, output);
  QFETCH(QStringList, messages);
  const QString here = dir_->path();
  chosen.replace(QLatin1Char('@'), here);
  lastDir.replace(QLatin1Char('@'), here);
  output.replace(QLatin1Char('@'), here);
  // The bitmap is made only for paths in the temporary folder. The offset skips the separator as
  // well, so "@/pics/a.bmp" is written as "pics/a.bmp" within it.
  if (chosen.startsWith(here)) QVERIFY(!WriteBandBitmap(chosen.mid(here.size() + 1)).isEmpty());

  // Both values are set beforehand, so that the cancelled row can show them unchanged and the
  // other rows show them replaced.
  form_->SetLastDir("/before/");
  Find<QLineEdit>("Edit3")->setText(QStringLiteral("/before/old.Cat"));
  dialogs_->files.push_back(chosen);
  QTest::mouseClick(Find<QToolButton>("SpeedButton1"), Qt::LeftButton);

  QCOMPARE(dialogs_->file_dialogs.size(), std::size_t{1});
  QCOMPARE(dialogs_->file_dialogs.front().name, QStringLiteral("OpenPictureDialog1"));
  QCOMPARE(dialogs_->messages, messages);
  QCOMPARE(QString::fromStdString(form_->LastDir()), lastDir);
  QCOMPARE(Find<QLineEdit>("Edit3")->text(), output);
  QCOMPARE(QString::fromStdString(form_->BitmapState().output_picture_path), output);
  // A chosen file in the temporary folder is the one case that ends with a loaded bitmap; the
  // cancelled row and the drive path leave the input box and the preview empty.
  const bool loaded = chosen.startsWith(here);
  QCOMPARE(Find<QLineEdit>("Edit2")->text(), loaded ? chosen : QString());
  QCOMPARE(!Find<PictureView>("Image1")->IsEmpty(), loaded);
  QVERIFY(dialogs_->questions.isEmpty());
}

// The dialog opens in LastDir; without one, where it was.
void MainWindowTest::browseBitmapStartsInLastDir() {
  // Both requests are cancelled, so nothing but SetLastDir changes the folder between them.
  dialogs_->files = {QString(), QString()};
  QTest::mouseClick(Find<QToolButton>("SpeedButton1"), Qt::LeftButton);
  // The canonical path is used on both sides, because the temporary folder may be reached through
  // a symbolic link.
  form_->SetLastDir(QDir(dir_->path()).canonicalPath().toStdString() + "/");
  QTest::mouseClick(Find<QToolButton>("SpeedButton1"), Qt::LeftButton);
  QCOMPARE(dialogs_->file_dialogs.size(), std::size_t{2});
  QCOMPARE(dialogs_->file_dialogs[0].directory, QDir::rootPath());
  QCOMPARE(dialogs_->file_dialogs[1].directory, QDir(dir_->path()).canonicalPath());
}

// The output name replaces what follows the last dot of the file name, or appends ".bmp" when that
// name has none. A dot in a folder does not count: "/p/d.old/pic" becomes "/p/d.old/pic.bmp". Both
// kinds of separator are covered.
void MainWindowTest::browseCatFile_data() {
  QTest::addColumn<QString>("chosen");   // empty: cancelled
  QTest::addColumn<QString>("lastDir");  // "@" stands for the temporary folder
  QTest::addColumn<QString>("output");

  QTest::newRow("cancelled") << ""
                             << "@/"
                             << "@/old.bmp";
  QTest::newRow("drive path, upper-case extension") << "C:\\pics\\b.CAT"
                                                    << "C:\\pics\\"
                                                    << "C:\\pics\\b.bmp";
  QTest::newRow("POSIX path") << "/home/ann/calc/b.cat"
                              << "/home/ann/calc/"
                              << "/home/ann/calc/b.bmp";
  QTest::newRow("two dots") << "/p/x.tar.cat"
                            << "/p/"
                            << "/p/x.tar.bmp";
  QTest::newRow("no extension, dotted folder") << "/p/d.old/pic"
                                               << "/p/d.old/"
                                               << "/p/d.old/pic.bmp";
  QTest::newRow("no extension, dotted drive folder") << "C:\\d.old\\pic"
                                                     << "C:\\d.old\\"
                                                     << "C:\\d.old\\pic.bmp";
}

// Choosing a ".cat" file fills in both boxes and reads nothing yet.
void MainWindowTest::browseCatFile() {
  QFETCH(QString, chosen);
  QFETCH(QString, lastDir);
  QFETCH(QString, output);
  const QString here = dir_->path();
  lastDir.replace(QLatin1Char('@'), here);
  output.replace(QLatin1Char('@'), here);
  const QString old_input = here + QStringLiteral("/old.cat");
  // Earlier values for all three places, so a cancelled dialog can be told from one that emptied
  // or overwrote them.
  form_->SetLastDir(here.toStdString() + "/");
  form_->SetInputPicturePath(old_input.toStdString());
  Find<QLineEdit>("UnloomBmpFileOutputEdit")->setText(here + QStringLiteral("/old.bmp"));
  dialogs_->files.push_back(chosen);
  QTest::mouseClick(Find<QToolButton>("UnloomOpenCatFileButton"), Qt::LeftButton);

  QCOMPARE(dialogs_->file_dialogs.size(), std::size_t{1});
  const auto& seen = dialogs_->file_dialogs.front();
  QCOMPARE(seen.name, QStringLiteral("UnloomOpenCatFileDialog"));
  QCOMPARE(seen.filters, QStringList{QStringLiteral(".Cat Files (*.cat)")});
  QCOMPARE(seen.mode, QFileDialog::ExistingFile);
  QCOMPARE(seen.directory, here);

  const QString input = chosen.isEmpty() ? old_input : chosen;
  QCOMPARE(QString::fromStdString(form_->LastDir()), lastDir);
  // The chosen files do not exist, apart from this test's strings, so a window that read its input
  // at once would have to report it, and the check for messages at the end would fail.
  QCOMPARE(QString::fromStdString(form_->PictureState().input_picture_path), input);
  QCOMPARE(Find<QLineEdit>("UnloomCatFileInputEdit")->text(), input);
  QCOMPARE(Find<QLineEdit>("UnloomBmpFileOutputEdit")->text(), output);
  QCOMPARE(QString::fromStdString(form_->PictureState().output_bitmap_path), output);
  QVERIFY(Find<PictureView>("DisplayCatImage")->IsEmpty());
  QVERIFY(dialogs_->messages.isEmpty());
}

// Calculator files come in every case: the ".cat" dialog lists them all,
// and nothing else.
void MainWindowTest::catFileDialogListsEveryCase() {
  for (const char* name : {"a.cat", "B.CAT", "c.Cat", "d.txt", "e.cat.bak"})
    QVERIFY(WriteFile(dir_->filePath(QLatin1String(name)), "x"));
  QFileDialog& dialog = form_->CatFileDialog();
  // The file dialog keeps its listing in a model of its own, found here as a child. There is one
  // only when Qt draws the dialog itself and does not use the platform's.
  auto* model = dialog.findChild<QFileSystemModel*>();
  QVERIFY(model);
  dialog.setDirectory(dir_->path());
  // What the list shows: the model's rows that the filter lets through. The
  // folder is read in the background.
  const auto shown = [&] {
    const QModelIndex folder = model->index(dir_->path());
    QStringList names;
    for (int row = 0; row < model->rowCount(folder); ++row) {
      const QModelIndex index = model->index(row, 0, folder);
      // A name that the filter rejects may still have a row that is merely disabled, so counting
      // rows alone would be wrong.
      if (model->flags(index) & Qt::ItemIsEnabled) names << model->fileName(index);
    }
    // Sorted by character code, capitals before small letters, which gives the order of the
    // expected list whatever order the model uses.
    names.sort();
    return names;
  };
  QTRY_COMPARE_WITH_TIMEOUT(
      shown(),
      (QStringList{QStringLiteral("B.CAT"), QStringLiteral("a.cat"), QStringLiteral("c.Cat")}),
      10'000);
}

void MainWindowTest::typedNameLeavesNoCompletionOpen_data() {
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<QString>("name");
  QTest::newRow("bitmap") << "OpenPictureDialog1"
                          << "logo.bmp";
  QTest::newRow("picture file") << "UnloomOpenCatFileDialog"
                                << "lake.cat";
}

// A name typed into the real dialog with its completion list open, then
// Enter: the dialog closes with that file, and so does the list, which would
// otherwise stay on the screen and take the next click. Twice, as the dialog
// is kept for the next browse.
void MainWindowTest::typedNameLeavesNoCompletionOpen() {
  QFETCH(QString, dialog);
  QFETCH(QString, name);
  // Each dialog gets two names that start with the same letter, so the completion has something to
  // offer while the name is typed.
  for (const char* file : {"logo.bmp", "lamp.bmp", "lake.cat", "lane.cat"})
    QVERIFY(WriteFile(dir_->filePath(QLatin1String(file)), "x"));
  QFileDialog& shown = dialog == QLatin1String("OpenPictureDialog1") ? form_->BitmapDialog()
                                                                     : form_->CatFileDialog();
  // The real dialogs and not the scripted ones, because closing the completion list is part of
  // what ChooseFile does here.
  ModalDialogs modal(form_.get());
  for (int round = 0; round < 2; ++round) {
    shown.setDirectory(dir_->path());
    bool popup_was_open = false;
    // A dialog still open after this has not taken the name (or a step below
    // failed): it is closed, and the test fails.
    QTimer give_up;
    give_up.setSingleShot(true);
    connect(&give_up, &QTimer::timeout, &shown, &QDialog::reject);
    give_up.start(10'000);
    // Queued, so it runs inside the event loop that ChooseFile starts below; that call does not
    // return until the dialog is closed. A failed check in here leaves only this function, which
    // is why popup_was_open is tested again outside.
    QTimer::singleShot(0, &shown, [&] {
      QVERIFY(QTest::qWaitForWindowExposed(&shown));
      auto* name_box = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name_box);
      name_box->setFocus();
      // The name of the last time, if any, typed over.
      name_box->selectAll();
      // Typed into the dialog's window, as the keyboard types: once the list
      // is open, it gets the keys.
      for (const QChar c : name) {
        QTest::keyClick(shown.windowHandle(), c.toLatin1());
        // Lets the dialog work through each letter, and the list open or narrow, before the next
        // one arrives.
        QTest::qWait(20);
      }
      QTRY_VERIFY_WITH_TIMEOUT(name_box->completer() && name_box->completer()->popup() &&
                                   name_box->completer()->popup()->isVisible(),
                               5'000);
      // Set once the list has been seen open. Without it the test could pass although the list had
      // not come up at all.
      popup_was_open = true;
      QTest::keyClick(shown.windowHandle(), Qt::Key_Return);
    });
    const std::optional<QString> chosen = modal.ChooseFile(shown);
    give_up.stop();
    QVERIFY(popup_was_open);
    QCOMPARE(chosen, std::optional<QString>(dir_->filePath(name)));
    // Gives events that are still queued a chance to run, so a list that is opened late is caught
    // as well.
    QTest::qWait(50);
    auto* name_box = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name_box->completer());
    QVERIFY2(!name_box->completer()->popup()->isVisible(), "round " + QByteArray::number(round));
    // Any popup still active would take the next click, whichever widget owns it.
    QVERIFY(!QApplication::activePopupWidget());
  }
}

// ---------------------------------------------------------------------------
// Drops

Qt::DropAction MainWindowTest::DropFiles(const QStringList& paths) {
  // Returns what DragAndDrop() does, so callers can tell an accepted drop from a refused drag.
  // When Edit3's page is not showing, the box of the picture page supplies the point.
  QMimeData data;
  data.setUrls(LocalFiles(paths));
  // Over a box that would take a dropped text for itself.
  QWidget* over = Find("Edit3")->isVisible() ? Find("Edit3") : Find("UnloomBmpFileOutputEdit");
  return DragAndDrop(form_.get(), over->mapTo(form_.get(), QPoint(5, 5)), data);
}

// A dropped ".cat" file switches to the picture page, a bitmap to the bitmap page, and a refused
// name leaves the page as it was. The missing bitmap switches pages too, since its extension
// decides that before the file is looked for.
void MainWindowTest::drops_data() {
  QTest::addColumn<QStringList>("names");  // "@" stands for the temporary folder
  QTest::addColumn<QString>("page");       // the page afterwards
  QTest::addColumn<QString>("bitmap");     // the input bitmap path afterwards
  QTest::addColumn<QString>("catInput");   // the input picture path afterwards
  QTest::addColumn<QString>("catOutput");
  QTest::addColumn<QStringList>("messages");

  const QString refused = QStringLiteral("This is not a .Cat or .Bmp File.");
  QTest::newRow("a bitmap") << QStringList{"@/a.bmp"} << "TabSheet1"
                            << "@/a.bmp"
                            << ""
                            << "" << QStringList();
  QTest::newRow("A.BMP") << QStringList{"@/A.BMP"} << "TabSheet1"
                         << "@/A.BMP"
                         << ""
                         << "" << QStringList();
  QTest::newRow("a.Cat") << QStringList{"@/a.Cat"} << "TabSheet3"
                         << ""
                         << "@/a.Cat"
                         << "@/a.bmp" << QStringList();
  QTest::newRow("a.gif") << QStringList{"@/a.gif"} << "TabSheet5"
                         << ""
                         << ""
                         << "" << QStringList{refused};
  QTest::newRow("several: the first counts") << QStringList{"@/x.cat", "@/a.bmp"} << "TabSheet3"
                                             << ""
                                             << "@/x.cat"
                                             << "@/x.bmp" << QStringList();
  QTest::newRow("several: a refused first, an acceptable second")
      << QStringList{"@/a.gif", "@/a.bmp"} << "TabSheet5"
      << ""
      << ""
      << "" << QStringList{refused};
  QTest::newRow("a missing bitmap")
      << QStringList{"@/gone.bmp"} << "TabSheet1"
      << ""
      << ""
      << "" << QStringList{QStringLiteral("Inputfile doesn't exist.")};
}

// The first name decides; the ".cat" file is not read yet; anything else
// changes nothing. The drag arrives over an edit box, and the window takes it.
void MainWindowTest::drops() {
  QFETCH(QStringList, names);
  QFETCH(QString, page);
  QFETCH(QString, bitmap);
  QFETCH(QString, catInput);
  QFETCH(QString, catOutput);
  QFETCH(QStringList, messages);
  const QString here = dir_->path();
  for (QString* text : {&bitmap, &catInput, &catOutput}) text->replace(QLatin1Char('@'), here);
  for (QString& name : names) name.replace(QLatin1Char('@'), here);
  // On a file system that tells case apart these are two files, so the upper-case row loads its
  // own file.
  QVERIFY(!WriteBandBitmap(QStringLiteral("a.bmp")).isEmpty());
  QVERIFY(!WriteBandBitmap(QStringLiteral("A.BMP")).isEmpty());

  // Starts on a page that no accepted drop leads to, so both a change of page and its absence can
  // be seen.
  Find<QTabWidget>("PageControl1")->setCurrentWidget(Find("TabSheet5"));
  // Even a ".gif" is taken with the copy effect: the drag is judged by its being files, and the
  // name is looked at after the drop.
  QCOMPARE(DropFiles(names), Qt::CopyAction);

  QCOMPARE(Find<QTabWidget>("PageControl1")->currentWidget()->objectName(), page);
  QCOMPARE(dialogs_->messages, messages);
  for (const MessageKind kind : dialogs_->message_kinds) QCOMPARE(kind, MessageKind::kPlain);
  QCOMPARE(QString::fromStdString(form_->BitmapState().input_bitmap_path), bitmap);
  QCOMPARE(Find<QLineEdit>("Edit2")->text(), bitmap);
  // Removes the four characters of the extension, so "/a.bmp" becomes "/a.Cat"; capitals in the
  // rest of the name stay.
  const QString cat_default = bitmap.isEmpty() ? QString() : bitmap.chopped(4) + ".Cat";
  QCOMPARE(Find<QLineEdit>("Edit3")->text(), cat_default);
  QCOMPARE(QString::fromStdString(form_->PictureState().input_picture_path), catInput);
  QCOMPARE(Find<QLineEdit>("UnloomCatFileInputEdit")->text(), catInput);
  QCOMPARE(Find<QLineEdit>("UnloomBmpFileOutputEdit")->text(), catOutput);
  QCOMPARE(QString::fromStdString(form_->PictureState().output_bitmap_path), catOutput);
  QVERIFY(Find<PictureView>("DisplayCatImage")->IsEmpty());
  QVERIFY(form_->LastDir().empty());
  QVERIFY(dialogs_->questions.isEmpty());
  // Dropping a bitmap loads it and fills in the output path, but does not start a conversion.
  QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("a.Cat"))));
}

// The window has to refuse a source that offers only a move, since an accepted move may lead that
// source to delete its file. One address that is not a local file spoils the whole list, and so
// does a list with nothing in it.
void MainWindowTest::dragsOffered_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("offered");
  QTest::addColumn<int>("effect");

  const int copy_or_move = Qt::CopyAction | Qt::MoveAction;
  QTest::newRow("files, copy or move") << "files" << copy_or_move << int(Qt::CopyAction);
  QTest::newRow("files, copy only") << "files" << int(Qt::CopyAction) << int(Qt::CopyAction);
  QTest::newRow("files, move only") << "files" << int(Qt::MoveAction) << int(Qt::IgnoreAction);
  QTest::newRow("files, link only") << "files" << int(Qt::LinkAction) << int(Qt::IgnoreAction);
  QTest::newRow("text") << "text" << copy_or_move << int(Qt::IgnoreAction);
  QTest::newRow("a web address") << "web" << copy_or_move << int(Qt::IgnoreAction);
  QTest::newRow("a file and a web address") << "mixed" << copy_or_move << int(Qt::IgnoreAction);
  QTest::newRow("an empty list") << "empty" << copy_or_move << int(Qt::IgnoreAction);
}

// Copy is the only effect offered, and only for the file manager's files.
void MainWindowTest::dragsOffered() {
  QFETCH(QString, kind);
  QFETCH(int, offered);
  QFETCH(int, effect);
  const QString gif = dir_->filePath(QStringLiteral("a.gif"));
  QMimeData data;
  if (kind == QLatin1String("files")) data.setUrls(LocalFiles({gif}));
  if (kind == QLatin1String("text")) data.setText(gif);
  if (kind == QLatin1String("web"))
    data.setUrls({QUrl(QStringLiteral("https://example.org/a.bmp"))});
  if (kind == QLatin1String("mixed"))
    data.setUrls({QUrl::fromLocalFile(gif), QUrl(QStringLiteral("https://example.org/a.bmp"))});
  if (kind == QLatin1String("empty")) data.setUrls({});
  // Over an edit box, which would accept dropped text by default; the last check makes sure that
  // it did not.
  const QPoint over_edit = Find("Edit3")->mapTo(form_.get(), QPoint(5, 5));
  QCOMPARE(int(DragAndDrop(form_.get(), over_edit, data, Qt::DropActions(offered))), effect);
  // An accepted drop of a ".gif" is refused in words; a refused drag says nothing.
  QCOMPARE(dialogs_->messages.size(), effect == Qt::CopyAction ? 1 : 0);
  QCOMPARE(Find<QLineEdit>("Edit3")->text(), QString());
}

// A drop of a bitmap replaces a typed output path with its default, or
// empties it when the bitmap is refused; typing afterwards wins. A dropped
// ".cat" file replaces an edited output bitmap path.
void MainWindowTest::dropReplacesTypedOutput() {
  const QString a = WriteBandBitmap(QStringLiteral("a.bmp"));
  const QString bad = dir_->filePath(QStringLiteral("bad.bmp"));
  QVERIFY(WriteFile(bad, "not a bitmap"));
  auto* edit3 = Find<QLineEdit>("Edit3");

  QCOMPARE(DropFiles({a}), Qt::CopyAction);
  // Selected first, so the typed path replaces the default one and is not appended to it.
  edit3->selectAll();
  QTest::keyClicks(edit3, QStringLiteral("/typed.Cat"));
  QCOMPARE(form_->BitmapState().output_picture_path, std::string("/typed.Cat"));
  QCOMPARE(DropFiles({a}), Qt::CopyAction);
  QCOMPARE(edit3->text(), dir_->filePath(QStringLiteral("a.Cat")));
  QCOMPARE(QString::fromStdString(form_->BitmapState().output_picture_path), edit3->text());
  // Filling the box leaves the cursor at its end, so this letter is added to the new default path.
  QTest::keyClicks(edit3, QStringLiteral("x"));
  QCOMPARE(QString::fromStdString(form_->BitmapState().output_picture_path),
           dir_->filePath(QStringLiteral("a.Catx")));

  // The refused bitmap empties both paths, so the output of the earlier one cannot stay behind and
  // be used with another input.
  QCOMPARE(DropFiles({bad}), Qt::CopyAction);
  QCOMPARE(dialogs_->messages.size(), 1);
  QCOMPARE(edit3->text(), QString());
  QVERIFY(form_->BitmapState().output_picture_path.empty());
  QVERIFY(form_->BitmapState().input_bitmap_path.empty());

  const QString cat = dir_->filePath(QStringLiteral("p.cat"));
  // Nothing reads this file yet, so it need not exist. The drop switches to the picture page,
  // whose output box is then typed into.
  QCOMPARE(DropFiles({cat}), Qt::CopyAction);
  auto* output = Find<QLineEdit>("UnloomBmpFileOutputEdit");
  output->selectAll();
  QTest::keyClicks(output, QStringLiteral("/edited.bmp"));
  QCOMPARE(form_->PictureState().output_bitmap_path, std::string("/edited.bmp"));
  QCOMPARE(DropFiles({cat}), Qt::CopyAction);
  QCOMPARE(output->text(), dir_->filePath(QStringLiteral("p.bmp")));
  QCOMPARE(QString::fromStdString(form_->PictureState().output_bitmap_path), output->text());
}

// A drop never changes LastDir: the next browse opens in the folder of the
// last browse.
void MainWindowTest::dropKeepsLastDir() {
  const QString browsed = WriteBandBitmap(QStringLiteral("one/a.bmp"));
  const QString dropped = WriteBandBitmap(QStringLiteral("two/b.bmp"));
  // The first entry answers the bitmap browse, the empty one cancels the ".cat" browse at the end.
  dialogs_->files = {browsed, QString()};
  QTest::mouseClick(Find<QToolButton>("SpeedButton1"), Qt::LeftButton);
  const std::string last_dir = form_->LastDir();
  // The remembered folder keeps its trailing separator.
  QCOMPARE(QString::fromStdString(last_dir), dir_->filePath(QStringLiteral("one/")));
  QCOMPARE(DropFiles({dropped}), Qt::CopyAction);
  QCOMPARE(Find<QLineEdit>("Edit2")->text(), dropped);
  QCOMPARE(form_->LastDir(), last_dir);
  QCOMPARE(DropFiles({dir_->filePath(QStringLiteral("c.cat"))}), Qt::CopyAction);
  QCOMPARE(form_->LastDir(), last_dir);
  QTest::mouseClick(Find<QToolButton>("UnloomOpenCatFileButton"), Qt::LeftButton);
  // Both dialogs share the one remembered folder: it was set by browsing for a bitmap and is used
  // by the ".cat" dialog. The dialog reports it without the separator.
  QCOMPARE(dialogs_->file_dialogs.back().directory,
           QDir(dir_->filePath(QStringLiteral("one"))).absolutePath());
}

// The window takes drops from its creation until it closes.
void MainWindowTest::dropsAreTheWindowsUntilClose() {
  QVERIFY(form_->acceptDrops());
  // Edit boxes accept drops by default and would insert the path as text, so the window has to
  // switch that off in its children.
  for (QWidget* widget : form_->findChildren<QWidget*>())
    QVERIFY2(!widget->acceptDrops(), qPrintable(widget->objectName()));
  QVERIFY(form_->close());
  // close() hides the window without destroying it here, so it can still be asked.
  QVERIFY(!form_->acceptDrops());
}

// ---------------------------------------------------------------------------
// The about page

// The credits run while the user has the about page open, from the top each
// time the page is chosen again.
void MainWindowTest::creditsFollowThePage() {
  auto* credits = Find<CreditsScroller>("SecretPanel1");
  auto* pages = Find<QTabWidget>("PageControl1");
  QVERIFY(!credits->IsOn());
  // Clicks the tab itself instead of setting the page in code, because the credits are to follow
  // the user's choice. Tab 3 is the about page.
  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, Qt::NoModifier,
                    pages->tabBar()->tabRect(3).center());
  QCOMPARE(pages->currentWidget(), Find("TabSheet2"));
  QVERIFY(credits->IsOn());
  QCOMPARE(credits->Position(), 0);
  // Moves the credits by hand, 12 steps for 12 positions, so that the return to 0 later in the
  // test can be seen.
  for (int i = 0; i < 12; ++i) credits->Step();
  QCOMPARE(credits->Position(), 12);

  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, Qt::NoModifier,
                    pages->tabBar()->tabRect(2).center());
  QVERIFY(!credits->IsOn());
  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, Qt::NoModifier,
                    pages->tabBar()->tabRect(3).center());
  QVERIFY(credits->IsOn());
  QCOMPARE(credits->Position(), 0);
  // The keyboard's change of page is the user's as well.
  pages->setFocus();
  // Ctrl+Tab goes to the next page, and from the last one round to the first, so the about page is
  // left.
  QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
  QVERIFY(!credits->IsOn());
}

// The window owns the mail system afterwards; the returned pointer is good until the window is
// destroyed or given another one.
ScriptedMail* MainWindowTest::InstallMail() {
  auto mail = std::make_unique<ScriptedMail>();
  ScriptedMail* installed = mail.get();
  form_->SetMailSystem(std::move(mail));
  return installed;
}

void MainWindowTest::mailLink_data() {
  QTest::addColumn<MailOutcome>("outcome");
  QTest::addColumn<QStringList>("messages");

  QTest::newRow("handed over") << MailOutcome() << QStringList();
  QTest::newRow("cancelled or no mail program")
      << MailOutcome(Fail(MailError{MailFailure::kCancelled, {}, 0})) << QStringList();
  // The text and the number come from the error itself and are put into the message; the cancelled
  // row shows that the other kind of failure stays silent.
  QTest::newRow("failed") << MailOutcome(Fail(MailError{MailFailure::kFailed, "MAPI_E_FAILURE", 2}))
                          << QStringList{QStringLiteral("MAPI: MAPI_E_FAILURE. ErrorCode = 2")};
}

// The link hands the prepared message over with the hourglass showing, and
// speaks only of a failure.
void MainWindowTest::mailLink() {
  QFETCH(MailOutcome, outcome);
  QFETCH(QStringList, messages);
  ScriptedMail* mail = InstallMail();
  mail->outcome = outcome;
  Find<QTabWidget>("PageControl1")->setCurrentWidget(Find("TabSheet2"));
  QTest::mouseClick(Find("Label8"), Qt::LeftButton);

  // Written out in its encoded form: %20 is a space, %3A a colon and %0D%0A a line end. A part
  // that the window left unencoded would therefore fail the comparison.
  const std::string expected =
      "mailto:" + std::string(FeedbackAddress()) +
      "?subject=Pixloom%20user&body=Name%3A%0D%0ACountry%3A%0D%0Acalculator%20type%3A%0D%0A"
      "%0D%0A________%0D%0AMessage%3A%0D%0A--------%0D%0A";
  QCOMPARE(mail->urls, std::vector<std::string>{expected});
  // Seen from inside the hand-over. The line after this one makes sure that the override was taken
  // back, in the failing rows too.
  QCOMPARE(mail->cursors, std::vector<Qt::CursorShape>{Qt::WaitCursor});
  QVERIFY(!QApplication::overrideCursor());
  QCOMPARE(dialogs_->messages, messages);
  for (const MessageKind kind : dialogs_->message_kinds) QCOMPARE(kind, MessageKind::kError);

  // A right click is no click on the link.
  QTest::mouseClick(Find("Label8"), Qt::RightButton);
  QCOMPARE(mail->urls.size(), std::size_t{1});
}

}  // namespace pixloom

// Supplies main() with a QApplication and runs the slots. The class is declared in a source file,
// so the code moc generates for it has to be included after it, at the end.
QTEST_MAIN(pixloom::MainWindowTest)
#include "main_window_test.moc"
