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
constexpr char kNotCatOrBmp[] = "This is not a .Cat or .Bmp File.";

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

TForm1::TForm1(WindowStartup startup, QWidget* parent)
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

  PageControl1 = Place(new QTabWidget(this), "PageControl1", 0, 0, 413, 141);
  PageControl1->setUsesScrollButtons(false);
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
  TabSheet5 = new QWidget;
  TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  PageControl1->addTab(TabSheet1, QStringLiteral("Pixloom"));
  PageControl1->addTab(TabSheet3, QStringLiteral("Unloom"));
  PageControl1->addTab(TabSheet5, QStringLiteral("Setup"));
  PageControl1->addTab(TabSheet2, QStringLiteral("About"));
  // The pages paint in the window's colour, the button face, as the bevels
  // and etched lines on them expect.
  for (QWidget* page : {TabSheet1, TabSheet3, TabSheet5, TabSheet2})
    page->setAutoFillBackground(true);
  group_style_ = QStyleFactory::create(QStringLiteral("Windows"));
  if (group_style_) group_style_->setParent(this);

  BuildBitmapPage();
  BuildPicturePage();
  BuildSetupPage();
  BuildAboutPage();
  SetTabOrders();
  PageControl1->setCurrentWidget(TabSheet1);
  connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::PageControl1Change);
  UpdateEnabledStates();

  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::SetDialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }

void TForm1::SetMailSystem(std::unique_ptr<MailSystem> mail) { mail_ = std::move(mail); }

void TForm1::BuildBitmapPage() {
  QWidget* page = TabSheet1;

  GroupBox1 =
      MakeGroupBox(page, "GroupBox1", QStringLiteral("Bitmap"), 55, 0, 141, 85, group_style_);
  // "None" lies under the preview: it shows only while the preview is empty.
  Label4 = MakeLabel(GroupBox1, "Label4", QStringLiteral("None"), 54, 38);
  Image1 = Place(new PictureView(GroupBox1), "Image1", 5, 13, 128, 64);
  Image1->raise();

  Label2 = MakeLabel(page, "Label2", QStringLiteral("Bitmap"), 2, 76);
  Edit2 = Place(new QLineEdit(page), "Edit2", 0, 92, 169, 21);
  Edit2->setReadOnly(true);
  SpeedButton1 = MakeFolderButton(page, "SpeedButton1", 172, 91);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::OpenBitmap);

  BitmapPageSeparator = MakeSeparator(page, "BitmapPageSeparator");

  Label1 = MakeLabel(page, "Label1", QStringLiteral("OutputFile"), 213, 12);
  Edit3 = Place(new QLineEdit(page), "Edit3", 212, 28, 193, 21);
  connect(Edit3, &QLineEdit::textChanged, this, &TForm1::Edit3Change);

  Label3 = MakeLabel(page, "Label3", QStringLiteral("Picture Nr."), 301, 8);
  RzSpinEdit1 = Place(new StepSpinBox(page), "RzSpinEdit1", 359, 4, 47, 21);
  RzSpinEdit1->setRange(1, 6);
  RzSpinEdit1->setValue(1);
  SetHint(RzSpinEdit1,
          "The calculator has 6 places for picture storage.\r\n"
          "Select here wich place you want to use.");

  Label5 = MakeLabel(page, "Label5", QStringLiteral("Executed in"), 212, 52);
  SetHint(Label5, "Time it took to convert the previous picture.");
  Label6 = MakeLabel(page, "Label6", QStringLiteral("?"), 272, 52);
  Label7 = MakeLabel(page, "Label7", QStringLiteral("Seconds"), 360, 52);

  Button3 = Place(new QPushButton(QStringLiteral("Convert .Bmp to .Cat"), page), "Button3", 212, 68,
                  193, 21);
  // Enter presses it while it has the focus, as Space does.
  Button3->setAutoDefault(true);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

  RzProgressBar1 = Place(new InstantProgressBar(page), "RzProgressBar1", 212, 92, 193, 21);
}

