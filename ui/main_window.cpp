#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <limits>

#include "core/build_info.h"
#include "core/output_names.h"
#include "core/paths.h"
#include "desktop/drop_rule.h"
#include "desktop/program_path.h"
#include "desktop/shell_associations.h"
#include "desktop/system_registry.h"
#include "ui/bevel_panel.h"
#include "ui/bitmap_open_dialog.h"
#include "ui/credits_scroller.h"
#include "ui/desktop_mail.h"
#include "ui/instant_progress_bar.h"
#include "ui/locale_formats.h"
#include "ui/picture_view.h"
#include "ui/step_spin_box.h"
#include "ui/window_fonts.h"
#include "ui/window_look.h"
#include "ui/window_palette.h"

// Resources of a static library must be registered by name, outside any namespace.
static void InitPixloomResources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(pixloom);
    return true;
  }();
  (void)registered;
}

namespace pixloom {

namespace {

constexpr int kHintHidePause = 10'000;  // ms a hint stays shown

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A path as the user reads it.
QString ShownPath(std::string_view path) { return QDir::toNativeSeparators(Utf8(path)); }

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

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

// The names a drag carries when it carries the file manager's file list: the
// local files, in its order. Empty for anything else.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
  std::vector<std::string> names;
  if (!data || !data->hasUrls()) return names;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    names.push_back(url.toLocalFile().toStdString());
  }
  return names;
}

// Copy is the only effect offered; a drag without files is refused. The
// names it carries, empty when refused.
std::vector<std::string> AnswerDrag(QDropEvent* event) {
  std::vector<std::string> names;
  if (event->possibleActions() & Qt::CopyAction) names = DroppedFiles(event->mimeData());
  if (names.empty()) {
    event->ignore();
  } else {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
  return names;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height, bool checked) {
  auto* box = Place(new QCheckBox(caption, parent), name, left, top, width, height);
  box->setChecked(checked);
  WidenToCaption(box, QStyle::SE_CheckBoxContents, QStyle::SE_CheckBoxFocusRect);
  return box;
}

}  // namespace

QIcon ApplicationIcon() {
  InitPixloomResources();
  QIcon icon;
  for (const int size : {16, 32, 48})
    icon.addFile(QStringLiteral(":/pixloom/pixloom-%1.png").arg(size), QSize(size, size));
  return icon;
}

MainWindow::MainWindow(WindowStartup startup, QWidget* parent)
    : QWidget(parent),
      dialogs_(startup.dialogs ? std::move(startup.dialogs) : std::make_unique<ModalDialogs>(this)),
      files_(RealFileSystem()),
      args_(std::move(startup.args)),
      current_dir_(std::move(startup.current_dir)),
      store_(std::move(startup.store)),
      request_end_(std::move(startup.request_end)),
      mail_(startup.mail ? std::move(startup.mail) : std::make_unique<DesktopMail>()) {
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
  setFont(WindowFont());
  setFixedSize(414, 141);

  pages_ = Place(new QTabWidget(this), "PageControl1", 0, 0, 413, 141);
  pages_->setUsesScrollButtons(false);
  bitmap_tab_ = new QWidget;
  bitmap_tab_->setObjectName(QStringLiteral("TabSheet1"));
  picture_tab_ = new QWidget;
  picture_tab_->setObjectName(QStringLiteral("TabSheet3"));
  setup_tab_ = new QWidget;
  setup_tab_->setObjectName(QStringLiteral("TabSheet5"));
  about_tab_ = new QWidget;
  about_tab_->setObjectName(QStringLiteral("TabSheet2"));
  pages_->addTab(bitmap_tab_, QStringLiteral("Pixloom"));
  pages_->addTab(picture_tab_, QStringLiteral("Unloom"));
  pages_->addTab(setup_tab_, QStringLiteral("Setup"));
  pages_->addTab(about_tab_, QStringLiteral("About"));
  // The pages paint in the window's colour, the button face, as the bevels
  // and etched lines on them expect.
  for (QWidget* page : {bitmap_tab_, picture_tab_, setup_tab_, about_tab_})
    page->setAutoFillBackground(true);
  group_style_ = QStyleFactory::create(QStringLiteral("Windows"));
  if (group_style_) group_style_->setParent(this);

  BuildBitmapPage();
  BuildPicturePage();
  BuildSetupPage();
  BuildAboutPage();
  SetTabOrders();
  pages_->setCurrentWidget(bitmap_tab_);
  connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::OnPageChanged);
  UpdateEnabledStates();

  StartUp();
}

