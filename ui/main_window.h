// The main window: the four pages (bitmap, picture, setup, about), each a
// widget owning its controls, and all of the program's state. It hosts the
// conversions: they reach the user through the prompts and clock it
// implements with dialogs and the locale, and it observes them on its pages.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/files/files.h"
#include "core/runs/bitmap_run.h"
#include "core/runs/conversion_observer.h"
#include "core/runs/host_prompts.h"
#include "core/runs/picture_run.h"
#include "core/system/local_time.h"
#include "os_integration/command_line.h"
#include "os_integration/feedback_mail.h"
#include "os_integration/file_manager_actions.h"
#include "os_integration/registry.h"
#include "os_integration/settings.h"
#include "ui/dialogs.h"

class QFileDialog;
class QStyle;
class QTabWidget;

namespace pixloom {

class AboutPage;
class BitmapPage;
class PicturePage;
class SetupPage;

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
  std::unique_ptr<ActionFiles> action_files;  // null: this user's own file-manager files
};

class MainWindow : public QWidget,
                   private HostPrompts,
                   private LocalClock,
                   private ConversionObserver,
                   private OptionHolders,
                   private CommandLineHost {
  Q_OBJECT

 public:
  explicit MainWindow(WindowStartup startup = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Replaces the message boxes, questions and open-file dialogs.
  void SetDialogs(std::unique_ptr<Dialogs> dialogs);
  // Replaces the mail system behind the about page's link.
  void SetMailSystem(std::unique_ptr<MailSystem> mail);

  // What the tests see and set of the window beyond its controls: the
  // bitmap page's and the picture page's conversions, LastDir, the browse dialogs, and the picture
  // page's input as a browse or a drop sets it.
  const BitmapConversion& BitmapState() const { return bitmap_conversion_; }
  const PictureConversion& PictureState() const { return picture_conversion_; }
  const std::string& LastDir() const { return last_dir_; }
  void SetLastDir(std::string dir) { last_dir_ = std::move(dir); }
  QFileDialog& BitmapDialog();
  QFileDialog& CatFileDialog();
  // Sets the picture page's input and its default output, and shows both.
  void SetInputPicturePath(const std::string& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The window, with everything on it, is one target for dropped files.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private slots:
  void OnBrowseBitmapClicked();        // the bitmap page's browse button
  void OnConvertBitmapClicked();       // "Convert .Bmp to .Cat": ConvertBitmap
  void OnBrowsePictureFileClicked();   // the picture page's browse button
  void OnConvertPictureFileClicked();  // "Convert .Cat to .Bmp": ConvertPictureFile
  void OnOutputPicturePathEdited(const QString& text);
  void OnOutputBitmapPathEdited(const QString& text);
  void OnPageChanged(int index);  // the user's change of page
  void OnMailLinkClicked();       // the mail link

 private:
  // Creation and close steps.
  void StartUp();
  void LoadSettings();
  void RegisterDropTarget();
  bool ProcessCommandLine();  // true: the window stays open for the user
  void SetHintHidePause(int milliseconds);
  // Stores the options; a failure has been shown in its box already.
  RegistryResult SaveSettings();
  void UpdateShellAssociations();
  void UnregisterDropTarget();

  // Shows a browse dialog in LastDir; the chosen file, which moves LastDir to
  // its folder, or nullopt when the user cancelled.
  std::optional<std::string> Browse(QFileDialog& dialog);
  // Does what the drop rule (DecideDrop) makes of the dropped names.
  void OpenDroppedFile(const std::vector<std::string>& names);
  // The program's own change of page, which is no user's page change.
  void ShowPage(QWidget* page);
  // The one place that sets which controls are enabled.
  void UpdateEnabledStates();

  // The runs' views of the options, from the setup page as it stands.
  BitmapOptions CurrentBitmapOptions();
  PictureOptions CurrentPictureOptions();
  void ShowPictureSurface();

  // HostPrompts
  void ShowMessage(MessageKind kind, std::string_view text) override;
  ConfirmAnswer Confirm(ConfirmButtons buttons, std::string_view text) override;
  void Beep() override;
  std::optional<std::string> RequestBitmapFile() override;

  // LocalClock
  LocalDateTime Now() override;
  std::string FormatShortDate(const LocalDateTime& t) override;
  std::string FormatLongTime(const LocalDateTime& t) override;
  char DecimalSeparator() override;

  // ConversionObserver: the bitmap page's controls
  void OnProgress(int percent) override;
  void OnElapsed(std::string_view seconds) override;
  void OnInputBitmap(std::string_view path) override;
  void OnOutputPictureFile(std::string_view path) override;
  void OnPictureMemory(int number) override;
  bool OnBitmapLoaded(const std::string& path) override;
  void OnBitmapCleared() override;
  // ConversionObserver: the picture page's button and picture view
  void OnPictureConversionStarted() override;
  void OnPictureConversionEnded() override;
  bool WantsPictures() override { return true; }
  void OnPictureDrawn(const RgbSurface& surface) override;
  void SetCatButtonEnabled(bool enabled);

  // OptionHolders: the setup page's controls and LastDir.
  Options CurrentOptions() override;
  void ApplyOptions(const Options& options) override;
  void ShowRegistryError();

  void ShowMessage(std::string_view text);  // a plain box
  // CommandLineHost
  bool FileExists(const std::string& path) override;
  RunResult LoadBitmap(const std::string& path) override;
  void SetPictureMemory(std::int32_t number) override;
  void ConvertBitmap() override;
  void SetDisplayProgress(bool on) override;
  void ConvertPictureFile(const std::string& input, const std::string& output) override;
  void ShowWindow() override;
  void RequestEnd() override;

  QTabWidget* pages_ = nullptr;
  BitmapPage* bitmap_tab_ = nullptr;
  PicturePage* picture_tab_ = nullptr;
  SetupPage* setup_tab_ = nullptr;
  AboutPage* about_tab_ = nullptr;

  // Made on first use, then kept as the user leaves it.
  QFileDialog* bitmap_dialog_ = nullptr;
  QFileDialog* picture_file_dialog_ = nullptr;

  // The program's state: the bitmap page's conversion and the picture
  // page's. The picture text being built is the bitmap conversion's
  // picture_text; the picture conversion reads its input in a small buffer
  // of its own rather than keeping the file's lines.
  BitmapConversion bitmap_conversion_;
  PictureConversion picture_conversion_;
  std::string last_dir_;  // LastDir
  std::unique_ptr<Dialogs> dialogs_;
  FileSystem& files_;
  std::vector<std::string> args_;
  std::string current_dir_;
  std::unique_ptr<RegistryStore> store_;
  std::unique_ptr<RegistryAccess> registry_;  // made by LoadSettings
  std::function<void()> request_end_;
  std::unique_ptr<MailSystem> mail_;
  std::unique_ptr<ActionFiles> action_files_;  // Dolphin's choice and the Files scripts
  bool cat_button_enabled_ = true;
  bool running_ = false;
  bool centred_ = false;
  QStyle* group_style_ = nullptr;  // the group boxes' classic style, owned by the window
};

}  // namespace pixloom
