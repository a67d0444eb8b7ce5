/*
 * Joins the four tabs to the conversion code and to the system around it. Page signals start a
 * run, the window passes itself to that run as its host, and the run's callbacks write the results
 * back to the pages. The two conversion records hold the paths between events, last_dir_ is shared
 * by browsing and the stored options, and running_ turns away browsing, drops and further
 * conversions while one is under way. Construction builds and connects the pages before StartUp
 * loads the settings and then obeys the command line; closing saves the settings before it updates
 * the shell associations.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QIcon>
#include <QLocale>
#include <QMimeData>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QUrl>

#include "core/model/output_names.h"
#include "core/model/paths.h"
#include "core/system/build_info.h"
#include "os_integration/drop_rule.h"
#include "os_integration/program_path.h"
#include "os_integration/shell_associations.h"
#include "os_integration/system_registry.h"
#include "ui/about_page.h"
#include "ui/bitmap_open_dialog.h"
#include "ui/bitmap_page.h"
#include "ui/desktop_mail.h"
#include "ui/form.h"
#include "ui/locale_formats.h"
#include "ui/picture_page.h"
#include "ui/picture_view.h"
#include "ui/setup_page.h"
#include "ui/window_fonts.h"
#include "ui/window_look.h"
#include "ui/window_palette.h"

// Resources of a static library must be registered by name, outside any namespace.
static void InitPixloomResources() {
  // The static is initialised once, so both ApplicationIcon and the constructor can call this
  // without caring which comes first.
  static const bool registered = [] {
    Q_INIT_RESOURCE(pixloom);
    return true;
  }();
  (void)registered;
}

namespace pixloom {

namespace {

constexpr int kHintHidePause = 10'000;  // ms a hint stays shown

// The names a drag carries when it carries the file manager's file list: the
// local files, in its order. Empty for anything else.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
  std::vector<std::string> names;
  if (!data || !data->hasUrls()) return names;
  for (const QUrl& url : data->urls()) {
    // One URL that is not a local file empties the whole list: a drag of two files and a web link
    // is refused, not cut down to the two files.
    if (!url.isLocalFile()) return {};
    names.push_back(url.toLocalFile().toStdString());
  }
  return names;
}

// Copy is the only effect offered; a drag without files is refused. The
// names it carries, empty when refused.
std::vector<std::string> AnswerDrag(QDropEvent* event) {
  std::vector<std::string> names;
  // Without Copy among the offered actions the names stay empty, so both grounds for refusal meet
  // in the one test below.
  if (event->possibleActions() & Qt::CopyAction) names = DroppedFiles(event->mimeData());
  if (names.empty()) {
    event->ignore();
  } else {
    // The source may propose Move. Setting Copy before accepting tells it that its files stay
    // where they are, which accepting the proposed action would not.
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
  return names;
}

}  // namespace

// The program asks for this icon before it builds the window, so the resources have to be
// registered here too, not just in the constructor.
QIcon ApplicationIcon() {
  InitPixloomResources();
  QIcon icon;
  for (const int size : {16, 32, 48})
    icon.addFile(QStringLiteral(":/pixloom/pixloom-%1.png").arg(size), QSize(size, size));
  return icon;
}

// Dialogs, mail system and action files missing from `startup` get their defaults here; a missing
// store is opened later, in LoadSettings.
MainWindow::MainWindow(WindowStartup startup, QWidget* parent)
    : QWidget(parent),
      dialogs_(startup.dialogs ? std::move(startup.dialogs) : std::make_unique<ModalDialogs>(this)),
      files_(RealFileSystem()),
      args_(std::move(startup.args)),
      current_dir_(std::move(startup.current_dir)),
      store_(std::move(startup.store)),
      request_end_(std::move(startup.request_end)),
      mail_(startup.mail ? std::move(startup.mail) : std::make_unique<DesktopMail>()),
      action_files_(startup.action_files ? std::move(startup.action_files)
                                         : OpenUserActionFiles()) {
  InitPixloomResources();
  // Its boxes and dialogs look as the window does.
  UseWindowLookThroughout();
  setObjectName(QStringLiteral("Form1"));
  setPalette(WindowPalette());
  setWindowTitle(QStringLiteral("Pixloom. Version 2.6"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowIcon(ApplicationIcon());
  // Set before the pages are built, because they measure their labels with the inherited font as
  // they create them.
  setFont(WindowFont());
  setFixedSize(414, 141);

  pages_ = Place(new QTabWidget(this), "PageControl1", 0, 0, 413, 141);
  pages_->setUsesScrollButtons(false);
  // The factory returns null for a style it does not have, and MakeGroupBox then keeps the default
  // style. Setting a style on a widget does not pass on ownership, so the window becomes its
  // parent.
  group_style_ = QStyleFactory::create(QStringLiteral("Windows"));
  if (group_style_) group_style_->setParent(this);

  bitmap_tab_ = new BitmapPage(pages_, group_style_);
  picture_tab_ = new PicturePage(pages_);
  setup_tab_ = new SetupPage(pages_, group_style_);
  about_tab_ = new AboutPage(pages_);
  bitmap_tab_->SetTabOrder();
  picture_tab_->SetTabOrder();
  setup_tab_->SetTabOrder();
  pages_->setCurrentWidget(bitmap_tab_);

  connect(bitmap_tab_, &BitmapPage::BrowseClicked, this, &MainWindow::OnBrowseBitmapClicked);
  connect(bitmap_tab_, &BitmapPage::ConvertClicked, this, &MainWindow::OnConvertBitmapClicked);
  connect(bitmap_tab_, &BitmapPage::OutputPathEdited, this, &MainWindow::OnOutputPicturePathEdited);
  connect(picture_tab_, &PicturePage::BrowseClicked, this, &MainWindow::OnBrowsePictureFileClicked);
  connect(picture_tab_, &PicturePage::ConvertClicked, this,
          &MainWindow::OnConvertPictureFileClicked);
  connect(picture_tab_, &PicturePage::OutputPathEdited, this,
          &MainWindow::OnOutputBitmapPathEdited);
  connect(about_tab_, &AboutPage::MailLinkClicked, this, &MainWindow::OnMailLinkClicked);
  // Connected only after the pages exist: adding the first tab already emits currentChanged, and
  // OnPageChanged would then use about_tab_ while it is still null.
  connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::OnPageChanged);
  UpdateEnabledStates();

  // Last, because the command line can start a whole conversion from here, whose callbacks need
  // the pages and their connections.
  StartUp();
}

MainWindow::~MainWindow() = default;

void MainWindow::SetDialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }

void MainWindow::SetMailSystem(std::unique_ptr<MailSystem> mail) { mail_ = std::move(mail); }

// ---------------------------------------------------------------------------
// Creation and close

void MainWindow::StartUp() {
  // Settings come first, so that what the command line sets afterwards is not overwritten by
  // stored values, and its conversions run with the stored options.
  LoadSettings();
  RegisterDropTarget();
  if (ProcessCommandLine()) SetHintHidePause(kHintHidePause);
}

void MainWindow::LoadSettings() {
  if (!store_) store_ = OpenSystemRegistry();
  registry_ = std::make_unique<RegistryAccess>(*store_);
  // The qualifier is needed: inside the class the plain name finds this method, not the free
  // function. The same holds for the other pixloom:: calls here.
  pixloom::LoadSettings(*registry_, *this);
}

// findChildren sees just the widgets that exist now, so this has to run after the pages are built;
// a control added later keeps its own drop setting.
void MainWindow::RegisterDropTarget() {
  // Boxes that would take a dropped text for themselves let it through to
  // the window.
  for (QWidget* widget : findChildren<QWidget*>()) widget->setAcceptDrops(false);
  setAcceptDrops(true);
}

bool MainWindow::ProcessCommandLine() {
  if (current_dir_.empty()) current_dir_ = QDir::currentPath().toStdString();
  const auto stays = pixloom::ProcessCommandLine(args_, current_dir_, *this);
  // This tests whether there is a value, not what it is: a false is returned as it stands, and
  // only an error brings the message and the request to end.
  if (stays) return *stays;
  ShowMessage(CommandLineErrorMessage(stays.error()));
  RequestEnd();
  return false;
}

void MainWindow::SetHintHidePause(int milliseconds) {
  for (QWidget* widget : findChildren<QWidget*>())
    if (!widget->toolTip().isEmpty()) widget->setToolTipDuration(milliseconds);
}

// The failure is shown here, so a caller needs the result only to decide whether to go on.
RegistryResult MainWindow::SaveSettings() {
  RegistryResult saved = pixloom::SaveSettings(*registry_, *this);
  if (!saved) ShowRegistryError();
  return saved;
}

void MainWindow::UpdateShellAssociations() {
  // The commands run this very program file, wherever it now lies. The file
  // managers' own switches of the actions it installed with follow the same
  // options, after the verbs and only when they were written; one box tells
  // of the first failure.
  const std::string program = ProgramFilePath();
  const Options options = CurrentOptions();
  if (!pixloom::UpdateShellAssociations(*registry_, options, program) ||
      !UpdateFileManagerActions(*action_files_, UserActionPlaces(program), options))
    ShowRegistryError();
}

void MainWindow::UnregisterDropTarget() { setAcceptDrops(false); }

void MainWindow::showEvent(QShowEvent* event) {
  // Only the first show centres the window; a later one leaves it where the user has moved it.
  if (!centred_) {
    centred_ = true;
    if (const QScreen* shown_on = screen()) {
      // The whole window, frame included as far as it is known yet.
      const QRect area = shown_on->availableGeometry();
      const QSize outer = frameGeometry().size();
      // QRect::center rounds down, which the added pixel makes up for. In a 1920 x 1040 area at
      // 0,0 the centre is 959,519; a frameless 414 x 141 window goes to 959 - 207 + 1 = 753 and
      // 519 - 70 + 1 = 450, with 753 pixels free on either side.
      move(area.center() - QPoint(outer.width() / 2, outer.height() / 2) + QPoint(1, 1));
    }
  }
  QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The associations follow the options, so they are left alone when those could not be stored.
  // The close is accepted either way: a registry failure does not keep the window open.
  if (SaveSettings()) UpdateShellAssociations();
  UnregisterDropTarget();
  event->accept();
}

// Called for its effect on the event; the names are not needed until the drop.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) { AnswerDrag(event); }

void MainWindow::dragMoveEvent(QDragMoveEvent* event) { AnswerDrag(event); }

// The file list is read only now, at the drop.
void MainWindow::dropEvent(QDropEvent* event) {
  const std::vector<std::string> names = AnswerDrag(event);
  if (!names.empty()) OpenDroppedFile(names);
}

// ---------------------------------------------------------------------------
// The user's actions

std::optional<std::string> MainWindow::Browse(QFileDialog& dialog) {
  // Without a LastDir the dialog opens where the system puts it.
  if (!last_dir_.empty()) dialog.setDirectory(Utf8(last_dir_));
  const std::optional<QString> chosen = dialogs_->ChooseFile(dialog);
  if (!chosen) return std::nullopt;
  std::string path = chosen->toStdString();
  // Both browse buttons share this folder, and CurrentOptions hands it on to be stored. A
  // cancelled dialog has returned above and leaves it unchanged.
  last_dir_ = std::string(DirectoryPart(path));
  return path;
}

void MainWindow::OnBrowseBitmapClicked() {
  // A run can open modal boxes, which spin an event loop of their own while the run is still on
  // the stack. The guard keeps its paths from being changed under it.
  if (running_) return;
  if (const std::optional<std::string> path = Browse(BitmapDialog())) LoadBitmap(*path);
}

void MainWindow::OnBrowsePictureFileClicked() {
  if (running_) return;
  // Nothing is read from the file yet, and the picture view stays as it is.
  if (const std::optional<std::string> path = Browse(CatFileDialog())) SetInputPicturePath(*path);
}

void MainWindow::SetInputPicturePath(const std::string& path) {
  picture_conversion_.input_picture_path = path;
  picture_tab_->ShowInputPath(ShownPath(path));
  // The output name is derived from the path as given, not from the form shown in the box, and
  // replaces any output path entered before.
  picture_conversion_.output_bitmap_path = BitmapPathFor(path);
  picture_tab_->ShowOutputPath(ShownPath(picture_conversion_.output_bitmap_path));
}

void MainWindow::OpenDroppedFile(const std::vector<std::string>& names) {
  if (running_) return;
  const DropDecision drop = DecideDrop(names);
  switch (drop.action) {
    case DropAction::kNothing:
      break;
    case DropAction::kLoadBitmap:
      ShowPage(bitmap_tab_);
      LoadBitmap(drop.file);
      break;
    case DropAction::kOpenPictureFile:
      ShowPage(picture_tab_);
      SetInputPicturePath(drop.file);
      break;
    case DropAction::kRefuse:
      ShowMessage(MessageKind::kPlain, kNotCatOrBmp);
      break;
  }
}

void MainWindow::ShowPage(QWidget* page) {
  // Holds back the tab widget's own currentChanged until the function returns; the page itself
  // still switches.
  const QSignalBlocker no_page_change(pages_);
  pages_->setCurrentWidget(page);
}

// With no current page the index is -1 and widget() gives null, which does not match the about
// page, so the credits are switched off.
void MainWindow::OnPageChanged(int index) {
  about_tab_->SetCreditsRunning(pages_->widget(index) == about_tab_);
}

void MainWindow::OnMailLinkClicked() {
  MailOutcome outcome;
  {
    // Override cursors form a stack, so each one set must be restored once. The guard below owns
    // nothing: `this` merely serves as a non-null pointer, without which unique_ptr would not call
    // its deleter. The inner scope ends before the error box opens, so the box has the normal
    // pointer.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The pointer comes back however the hand-over ends.
    const std::unique_ptr<void, void (*)(void*)> restore_cursor(
        this, [](void*) { QApplication::restoreOverrideCursor(); });
    outcome = mail_->Compose(FeedbackMailUrl(FeedbackAddress()));
  }
  // A cancelled hand-over stays silent; DesktopMail also reports a desktop without a mail program
  // that way.
  if (!outcome && outcome.error().failure == MailFailure::kFailed)
    ShowMessage(MessageKind::kError, outcome.error().Message());
}

void MainWindow::OnConvertBitmapClicked() {
  if (running_) return;
  running_ = true;
  // The number is fetched just before the run, since the page sends no signal when it changes; the
  // output path has already arrived through OnOutputPicturePathEdited.
  bitmap_conversion_.picture_memory = bitmap_tab_->PictureMemory();
  // The window fills three of the run's four roles itself; the fourth is the file system.
  RunContext run{*this, *this, files_, *this};
  pixloom::ConvertBitmap(bitmap_conversion_, CurrentBitmapOptions(), run);
  running_ = false;
}

void MainWindow::OnConvertPictureFileClicked() {
  if (running_) return;
  // Nothing chosen yet while the window shows: the button does nothing. From
  // the command line the window is not shown yet, and the run goes ahead.
  if (isVisible() && picture_tab_->InputBoxEmpty()) return;
  running_ = true;
  RunContext run{*this, *this, files_, *this};
  pixloom::ConvertPictureFile(picture_conversion_, CurrentPictureOptions(), run);
  // Shows the surface the run left behind, whether or not OnPictureDrawn was called along the way.
  ShowPictureSurface();
  running_ = false;
}

// Besides typing, this hears the text OnOutputPictureFile puts in the box, so the record follows
// the box and holds the path in its shown form.
void MainWindow::OnOutputPicturePathEdited(const QString& text) {
  bitmap_conversion_.output_picture_path = text.toStdString();
}

void MainWindow::OnOutputBitmapPathEdited(const QString& text) {
  picture_conversion_.output_bitmap_path = text.toStdString();
}

void MainWindow::UpdateEnabledStates() { picture_tab_->SetConvertEnabled(cat_button_enabled_); }

BitmapOptions MainWindow::CurrentBitmapOptions() { return CurrentOptions().Bitmap(); }

PictureOptions MainWindow::CurrentPictureOptions() { return CurrentOptions().Picture(); }

QFileDialog& MainWindow::BitmapDialog() {
  // Built at first use and then kept, so the root folder is set only once and later openings start
  // from wherever the dialog was left or Browse sends it.
  if (!bitmap_dialog_) {
    bitmap_dialog_ = new BitmapOpenDialog(this);
    // Until a browse sets it: the root of the file system, as the root of
    // the system drive elsewhere.
    bitmap_dialog_->setDirectory(QDir::rootPath());
  }
  return *bitmap_dialog_;
}

QFileDialog& MainWindow::CatFileDialog() {
  if (!picture_file_dialog_) {
    picture_file_dialog_ = new QFileDialog(this);
    picture_file_dialog_->setObjectName(QStringLiteral("UnloomOpenCatFileDialog"));
    picture_file_dialog_->setWindowTitle(QStringLiteral("Open"));
    picture_file_dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    picture_file_dialog_->setFileMode(QFileDialog::ExistingFile);
    picture_file_dialog_->setNameFilter(QStringLiteral(".Cat Files (*.cat)"));
    picture_file_dialog_->setOption(QFileDialog::HideNameFilterDetails, true);
    // Qt's own dialog is made of widgets, so the completion lists that ChooseFile hides can be
    // found among its children.
    picture_file_dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    picture_file_dialog_->setSizeGripEnabled(true);
  }
  return *picture_file_dialog_;
}

void MainWindow::ShowPictureSurface() {
  // Without a surface the picture view keeps what it shows.
  if (picture_conversion_.surface) picture_tab_->ShowPicture(ImageOf(*picture_conversion_.surface));
}

// ---------------------------------------------------------------------------
// What the runs ask of the window

void MainWindow::ShowMessage(MessageKind kind, std::string_view text) {
  dialogs_->ShowMessage(kind, Utf8(text));
}

ConfirmAnswer MainWindow::Confirm(ConfirmButtons buttons, std::string_view text) {
  return dialogs_->Confirm(buttons, Utf8(text));
}

void MainWindow::Beep() { QApplication::beep(); }

std::optional<std::string> MainWindow::RequestBitmapFile() {
  // Bypasses Browse, so last_dir_ is neither applied to the dialog nor changed by the choice.
  const std::optional<QString> chosen = dialogs_->ChooseFile(BitmapDialog());
  if (!chosen) return std::nullopt;
  return chosen->toStdString();
}

LocalDateTime MainWindow::Now() {
  // Date and time come from a single reading. Two readings around midnight could pair the old day
  // with 00:00.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  return LocalDateTime{date.year(),   date.month(),  date.day(), time.hour(),
                       time.minute(), time.second(), time.msec()};
}

// The result is in the system's local 8-bit encoding, whereas the text given to ShowMessage is
// read as UTF-8.
std::string MainWindow::FormatShortDate(const LocalDateTime& t) {
  return QLocale::system()
      .toString(QDate(t.year, t.month, t.day), QLocale::ShortFormat)
      .toLocal8Bit()
      .toStdString();
}

std::string MainWindow::FormatLongTime(const LocalDateTime& t) {
  const QLocale locale = QLocale::system();
  return locale.toString(QTime(t.hour, t.minute, t.second, t.millisecond), LongTimeFormat(locale))
      .toLocal8Bit()
      .toStdString();
}

char MainWindow::DecimalSeparator() { return DecimalSeparatorOf(QLocale::system()); }

// ---------------------------------------------------------------------------
// The conversions as the pages show them

void MainWindow::OnProgress(int percent) { bitmap_tab_->SetProgress(percent); }

void MainWindow::OnElapsed(std::string_view seconds) { bitmap_tab_->ShowElapsed(Utf8(seconds)); }

void MainWindow::OnInputBitmap(std::string_view path) {
  bitmap_tab_->ShowInputPath(ShownPath(path));
}

void MainWindow::OnOutputPictureFile(std::string_view path) {
  bitmap_tab_->ShowOutputPath(ShownPath(path));
}

void MainWindow::OnPictureMemory(int number) { bitmap_tab_->SetPictureMemory(number); }

bool MainWindow::OnBitmapLoaded(const std::string& path) {
  return bitmap_tab_->ShowPreview(QString::fromStdString(path));
}

void MainWindow::OnBitmapCleared() { bitmap_tab_->ClearPreview(); }

// "Convert .Cat to .Bmp" is disabled while a picture conversion lasts.
void MainWindow::OnPictureConversionStarted() { SetCatButtonEnabled(false); }

void MainWindow::OnPictureConversionEnded() { SetCatButtonEnabled(true); }

// The flag is stored first because UpdateEnabledStates reads it to set the button.
void MainWindow::SetCatButtonEnabled(bool enabled) {
  cat_button_enabled_ = enabled;
  UpdateEnabledStates();
}

void MainWindow::OnPictureDrawn(const RgbSurface& surface) {
  picture_tab_->ShowPicture(ImageOf(surface), /*now=*/true);
}