MainWindow::~MainWindow() = default;

void MainWindow::SetDialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }

void MainWindow::SetMailSystem(std::unique_ptr<MailSystem> mail) { mail_ = std::move(mail); }

void MainWindow::BuildBitmapPage() {
  QWidget* page = bitmap_tab_;

  bitmap_group_ =
      MakeGroupBox(page, "GroupBox1", QStringLiteral("Bitmap"), 55, 0, 141, 85, group_style_);
  // "None" lies under the preview: it shows only while the preview is empty.
  no_bitmap_label_ = MakeLabel(bitmap_group_, "Label4", QStringLiteral("None"), 54, 38);
  bitmap_preview_ = Place(new PictureView(bitmap_group_), "Image1", 5, 13, 128, 64);
  bitmap_preview_->raise();

  bitmap_path_label_ = MakeLabel(page, "Label2", QStringLiteral("Bitmap"), 2, 76);
  bitmap_path_box_ = Place(new QLineEdit(page), "Edit2", 0, 92, 169, 21);
  bitmap_path_box_->setReadOnly(true);
  browse_bitmap_button_ = MakeFolderButton(page, "SpeedButton1", 172, 91);
  connect(browse_bitmap_button_, &QToolButton::clicked, this, &MainWindow::OnBrowseBitmapClicked);

  bitmap_page_separator_ = MakeSeparator(page, "BitmapPageSeparator");

  output_picture_label_ = MakeLabel(page, "Label1", QStringLiteral("OutputFile"), 213, 12);
  output_picture_path_box_ = Place(new QLineEdit(page), "Edit3", 212, 28, 193, 21);
  connect(output_picture_path_box_, &QLineEdit::textChanged, this, &MainWindow::OnOutputPicturePathEdited);

  picture_memory_label_ = MakeLabel(page, "Label3", QStringLiteral("Picture Nr."), 301, 8);
  picture_memory_box_ = Place(new StepSpinBox(page), "RzSpinEdit1", 359, 4, 47, 21);
  picture_memory_box_->setRange(1, 6);
  picture_memory_box_->setValue(1);
  SetHint(picture_memory_box_,
          "The calculator has 6 places for picture storage.\r\n"
          "Select here wich place you want to use.");

  executed_in_label_ = MakeLabel(page, "Label5", QStringLiteral("Executed in"), 212, 52);
  SetHint(executed_in_label_, "Time it took to convert the previous picture.");
  elapsed_label_ = MakeLabel(page, "Label6", QStringLiteral("?"), 272, 52);
  seconds_label_ = MakeLabel(page, "Label7", QStringLiteral("Seconds"), 360, 52);

  convert_bitmap_button_ = Place(new QPushButton(QStringLiteral("Convert .Bmp to .Cat"), page), "Button3", 212, 68,
                  193, 21);
  // Enter presses it while it has the focus, as Space does.
  convert_bitmap_button_->setAutoDefault(true);
  connect(convert_bitmap_button_, &QPushButton::clicked, this, &MainWindow::OnConvertBitmapClicked);

  progress_bar_ = Place(new InstantProgressBar(page), "RzProgressBar1", 212, 92, 193, 21);
}

