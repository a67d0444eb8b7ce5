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
  std::unique_ptr<RegistryStore> store;  // null: the store file of this user
  std::function<void()> request_end;     // null: stop the event loop at its first turn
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

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void Button3Click();              // "Convert .Bmp to .Cat": ConvertBitmap
  void UnloomConvertButtonClick();  // "Convert .Cat to .Bmp": ConvertPictureFile
  void Edit3Change(const QString& text);
  void UnloomBmpFileOutputEditChange(const QString& text);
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

  // The one place that sets which controls are enabled.
  void UpdateEnabledStates();

  // The runs' views of the options, from the setup page as it stands.
  BitmapOptions CurrentBitmapOptions();
  PictureOptions CurrentPictureOptions();
  QFileDialog& BitmapDialog();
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
  void ShowRegistryError() override;

  // CommandLineHost
  void ShowMessage(std::string_view text) override;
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
  bool cat_button_enabled_ = true;
  bool running_ = false;
  bool centred_ = false;

  friend class MainWindowTest;
};

}  // namespace pixloom
