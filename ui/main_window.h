// The main window: four pages (bitmap, picture, setup, about), every control
// of the form, and all of the program's state. It hosts the conversion runs:
// they reach the user through the toolkit services it implements.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bitmap_run.h"
#include "core/files.h"
#include "core/picture_run.h"
#include "core/services.h"
#include "desktop/command_line.h"
#include "desktop/feedback_mail.h"
#include "desktop/registry.h"
#include "desktop/settings.h"
#include "ui/dialogs.h"

class QCheckBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStyle;
class QTabWidget;
class QToolButton;

namespace pixloom {

class BevelPanel;
class CreditsScroller;
class InstantProgressBar;
class PictureView;
class StepSpinBox;

// The program's icon in 16, 32 and 48 pixels.
QIcon ApplicationIcon();

// What the window starts with. The program entry fills it from the process;
// tests give their own.
struct WindowStartup {
  std::vector<std::string> args;         // the program's arguments, without its own path
  std::string current_dir;               // what relative arguments count from; empty: the process's
  std::unique_ptr<Dialogs> dialogs;      // null: the real modal boxes
  std::unique_ptr<RegistryStore> store;  // null: the system's registry (a store file here)
  std::function<void()> request_end;     // null: stop the event loop at its first turn
  std::unique_ptr<MailSystem> mail;      // null: the desktop's mail program
};

class TForm1 : public QWidget,
               private ToolkitServices,
               private OptionHolders,
               private CommandLineHost {
  Q_OBJECT

 public:
  explicit TForm1(WindowStartup startup = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // Replaces the message boxes, questions and open-file dialogs.
  void SetDialogs(std::unique_ptr<Dialogs> dialogs);
  // Replaces the mail system behind the about page's link.
  void SetMailSystem(std::unique_ptr<MailSystem> mail);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The window, with everything on it, is one target for dropped files.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void OpenBitmap();                    // the bitmap page's browse button
  void Button3Click();                  // "Convert .Bmp to .Cat": ConvertBitmap
  void UnloomOpenCatFileButtonClick();  // the picture page's browse button
  void UnloomConvertButtonClick();      // "Convert .Cat to .Bmp": ConvertPictureFile
  void Edit3Change(const QString& text);
  void UnloomBmpFileOutputEditChange(const QString& text);
  void PageControl1Change(int index);  // the user's change of page
  void Label8Click();                  // the mail link
  void PaletteChoiceChanged();

 private:
  void BuildBitmapPage();
  void BuildPicturePage();
  void BuildSetupPage();
  void BuildAboutPage();
  void SetTabOrders();

  // Creation and close steps.
  void FormCreate();
  void LoadSettings();
  void RegisterDropTarget();
  bool ProcessCommandLine();  // true: the window stays open for the user
  void SetHintHidePause(int milliseconds);
  bool SaveSettings();  // true: every value was stored
  void UpdateShellAssociations();
  void UnregisterDropTarget();

  // Shows a browse dialog in LastDir; the chosen file, which moves LastDir to
  // its folder, or nullopt when the user cancelled.
  std::optional<std::string> Browse(QFileDialog& dialog);
  // A drop's first name decides: a bitmap is loaded, a ".cat" file becomes
  // the picture page's input, anything else is refused.
  void DropFileTarget1Drop(const std::vector<std::string>& names);
  // The program's own change of page, which is no user's page change.
  void ShowPage(QWidget* page);
  // Sets the picture page's input and its default output, and shows both.
  void SetInputPicturePath(const std::string& path);

  // The one place that sets which controls are enabled.
  void UpdateEnabledStates();

  // The runs' views of the options, from the setup page as it stands.
  BitmapOptions CurrentBitmapOptions();
  PictureOptions CurrentPictureOptions();
  QFileDialog& BitmapDialog();
  QFileDialog& CatFileDialog();
  void ShowPictureSurface();

  // ToolkitServices
  void ShowMessage(MessageKind kind, std::string_view text) override;
  ConfirmAnswer Confirm(ConfirmButtons buttons, std::string_view text) override;
  void Beep() override;
  void SetProgress(int percent) override;
  void ShowElapsed(std::string_view seconds) override;
  void ShowInputBitmapPath(std::string_view path) override;
  void ShowOutputPicturePath(std::string_view path) override;
  void ShowPictureMemory(int number) override;
  bool ShowBitmapPreview(const std::string& path) override;
  void ClearBitmapPreview() override;
  std::optional<std::string> RequestBitmapFile() override;
  void SetCatButtonEnabled(bool enabled) override;
  bool HasPictureView() override { return true; }
  void RepaintPictureView(const RgbSurface& surface) override;
  LocalDateTime Now() override;
  std::string FormatShortDate(const LocalDateTime& t) override;
  std::string FormatLongTime(const LocalDateTime& t) override;
  char DecimalSeparator() override;

  // OptionHolders: the setup page's controls and LastDir.
  Options CurrentOptions() override;
  void ApplyOptions(const Options& options) override;
  void ShowRegistryError();

  void ShowMessage(std::string_view text);  // a plain box
  // CommandLineHost
  bool FileExists(const std::string& path) override;
  bool LoadBitmap(const std::string& path) override;
  void SetPictureMemory(std::int32_t number) override;
  void ConvertBitmap() override;
  void SetDisplayProgress(bool on) override;
  void ConvertPictureFile(const std::string& input, const std::string& output) override;
  void ShowWindow() override;
  void RequestEnd() override;

  // The form's controls, named as on the form.
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  // bitmap page
  QWidget* TabSheet3 = nullptr;  // picture page
  QWidget* TabSheet5 = nullptr;  // setup page
  QWidget* TabSheet2 = nullptr;  // about page

  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label4 = nullptr;
  PictureView* Image1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QFrame* BitmapPageSeparator = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLabel* Label3 = nullptr;
  StepSpinBox* RzSpinEdit1 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QPushButton* Button3 = nullptr;
  InstantProgressBar* RzProgressBar1 = nullptr;

  QLabel* UnloomInputCatLabel = nullptr;
  QLineEdit* UnloomCatFileInputEdit = nullptr;
  QToolButton* UnloomOpenCatFileButton = nullptr;
  QLabel* UnloomOutputBmpLabel = nullptr;
  QLineEdit* UnloomBmpFileOutputEdit = nullptr;
  QPushButton* UnloomConvertButton = nullptr;
  QFrame* PicturePageSeparator = nullptr;
  QLabel* UnloomPictureLabel = nullptr;
  QFrame* DisplayCatImageFrame = nullptr;
  PictureView* DisplayCatImage = nullptr;

  QGroupBox* GroupBox2 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QLabel* Label9 = nullptr;
  QLineEdit* CreatorInfo = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QGroupBox* UnloomGroupBox = nullptr;
  QCheckBox* UnloomDisplayProgressCheckBox = nullptr;
  QLabel* UnloomAssociateCatLabel = nullptr;
  QCheckBox* UnloomAssociateCatCheckBox = nullptr;
  QCheckBox* DelTempBackupFileCheckBox = nullptr;
  QLabel* DelTempBackupFileLabel = nullptr;

  BevelPanel* Panel1 = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* Label10 = nullptr;
  CreditsScroller* SecretPanel1 = nullptr;
  QLabel* Label8 = nullptr;

  // Made on first use, then kept as the user leaves it.
  QFileDialog* OpenPictureDialog1 = nullptr;
  QFileDialog* UnloomOpenCatFileDialog = nullptr;

  // The program's state. Memo1, the picture text being built, is the bitmap
  // page's picture_text; the picture page's run reads its input in a small
  // buffer of its own rather than keeping the file's lines.
  BitmapPageState bitmap_page_;
  PicturePageState picture_page_;
  std::string last_dir_;  // LastDir
  std::unique_ptr<Dialogs> dialogs_;
  FileSystem& files_;
  std::vector<std::string> args_;
  std::string current_dir_;
  std::unique_ptr<RegistryStore> store_;
  std::unique_ptr<RegistryAccess> registry_;  // made by LoadSettings
  std::function<void()> request_end_;
  std::unique_ptr<MailSystem> mail_;
  bool cat_button_enabled_ = true;
  bool running_ = false;
  bool centred_ = false;
  QStyle* group_style_ = nullptr;  // the group boxes' classic style, owned by the window

  friend class MainWindowTest;
};

}  // namespace pixloom