void MainWindow::BuildPicturePage() {
  QWidget* page = picture_tab_;

  input_picture_label_ =
      MakeLabel(page, "UnloomInputCatLabel", QStringLiteral("Cat File (input)"), 0, 0);
  input_picture_path_box_ = Place(new QLineEdit(page), "UnloomCatFileInputEdit", 0, 16, 173, 21);
  input_picture_path_box_->setReadOnly(true);
  browse_picture_button_ = MakeFolderButton(page, "UnloomOpenCatFileButton", 176, 16);
  connect(browse_picture_button_, &QToolButton::clicked, this,
          &MainWindow::OnBrowsePictureFileClicked);

  output_bitmap_label_ =
      MakeLabel(page, "UnloomOutputBmpLabel", QStringLiteral("Bmp File (output)"), 0, 44);
  output_bitmap_path_box_ = Place(new QLineEdit(page), "UnloomBmpFileOutputEdit", 0, 60, 197, 21);
  connect(output_bitmap_path_box_, &QLineEdit::textChanged, this,
          &MainWindow::OnOutputBitmapPathEdited);

  convert_picture_button_ = Place(new QPushButton(QStringLiteral("Convert .Cat to .Bmp"), page),
                              "UnloomConvertButton", 0, 88, 197, 21);
  convert_picture_button_->setAutoDefault(true);
  connect(convert_picture_button_, &QPushButton::clicked, this, &MainWindow::OnConvertPictureFileClicked);

  picture_page_separator_ = MakeSeparator(page, "PicturePageSeparator");

  picture_view_label_ = MakeLabel(page, "UnloomPictureLabel", QStringLiteral("Picture:"), 212, 4);
  picture_view_frame_ = Place(new QFrame(page), "DisplayCatImageFrame", 239, 23, 132, 68);
  picture_view_frame_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  picture_view_ = Place(new PictureView(page), "DisplayCatImage", 241, 25, 128, 64);
}

void MainWindow::BuildSetupPage() {
  QWidget* page = setup_tab_;

  bitmap_association_group_ = MakeGroupBox(page, "GroupBox2", QStringLiteral("Bitmap Association"), 0, 4, 130, 57,
                           group_style_);
  SetHint(bitmap_association_group_, "Items in the context menu's");
  convert_to_1_6_box_ =
      MakeCheckBox(bitmap_association_group_, "CheckBox1", QStringLiteral("Convert to 1-6"), 8, 20, 97, 17, true);
  SetHint(convert_to_1_6_box_,
          "If you check this box six items in the contextmenu of a .bmp file\r\n"
          "will be added that convert the .bmp imiditialy to a cat.");
  open_with_box_ = MakeCheckBox(bitmap_association_group_, "CheckBox2", QStringLiteral("Open with Pixloom"), 8, 36, 113,
                           17, false);
  SetHint(open_with_box_,
          "If you check this box a item in the contextmenu of a .bmp file\r\n"
          "will be added that opens Pixloom and loads your .bmp file.");

  creator_label_ = MakeLabel(page, "Label9", QStringLiteral("Creater Information:"), 4, 72);
  // As wide as to end where the palette group above it ends.
  creator_box_ = Place(new QLineEdit(page), "CreatorInfo", 4, 88, 268, 21);
  // Any text the store holds, not the box's usual 32,767 characters: the next
  // close stores it back as it was read.
  creator_box_->setMaxLength(std::numeric_limits<int>::max());
  creator_box_->setText(Utf8(DefaultCreator()));
  SetHint(creator_box_, "Extra info to include in the .Cat file.");

  // The two groups on the right are a few pixels wider than the form had
  // them: in our sans, "Convert black to blue" and "Convert to .Bmp" need
  // that room for their focus frames inside the group's frame.
  palette_group_ = MakeGroupBox(page, "GroupBox3", QStringLiteral("Input Palette"), 136, 4, 136, 77,
                           group_style_);
  windows_palette_button_ = Place(new QRadioButton(QStringLiteral("Windows palette"), palette_group_),
                       "RadioButton1", 8, 16, 109, 17);
  SetHint(windows_palette_button_, "Use this palette to convert normal\r\nWindows coloured bitmaps.");
  casio_palette_button_ = Place(new QRadioButton(QStringLiteral("Casio palette"), palette_group_), "RadioButton2",
                       8, 32, 109, 17);
  SetHint(casio_palette_button_, "Use this palette if it is a direct Fa-12X screenshot.");
  WidenToCaption(windows_palette_button_, QStyle::SE_RadioButtonContents, QStyle::SE_RadioButtonFocusRect);
  WidenToCaption(casio_palette_button_, QStyle::SE_RadioButtonContents, QStyle::SE_RadioButtonFocusRect);
  windows_palette_button_->setChecked(true);
  connect(windows_palette_button_, &QRadioButton::toggled, this, &MainWindow::OnPaletteChoiceChanged);
  OnPaletteChoiceChanged();
  black_to_blue_box_ = MakeCheckBox(palette_group_, "CheckBox3", QStringLiteral("Convert black to blue"), 8, 52,
                           121, 17, false);
  SetHint(black_to_blue_box_,
          "Check this option if your picture contians black\r\n"
          "what's intended to be blue on the calculator.");

  unloom_group_ = MakeGroupBox(page, "UnloomGroupBox", QStringLiteral("Unloom"), 276, 4, 128, 105,
                                group_style_);
  display_progress_box_ =
      MakeCheckBox(unloom_group_, "UnloomDisplayProgressCheckBox",
                   QStringLiteral("Display Progress"), 8, 16, 97, 17, true);
  SetHint(display_progress_box_,
          "Display the pictures when converting.\r\nThis only works for backups.");
  cat_association_label_ = MakeLabel(unloom_group_, "UnloomAssociateCatLabel",
                                      QStringLiteral(".Cat File Association"), 12, 37);
  convert_to_bmp_box_ =
      MakeCheckBox(unloom_group_, "UnloomAssociateCatCheckBox", QStringLiteral("Convert to .Bmp"),
                   24, 52, 97, 17, true);
  SetHint(convert_to_bmp_box_,
          "Add and item 'Convert to .Bmp' to\r\nthe context menu's of cat-files");
  delete_temp_backup_box_ =
      MakeCheckBox(unloom_group_, "DelTempBackupFileCheckBox", QString(), 8, 72, 13, 17, true);
  delete_temp_backup_label_ =
      Place(new QLabel(DisplayText("Delete Temporary\r\nBackup File."), unloom_group_),
            "DelTempBackupFileLabel", 26, 72, 84, 26);
  delete_temp_backup_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  delete_temp_backup_label_->resize(
      std::max(delete_temp_backup_label_->width(), delete_temp_backup_label_->sizeHint().width()),
      delete_temp_backup_label_->height());
  SetHint(delete_temp_backup_label_,
          "When converting A backup,\r\nPixloom makes A temporary file.\r\n"
          "You may be interested...");
}