void TForm1::BuildPicturePage() {
  QWidget* page = TabSheet3;

  UnloomInputCatLabel =
      MakeLabel(page, "UnloomInputCatLabel", QStringLiteral("Cat File (input)"), 0, 0);
  UnloomCatFileInputEdit = Place(new QLineEdit(page), "UnloomCatFileInputEdit", 0, 16, 173, 21);
  UnloomCatFileInputEdit->setReadOnly(true);
  UnloomOpenCatFileButton = MakeFolderButton(page, "UnloomOpenCatFileButton", 176, 16);
  connect(UnloomOpenCatFileButton, &QToolButton::clicked, this,
          &TForm1::UnloomOpenCatFileButtonClick);

  UnloomOutputBmpLabel =
      MakeLabel(page, "UnloomOutputBmpLabel", QStringLiteral("Bmp File (output)"), 0, 44);
  UnloomBmpFileOutputEdit = Place(new QLineEdit(page), "UnloomBmpFileOutputEdit", 0, 60, 197, 21);
  connect(UnloomBmpFileOutputEdit, &QLineEdit::textChanged, this,
          &TForm1::UnloomBmpFileOutputEditChange);

  UnloomConvertButton = Place(new QPushButton(QStringLiteral("Convert .Cat to .Bmp"), page),
                              "UnloomConvertButton", 0, 88, 197, 21);
  UnloomConvertButton->setAutoDefault(true);
  connect(UnloomConvertButton, &QPushButton::clicked, this, &TForm1::UnloomConvertButtonClick);

  PicturePageSeparator = MakeSeparator(page, "PicturePageSeparator");

  UnloomPictureLabel = MakeLabel(page, "UnloomPictureLabel", QStringLiteral("Picture:"), 212, 4);
  DisplayCatImageFrame = Place(new QFrame(page), "DisplayCatImageFrame", 239, 23, 132, 68);
  DisplayCatImageFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  DisplayCatImage = Place(new PictureView(page), "DisplayCatImage", 241, 25, 128, 64);
}

void TForm1::BuildSetupPage() {
  QWidget* page = TabSheet5;

  GroupBox2 = MakeGroupBox(page, "GroupBox2", QStringLiteral("Bitmap Association"), 0, 4, 130, 57,
                           group_style_);
  SetHint(GroupBox2, "Items in the context menu's");
  CheckBox1 =
      MakeCheckBox(GroupBox2, "CheckBox1", QStringLiteral("Convert to 1-6"), 8, 20, 97, 17, true);
  SetHint(CheckBox1,
          "If you check this box six items in the contextmenu of a .bmp file\r\n"
          "will be added that convert the .bmp imiditialy to a cat.");
  CheckBox2 = MakeCheckBox(GroupBox2, "CheckBox2", QStringLiteral("Open with Pixloom"), 8, 36, 113,
                           17, false);
  SetHint(CheckBox2,
          "If you check this box a item in the contextmenu of a .bmp file\r\n"
          "will be added that opens Pixloom and loads your .bmp file.");

  Label9 = MakeLabel(page, "Label9", QStringLiteral("Creater Information:"), 4, 72);
  // As wide as to end where the palette group above it ends.
  CreatorInfo = Place(new QLineEdit(page), "CreatorInfo", 4, 88, 268, 21);
  // Any text the store holds, not the box's usual 32,767 characters: the next
  // close stores it back as it was read.
  CreatorInfo->setMaxLength(std::numeric_limits<int>::max());
  CreatorInfo->setText(Utf8(DefaultCreator()));
  SetHint(CreatorInfo, "Extra info to include in the .Cat file.");

  // The two groups on the right are a few pixels wider than the form had
  // them: in our sans, "Convert black to blue" and "Convert to .Bmp" need
  // that room for their focus frames inside the group's frame.
  GroupBox3 = MakeGroupBox(page, "GroupBox3", QStringLiteral("Input Palette"), 136, 4, 136, 77,
                           group_style_);
  RadioButton1 = Place(new QRadioButton(QStringLiteral("Windows palette"), GroupBox3),
                       "RadioButton1", 8, 16, 109, 17);
  SetHint(RadioButton1, "Use this palette to convert normal\r\nWindows coloured bitmaps.");
  RadioButton2 = Place(new QRadioButton(QStringLiteral("Casio palette"), GroupBox3), "RadioButton2",
                       8, 32, 109, 17);
  SetHint(RadioButton2, "Use this palette if it is a direct Fa-12X screenshot.");
  WidenToCaption(RadioButton1, QStyle::SE_RadioButtonContents, QStyle::SE_RadioButtonFocusRect);
  WidenToCaption(RadioButton2, QStyle::SE_RadioButtonContents, QStyle::SE_RadioButtonFocusRect);
  RadioButton1->setChecked(true);
  connect(RadioButton1, &QRadioButton::toggled, this, &TForm1::PaletteChoiceChanged);
  PaletteChoiceChanged();
  CheckBox3 = MakeCheckBox(GroupBox3, "CheckBox3", QStringLiteral("Convert black to blue"), 8, 52,
                           121, 17, false);
  SetHint(CheckBox3,
          "Check this option if your picture contians black\r\n"
          "what's intended to be blue on the calculator.");

  UnloomGroupBox = MakeGroupBox(page, "UnloomGroupBox", QStringLiteral("Unloom"), 276, 4, 128, 105,
                                group_style_);
  UnloomDisplayProgressCheckBox =
      MakeCheckBox(UnloomGroupBox, "UnloomDisplayProgressCheckBox",
                   QStringLiteral("Display Progress"), 8, 16, 97, 17, true);
  SetHint(UnloomDisplayProgressCheckBox,
          "Display the pictures when converting.\r\nThis only works for backups.");
  UnloomAssociateCatLabel = MakeLabel(UnloomGroupBox, "UnloomAssociateCatLabel",
                                      QStringLiteral(".Cat File Association"), 12, 37);
  UnloomAssociateCatCheckBox =
      MakeCheckBox(UnloomGroupBox, "UnloomAssociateCatCheckBox", QStringLiteral("Convert to .Bmp"),
                   24, 52, 97, 17, true);
  SetHint(UnloomAssociateCatCheckBox,
          "Add and item 'Convert to .Bmp' to\r\nthe context menu's of cat-files");
  DelTempBackupFileCheckBox =
      MakeCheckBox(UnloomGroupBox, "DelTempBackupFileCheckBox", QString(), 8, 72, 13, 17, true);
  DelTempBackupFileLabel =
      Place(new QLabel(DisplayText("Delete Temporary\r\nBackup File."), UnloomGroupBox),
            "DelTempBackupFileLabel", 26, 72, 84, 26);
  DelTempBackupFileLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  DelTempBackupFileLabel->resize(
      std::max(DelTempBackupFileLabel->width(), DelTempBackupFileLabel->sizeHint().width()),
      DelTempBackupFileLabel->height());
  SetHint(DelTempBackupFileLabel,
          "When converting A backup,\r\nPixloom makes A temporary file.\r\n"
          "You may be interested...");
}