// ---------------------------------------------------------------------------
// The stored options and the command line

Options MainWindow::CurrentOptions() { return setup_tab_->CurrentOptions(last_dir_); }

// The setup page does not supply the last folder, so it is kept here and passed back in by
// CurrentOptions.
void MainWindow::ApplyOptions(const Options& options) {
  setup_tab_->ApplyOptions(options);
  last_dir_ = options.last_dir;
}

void MainWindow::ShowRegistryError() {
  ShowMessage(MessageKind::kInformation, kCantAccessRegistry);
}

void MainWindow::ShowMessage(std::string_view text) { ShowMessage(MessageKind::kPlain, text); }

bool MainWindow::FileExists(const std::string& path) { return files_.IsFile(path); }

// Browsing, drops and the host interface all load through here. The path is recorded before the
// run starts, and the page is updated by callbacks such as OnBitmapLoaded, not by this method.
RunResult MainWindow::LoadBitmap(const std::string& path) {
  bitmap_conversion_.input_bitmap_path = path;
  RunContext run{*this, *this, files_, *this};
  return pixloom::LoadBitmap(bitmap_conversion_, run);
}

void MainWindow::SetPictureMemory(std::int32_t number) { bitmap_tab_->SetPictureMemory(number); }

// Goes through the button's handler, so the running_ guard and the reading of the picture number
// apply here as well.
void MainWindow::ConvertBitmap() { OnConvertBitmapClicked(); }

void MainWindow::SetDisplayProgress(bool on) { setup_tab_->SetDisplayProgress(on); }

// The paths go straight into the record and the page's boxes are not filled, which is why the
// handler checks for an empty input box only while the window is visible.
void MainWindow::ConvertPictureFile(const std::string& input, const std::string& output) {
  picture_conversion_.input_picture_path = input;
  picture_conversion_.output_bitmap_path = output;
  OnConvertPictureFileClicked();
}

void MainWindow::ShowWindow() {
  show();
  setEnabled(true);
}

// A callback given at start-up replaces the default ending altogether. Otherwise the exit is
// queued because the command line is processed in the constructor, before the program enters its
// event loop, where a direct exit() would have no effect.
void MainWindow::RequestEnd() {
  if (request_end_) {
    request_end_();
    return;
  }
  // Posted: the event loop stops at its first turn, and the program's exit
  // status is 0 whatever happened. Not quit(), which would close the window
  // first and so run its close sequence: a run the command line ends stores
  // nothing.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace pixloom