void MainWindow::BuildAboutPage() {
  QWidget* page = about_tab_;

  about_panel_ = Place(new BevelPanel(page), "Panel1", 0, 8, 405, 93);
  logo_ = Place(new QLabel(about_panel_), "Image2", 16, 20, 128, 64);
  logo_->setPixmap(QPixmap(QStringLiteral(":/pixloom/logo.png")));
  logo_->resize(logo_->pixmap().size());

  version_label_ = new QLabel(QStringLiteral("Version 2.6 (August 10, 2000)"), about_panel_);
  version_label_->setObjectName(QStringLiteral("Label10"));
  version_label_->setFont(VersionFont());
  QPalette highlighted = version_label_->palette();
  highlighted.setColor(QPalette::WindowText, highlighted.color(QPalette::Highlight));
  version_label_->setPalette(highlighted);
  version_label_->move(4, 4);
  version_label_->adjustSize();

  credits_ = Place(new CreditsScroller(about_panel_), "SecretPanel1", 164, 2, 239, 67);

  mail_link_ = new QLabel(QStringLiteral("Mail To ") + Utf8(FeedbackAddress()), page);
  mail_link_->setObjectName(QStringLiteral("Label8"));
  mail_link_->setFont(LinkFont());
  QPalette blue = mail_link_->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  mail_link_->setPalette(blue);
  mail_link_->setCursor(Qt::PointingHandCursor);
  mail_link_->installEventFilter(this);
  mail_link_->move(3, 100);
  mail_link_->adjustSize();
}