void TForm1::BuildAboutPage() {
  QWidget* page = TabSheet2;

  Panel1 = Place(new BevelPanel(page), "Panel1", 0, 8, 405, 93);
  Image2 = Place(new QLabel(Panel1), "Image2", 16, 20, 128, 64);
  Image2->setPixmap(QPixmap(QStringLiteral(":/pixloom/logo.png")));
  Image2->resize(Image2->pixmap().size());

  Label10 = new QLabel(QStringLiteral("Version 2.6 (August 10, 2000)"), Panel1);
  Label10->setObjectName(QStringLiteral("Label10"));
  Label10->setFont(VersionFont());
  QPalette highlighted = Label10->palette();
  highlighted.setColor(QPalette::WindowText, highlighted.color(QPalette::Highlight));
  Label10->setPalette(highlighted);
  Label10->move(4, 4);
  Label10->adjustSize();

  SecretPanel1 = Place(new CreditsScroller(Panel1), "SecretPanel1", 164, 2, 239, 67);

  Label8 = new QLabel(QStringLiteral("Mail To ") + Utf8(FeedbackAddress()), page);
  Label8->setObjectName(QStringLiteral("Label8"));
  Label8->setFont(LinkFont());
  QPalette blue = Label8->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  Label8->setPalette(blue);
  Label8->setCursor(Qt::PointingHandCursor);
  Label8->installEventFilter(this);
  Label8->move(3, 100);
  Label8->adjustSize();
}

void TForm1::SetTabOrders() {
  QWidget::setTabOrder(Edit2, RzSpinEdit1);
  QWidget::setTabOrder(RzSpinEdit1, Edit3);
  QWidget::setTabOrder(Edit3, Button3);

  QWidget::setTabOrder(UnloomCatFileInputEdit, UnloomBmpFileOutputEdit);
  QWidget::setTabOrder(UnloomBmpFileOutputEdit, UnloomConvertButton);

  QWidget::setTabOrder(CheckBox1, CheckBox2);
  QWidget::setTabOrder(CheckBox2, CreatorInfo);
  QWidget::setTabOrder(CreatorInfo, RadioButton1);
  QWidget::setTabOrder(RadioButton1, RadioButton2);
  QWidget::setTabOrder(RadioButton2, CheckBox3);
  QWidget::setTabOrder(CheckBox3, UnloomDisplayProgressCheckBox);
  QWidget::setTabOrder(UnloomDisplayProgressCheckBox, UnloomAssociateCatCheckBox);
  QWidget::setTabOrder(UnloomAssociateCatCheckBox, DelTempBackupFileCheckBox);
}