void MainWindow::SetTabOrders() {
  QWidget::setTabOrder(bitmap_path_box_, picture_memory_box_);
  QWidget::setTabOrder(picture_memory_box_, output_picture_path_box_);
  QWidget::setTabOrder(output_picture_path_box_, convert_bitmap_button_);

  QWidget::setTabOrder(input_picture_path_box_, output_bitmap_path_box_);
  QWidget::setTabOrder(output_bitmap_path_box_, convert_picture_button_);

  QWidget::setTabOrder(convert_to_1_6_box_, open_with_box_);
  QWidget::setTabOrder(open_with_box_, creator_box_);
  QWidget::setTabOrder(creator_box_, windows_palette_button_);
  QWidget::setTabOrder(windows_palette_button_, casio_palette_button_);
  QWidget::setTabOrder(casio_palette_button_, black_to_blue_box_);
  QWidget::setTabOrder(black_to_blue_box_, display_progress_box_);
  QWidget::setTabOrder(display_progress_box_, convert_to_bmp_box_);
  QWidget::setTabOrder(convert_to_bmp_box_, delete_temp_backup_box_);
}

// ---------------------------------------------------------------------------
// Creation and close

void MainWindow::StartUp() {
  LoadSettings();
  RegisterDropTarget();
  if (ProcessCommandLine()) SetHintHidePause(kHintHidePause);
}

void MainWindow::LoadSettings() {
  if (!store_) store_ = OpenSystemRegistry();
  registry_ = std::make_unique<RegistryAccess>(*store_);
  pixloom::LoadSettings(*registry_, *this);
}

void MainWindow::RegisterDropTarget() {
  // Boxes that would take a dropped text for themselves let it through to
  // the window.
  for (QWidget* widget : findChildren<QWidget*>()) widget->setAcceptDrops(false);
  setAcceptDrops(true);
}

bool MainWindow::ProcessCommandLine() {
  if (current_dir_.empty()) current_dir_ = QDir::currentPath().toStdString();
  return pixloom::ProcessCommandLine(args_, current_dir_, *this);
}

void MainWindow::SetHintHidePause(int milliseconds) {
  for (QWidget* widget : findChildren<QWidget*>())
    if (!widget->toolTip().isEmpty()) widget->setToolTipDuration(milliseconds);
}

bool MainWindow::SaveSettings() { return pixloom::SaveSettings(*registry_, *this); }

void MainWindow::UpdateShellAssociations() {
  // The commands run this very program file, wherever it now lies.
  pixloom::UpdateShellAssociations(*registry_, CurrentOptions(), ProgramFilePath(), *this);
}

void MainWindow::UnregisterDropTarget() { setAcceptDrops(false); }

void MainWindow::showEvent(QShowEvent* event) {
  if (!centred_) {
    centred_ = true;
    if (const QScreen* shown_on = screen()) {
      // The whole window, frame included as far as it is known yet.
      const QRect area = shown_on->availableGeometry();
      const QSize outer = frameGeometry().size();
      move(area.center() - QPoint(outer.width() / 2, outer.height() / 2) + QPoint(1, 1));
    }
  }
  QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (SaveSettings()) UpdateShellAssociations();
  UnregisterDropTarget();
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) { AnswerDrag(event); }

void MainWindow::dragMoveEvent(QDragMoveEvent* event) { AnswerDrag(event); }

// The file list is read only now, at the drop.
void MainWindow::dropEvent(QDropEvent* event) {
  const std::vector<std::string> names = AnswerDrag(event);
  if (!names.empty()) OpenDroppedFile(names);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The link is clicked when the left button goes up over it.
  if (watched == mail_link_ && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && mail_link_->rect().contains(mouse->position().toPoint())) {
      OnMailLinkClicked();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The user's actions

std::optional<std::string> MainWindow::Browse(QFileDialog& dialog) {
  // Without a LastDir the dialog opens where the system puts it.
  if (!last_dir_.empty()) dialog.setDirectory(Utf8(last_dir_));
  const std::optional<QString> chosen = dialogs_->ChooseFile(dialog);
  if (!chosen) return std::nullopt;
  std::string path = chosen->toStdString();
  last_dir_ = std::string(DirectoryPart(path));
  return path;
}

void MainWindow::OnBrowseBitmapClicked() {
  if (running_) return;
  if (const std::optional<std::string> path = Browse(BitmapDialog())) LoadBitmap(*path);
}

void MainWindow::OnBrowsePictureFileClicked() {
  if (running_) return;
  // Nothing is read from the file yet, and the picture view stays as it is.
  if (const std::optional<std::string> path = Browse(CatFileDialog())) SetInputPicturePath(*path);
}

void MainWindow::SetInputPicturePath(const std::string& path) {
  picture_page_.input_picture_path = path;
  input_picture_path_box_->setText(ShownPath(path));
  picture_page_.output_bitmap_path = BitmapPathFor(path);
  output_bitmap_path_box_->setText(ShownPath(picture_page_.output_bitmap_path));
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
  const QSignalBlocker no_page_change(pages_);
  pages_->setCurrentWidget(page);
}

void MainWindow::OnPageChanged(int index) {
  if (pages_->widget(index) == about_tab_)
    credits_->SwitchOn();
  else
    credits_->SwitchOff();
}

void MainWindow::OnMailLinkClicked() {
  MailOutcome outcome;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The pointer comes back however the hand-over ends.
    const std::unique_ptr<void, void (*)(void*)> restore_cursor(
        this, [](void*) { QApplication::restoreOverrideCursor(); });
    outcome = mail_->Compose(FeedbackMailUrl(FeedbackAddress()));
  }
  if (outcome.result == MailResult::kFailed)
    ShowMessage(MessageKind::kError, MailErrorText(outcome));
}

void MainWindow::OnConvertBitmapClicked() {
  if (running_) return;
  running_ = true;
  bitmap_page_.picture_memory = picture_memory_box_->value();
  RunContext run{*this, files_, *this, *this};
  pixloom::ConvertBitmap(bitmap_page_, CurrentBitmapOptions(), run);
  running_ = false;
}

void MainWindow::OnConvertPictureFileClicked() {
  if (running_) return;
  // Nothing chosen yet while the window shows: the button does nothing. From
  // the command line the window is not shown yet, and the run goes ahead.
  if (isVisible() && input_picture_path_box_->text().isEmpty()) return;
  running_ = true;
  RunContext run{*this, files_, *this, *this};
  pixloom::ConvertPictureFile(picture_page_, CurrentPictureOptions(), run);
  ShowPictureSurface();
  running_ = false;
}

void MainWindow::OnOutputPicturePathEdited(const QString& text) {
  bitmap_page_.output_picture_path = text.toStdString();
}

void MainWindow::OnOutputBitmapPathEdited(const QString& text) {
  picture_page_.output_bitmap_path = text.toStdString();
}

// Of the two palette buttons only the selected one is a tab stop; the arrow
// keys move between them.
void MainWindow::OnPaletteChoiceChanged() {
  windows_palette_button_->setFocusPolicy(windows_palette_button_->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  casio_palette_button_->setFocusPolicy(casio_palette_button_->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void MainWindow::UpdateEnabledStates() { convert_picture_button_->setEnabled(cat_button_enabled_); }

BitmapOptions MainWindow::CurrentBitmapOptions() {
  BitmapOptions options = CurrentOptions().Bitmap();
  // Picture files are text in the system's own 8-bit encoding.
  options.creator = creator_box_->text().toLocal8Bit().toStdString();
  return options;
}

PictureOptions MainWindow::CurrentPictureOptions() { return CurrentOptions().Picture(); }

QFileDialog& MainWindow::BitmapDialog() {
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
    picture_file_dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    picture_file_dialog_->setSizeGripEnabled(true);
  }
  return *picture_file_dialog_;
}

void MainWindow::ShowPictureSurface() {
  if (picture_page_.surface) picture_view_->SetImage(ImageOf(*picture_page_.surface));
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

void MainWindow::SetProgress(int percent) { progress_bar_->setValue(percent); }

void MainWindow::ShowElapsed(std::string_view seconds) {
  elapsed_label_->setText(Utf8(seconds));
  elapsed_label_->adjustSize();
}

void MainWindow::ShowInputBitmapPath(std::string_view path) { bitmap_path_box_->setText(ShownPath(path)); }

void MainWindow::ShowOutputPicturePath(std::string_view path) { output_picture_path_box_->setText(ShownPath(path)); }

void MainWindow::ShowPictureMemory(int number) { picture_memory_box_->setValue(number); }

bool MainWindow::ShowBitmapPreview(const std::string& path) {
  QImage image;
  if (!image.load(QString::fromStdString(path))) return false;
  bitmap_preview_->SetImage(image);
  return true;
}

void MainWindow::ClearBitmapPreview() { bitmap_preview_->Clear(); }

std::optional<std::string> MainWindow::RequestBitmapFile() {
  const std::optional<QString> chosen = dialogs_->ChooseFile(BitmapDialog());
  if (!chosen) return std::nullopt;
  return chosen->toStdString();
}

void MainWindow::SetCatButtonEnabled(bool enabled) {
  cat_button_enabled_ = enabled;
  UpdateEnabledStates();
}

void MainWindow::RepaintPictureView(const RgbSurface& surface) {
  picture_view_->SetImage(ImageOf(surface));
  picture_view_->repaint();
}

LocalDateTime MainWindow::Now() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  return LocalDateTime{date.year(),   date.month(),  date.day(), time.hour(),
                       time.minute(), time.second(), time.msec()};
}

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
// The stored options and the command line

Options MainWindow::CurrentOptions() {
  Options options;
  options.convert_to_1_6 = convert_to_1_6_box_->isChecked();
  options.convert_to_x = open_with_box_->isChecked();
  options.creator_info = creator_box_->text().toStdString();
  options.windows_colours = windows_palette_button_->isChecked();
  options.black_to_blue = black_to_blue_box_->isChecked();
  options.last_dir = last_dir_;
  options.unloom_display_progress = display_progress_box_->isChecked();
  options.convert_to_bmp = convert_to_bmp_box_->isChecked();
  options.delete_temp_backup = delete_temp_backup_box_->isChecked();
  return options;
}

void MainWindow::ApplyOptions(const Options& options) {
  convert_to_1_6_box_->setChecked(options.convert_to_1_6);
  open_with_box_->setChecked(options.convert_to_x);
  creator_box_->setText(Utf8(options.creator_info));
  // Exactly one of the two is selected: the palette buttons are exclusive,
  // so the one to select is checked and the other follows.
  (options.windows_colours ? windows_palette_button_ : casio_palette_button_)->setChecked(true);
  black_to_blue_box_->setChecked(options.black_to_blue);
  last_dir_ = options.last_dir;
  display_progress_box_->setChecked(options.unloom_display_progress);
  convert_to_bmp_box_->setChecked(options.convert_to_bmp);
  delete_temp_backup_box_->setChecked(options.delete_temp_backup);
}

void MainWindow::ShowRegistryError() { ShowMessage(MessageKind::kInformation, kCantAccessRegistry); }

void MainWindow::ShowMessage(std::string_view text) { ShowMessage(MessageKind::kPlain, text); }

bool MainWindow::FileExists(const std::string& path) { return files_.IsFile(path); }

bool MainWindow::LoadBitmap(const std::string& path) {
  bitmap_page_.input_bitmap_path = path;
  RunContext run{*this, files_, *this, *this};
  return pixloom::LoadBitmap(bitmap_page_, run).done();
}

void MainWindow::SetPictureMemory(std::int32_t number) { picture_memory_box_->setValue(number); }

void MainWindow::ConvertBitmap() { OnConvertBitmapClicked(); }

void MainWindow::SetDisplayProgress(bool on) { display_progress_box_->setChecked(on); }

void MainWindow::ConvertPictureFile(const std::string& input, const std::string& output) {
  picture_page_.input_picture_path = input;
  picture_page_.output_bitmap_path = output;
  OnConvertPictureFileClicked();
}

void MainWindow::ShowWindow() {
  show();
  setEnabled(true);
}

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