// ---------------------------------------------------------------------------
// Creation and close

void TForm1::FormCreate() {
  LoadSettings();
  RegisterDropTarget();
  if (ProcessCommandLine()) SetHintHidePause(kHintHidePause);
}

void TForm1::LoadSettings() {
  if (!store_) store_ = OpenSystemRegistry();
  registry_ = std::make_unique<RegistryAccess>(*store_);
  pixloom::LoadSettings(*registry_, *this);
}

void TForm1::RegisterDropTarget() {
  // Boxes that would take a dropped text for themselves let it through to
  // the window.
  for (QWidget* widget : findChildren<QWidget*>()) widget->setAcceptDrops(false);
  setAcceptDrops(true);
}

bool TForm1::ProcessCommandLine() {
  if (current_dir_.empty()) current_dir_ = QDir::currentPath().toStdString();
  const auto stays = pixloom::ProcessCommandLine(args_, current_dir_, *this);
  if (stays) return *stays;
  ShowMessage(stays.error());
  RequestEnd();
  return false;
}

void TForm1::SetHintHidePause(int milliseconds) {
  for (QWidget* widget : findChildren<QWidget*>())
    if (!widget->toolTip().isEmpty()) widget->setToolTipDuration(milliseconds);
}

bool TForm1::SaveSettings() {
  const RegistryResult saved = pixloom::SaveSettings(*registry_, *this);
  if (!saved) ShowRegistryError();
  return saved.ok();
}

void TForm1::UpdateShellAssociations() {
  // The commands run this very program file, wherever it now lies.
  if (!pixloom::UpdateShellAssociations(*registry_, CurrentOptions(), ProgramFilePath()))
    ShowRegistryError();
}

void TForm1::UnregisterDropTarget() { setAcceptDrops(false); }

void TForm1::showEvent(QShowEvent* event) {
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

void TForm1::closeEvent(QCloseEvent* event) {
  if (SaveSettings()) UpdateShellAssociations();
  UnregisterDropTarget();
  event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) { AnswerDrag(event); }

void TForm1::dragMoveEvent(QDragMoveEvent* event) { AnswerDrag(event); }

// The file list is read only now, at the drop.
void TForm1::dropEvent(QDropEvent* event) {
  const std::vector<std::string> names = AnswerDrag(event);
  if (!names.empty()) DropFileTarget1Drop(names);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The link is clicked when the left button goes up over it.
  if (watched == Label8 && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && Label8->rect().contains(mouse->position().toPoint())) {
      Label8Click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The user's actions

std::optional<std::string> TForm1::Browse(QFileDialog& dialog) {
  // Without a LastDir the dialog opens where the system puts it.
  if (!last_dir_.empty()) dialog.setDirectory(Utf8(last_dir_));
  const std::optional<QString> chosen = dialogs_->ChooseFile(dialog);
  if (!chosen) return std::nullopt;
  std::string path = chosen->toStdString();
  last_dir_ = std::string(DirectoryPart(path));
  return path;
}

void TForm1::OpenBitmap() {
  if (running_) return;
  if (const std::optional<std::string> path = Browse(BitmapDialog())) LoadBitmap(*path);
}

void TForm1::UnloomOpenCatFileButtonClick() {
  if (running_) return;
  // Nothing is read from the file yet, and the picture view stays as it is.
  if (const std::optional<std::string> path = Browse(CatFileDialog())) SetInputPicturePath(*path);
}

void TForm1::SetInputPicturePath(const std::string& path) {
  picture_page_.input_picture_path = path;
  UnloomCatFileInputEdit->setText(ShownPath(path));
  picture_page_.output_bitmap_path = BitmapPathFor(path);
  UnloomBmpFileOutputEdit->setText(ShownPath(picture_page_.output_bitmap_path));
}

void TForm1::DropFileTarget1Drop(const std::vector<std::string>& names) {
  if (running_ || names.empty()) return;
  const std::string& name = names.front();
  if (HasExtension(name, ".bmp")) {
    ShowPage(TabSheet1);
    LoadBitmap(name);
  } else if (HasExtension(name, ".cat")) {
    ShowPage(TabSheet3);
    SetInputPicturePath(name);
  } else {
    ShowMessage(MessageKind::kPlain, kNotCatOrBmp);
  }
}

void TForm1::ShowPage(QWidget* page) {
  const QSignalBlocker no_page_change(PageControl1);
  PageControl1->setCurrentWidget(page);
}

void TForm1::PageControl1Change(int index) {
  if (PageControl1->widget(index) == TabSheet2)
    SecretPanel1->SwitchOn();
  else
    SecretPanel1->SwitchOff();
}

void TForm1::Label8Click() {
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

void TForm1::Button3Click() {
  if (running_) return;
  running_ = true;
  bitmap_page_.picture_memory = RzSpinEdit1->value();
  RunContext run{*this, files_};
  pixloom::ConvertBitmap(bitmap_page_, CurrentBitmapOptions(), run);
  running_ = false;
}

void TForm1::UnloomConvertButtonClick() {
  if (running_) return;
  running_ = true;
  picture_page_.window_visible = isVisible();
  picture_page_.input_box_text = UnloomCatFileInputEdit->text().toStdString();
  RunContext run{*this, files_};
  pixloom::ConvertPictureFile(picture_page_, CurrentPictureOptions(), run);
  ShowPictureSurface();
  running_ = false;
}

void TForm1::Edit3Change(const QString& text) {
  bitmap_page_.output_picture_path = text.toStdString();
}

void TForm1::UnloomBmpFileOutputEditChange(const QString& text) {
  picture_page_.output_bitmap_path = text.toStdString();
}

// Of the two palette buttons only the selected one is a tab stop; the arrow
// keys move between them.
void TForm1::PaletteChoiceChanged() {
  RadioButton1->setFocusPolicy(RadioButton1->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  RadioButton2->setFocusPolicy(RadioButton2->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void TForm1::UpdateEnabledStates() { UnloomConvertButton->setEnabled(cat_button_enabled_); }

BitmapOptions TForm1::CurrentBitmapOptions() { return CurrentOptions().Bitmap(); }

PictureOptions TForm1::CurrentPictureOptions() { return CurrentOptions().Picture(); }

QFileDialog& TForm1::BitmapDialog() {
  if (!OpenPictureDialog1) {
    OpenPictureDialog1 = new BitmapOpenDialog(this);
    // Until a browse sets it: the root of the file system, as the root of
    // the system drive elsewhere.
    OpenPictureDialog1->setDirectory(QDir::rootPath());
  }
  return *OpenPictureDialog1;
}

QFileDialog& TForm1::CatFileDialog() {
  if (!UnloomOpenCatFileDialog) {
    UnloomOpenCatFileDialog = new QFileDialog(this);
    UnloomOpenCatFileDialog->setObjectName(QStringLiteral("UnloomOpenCatFileDialog"));
    UnloomOpenCatFileDialog->setWindowTitle(QStringLiteral("Open"));
    UnloomOpenCatFileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    UnloomOpenCatFileDialog->setFileMode(QFileDialog::ExistingFile);
    UnloomOpenCatFileDialog->setNameFilter(QStringLiteral(".Cat Files (*.cat)"));
    UnloomOpenCatFileDialog->setOption(QFileDialog::HideNameFilterDetails, true);
    UnloomOpenCatFileDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    UnloomOpenCatFileDialog->setSizeGripEnabled(true);
  }
  return *UnloomOpenCatFileDialog;
}

void TForm1::ShowPictureSurface() {
  if (picture_page_.surface) DisplayCatImage->SetImage(ImageOf(*picture_page_.surface));
}

// ---------------------------------------------------------------------------
// What the runs ask of the window

void TForm1::ShowMessage(MessageKind kind, std::string_view text) {
  dialogs_->ShowMessage(kind, Utf8(text));
}

ConfirmAnswer TForm1::Confirm(ConfirmButtons buttons, std::string_view text) {
  return dialogs_->Confirm(buttons, Utf8(text));
}

void TForm1::Beep() { QApplication::beep(); }

void TForm1::SetProgress(int percent) { RzProgressBar1->setValue(percent); }

void TForm1::ShowElapsed(std::string_view seconds) {
  Label6->setText(Utf8(seconds));
  Label6->adjustSize();
}

void TForm1::ShowInputBitmapPath(std::string_view path) { Edit2->setText(ShownPath(path)); }

void TForm1::ShowOutputPicturePath(std::string_view path) { Edit3->setText(ShownPath(path)); }

void TForm1::ShowPictureMemory(int number) { RzSpinEdit1->setValue(number); }

bool TForm1::ShowBitmapPreview(const std::string& path) {
  QImage image;
  if (!image.load(QString::fromStdString(path))) return false;
  Image1->SetImage(image);
  return true;
}

void TForm1::ClearBitmapPreview() { Image1->Clear(); }

std::optional<std::string> TForm1::RequestBitmapFile() {
  const std::optional<QString> chosen = dialogs_->ChooseFile(BitmapDialog());
  if (!chosen) return std::nullopt;
  return chosen->toStdString();
}

void TForm1::SetCatButtonEnabled(bool enabled) {
  cat_button_enabled_ = enabled;
  UpdateEnabledStates();
}

void TForm1::RepaintPictureView(const RgbSurface& surface) {
  DisplayCatImage->SetImage(ImageOf(surface));
  DisplayCatImage->repaint();
}

LocalDateTime TForm1::Now() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  return LocalDateTime{date.year(),   date.month(),  date.day(), time.hour(),
                       time.minute(), time.second(), time.msec()};
}

std::string TForm1::FormatShortDate(const LocalDateTime& t) {
  return QLocale::system()
      .toString(QDate(t.year, t.month, t.day), QLocale::ShortFormat)
      .toLocal8Bit()
      .toStdString();
}

std::string TForm1::FormatLongTime(const LocalDateTime& t) {
  const QLocale locale = QLocale::system();
  return locale.toString(QTime(t.hour, t.minute, t.second, t.millisecond), LongTimeFormat(locale))
      .toLocal8Bit()
      .toStdString();
}

char TForm1::DecimalSeparator() { return DecimalSeparatorOf(QLocale::system()); }

// ---------------------------------------------------------------------------
// The stored options and the command line

Options TForm1::CurrentOptions() {
  Options options;
  options.convert_to_1_6 = CheckBox1->isChecked();
  options.convert_to_x = CheckBox2->isChecked();
  options.creator_info = CreatorInfo->text().toStdString();
  options.windows_colours = RadioButton1->isChecked();
  options.black_to_blue = CheckBox3->isChecked();
  options.last_dir = last_dir_;
  options.unloom_display_progress = UnloomDisplayProgressCheckBox->isChecked();
  options.convert_to_bmp = UnloomAssociateCatCheckBox->isChecked();
  options.delete_temp_backup = DelTempBackupFileCheckBox->isChecked();
  return options;
}

void TForm1::ApplyOptions(const Options& options) {
  CheckBox1->setChecked(options.convert_to_1_6);
  CheckBox2->setChecked(options.convert_to_x);
  CreatorInfo->setText(Utf8(options.creator_info));
  // Exactly one of the two is selected: the palette buttons are exclusive,
  // so the one to select is checked and the other follows.
  (options.windows_colours ? RadioButton1 : RadioButton2)->setChecked(true);
  CheckBox3->setChecked(options.black_to_blue);
  last_dir_ = options.last_dir;
  UnloomDisplayProgressCheckBox->setChecked(options.unloom_display_progress);
  UnloomAssociateCatCheckBox->setChecked(options.convert_to_bmp);
  DelTempBackupFileCheckBox->setChecked(options.delete_temp_backup);
}

void TForm1::ShowRegistryError() { ShowMessage(MessageKind::kInformation, kCantAccessRegistry); }

void TForm1::ShowMessage(std::string_view text) { ShowMessage(MessageKind::kPlain, text); }

bool TForm1::FileExists(const std::string& path) { return files_.IsFile(path); }

bool TForm1::LoadBitmap(const std::string& path) {
  bitmap_page_.input_bitmap_path = path;
  RunContext run{*this, files_};
  return pixloom::LoadBitmap(bitmap_page_, run).done();
}

void TForm1::SetPictureMemory(std::int32_t number) { RzSpinEdit1->setValue(number); }

void TForm1::ConvertBitmap() { Button3Click(); }

void TForm1::SetDisplayProgress(bool on) { UnloomDisplayProgressCheckBox->setChecked(on); }

void TForm1::ConvertPictureFile(const std::string& input, const std::string& output) {
  picture_page_.input_picture_path = input;
  picture_page_.output_bitmap_path = output;
  UnloomConvertButtonClick();
}

void TForm1::ShowWindow() {
  show();
  setEnabled(true);
}

void TForm1::RequestEnd() {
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
