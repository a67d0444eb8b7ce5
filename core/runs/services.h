// What a run asks of the program that hosts it: message boxes, questions,
// the beep, the clock and the locale's formats (ToolkitServices), and the
// pages' controls that show a run's progress and results (BitmapPageView,
// PicturePageView). The window implements them with widgets, pixloom-cli with
// the console and no page views, the tests with a scripted fake. A run never
// touches a widget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/surface.h"

namespace pixloom {

// Local date and time of day, to the millisecond.
struct LocalDateTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  friend constexpr bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// Days since 1970-01-01 of the proleptic Gregorian calendar.
std::int64_t DayNumber(const LocalDateTime& t);
// Milliseconds from `start` to `end`, across midnight and month ends alike.
std::int64_t MillisecondsBetween(const LocalDateTime& start, const LocalDateTime& end);

enum class MessageKind {
  kPlain,        // caption: the application title; no icon; OK
  kInformation,  // caption "Information"; information icon; OK
  kError,        // caption: the application title; error icon; OK
};

enum class ConfirmButtons { kYesNo, kAbortIgnore };

// The button pressed, or kClosed when the box was closed another way.
// Callers test for one button only and take anything else as the other.
enum class ConfirmAnswer { kYes, kNo, kAbort, kIgnore, kClosed };

// An error box's text: a "." is appended when the text's last character comes
// after "." in the character set, as a letter or a digit does.
std::string ErrorBoxText(std::string_view text);

class ToolkitServices {
 public:
  virtual ~ToolkitServices() = default;

  // Modal message box. Texts are the fixed texts as they stand, with "\r"
  // for a line break; an error box's implementation applies ErrorBoxText.
  virtual void ShowMessage(MessageKind kind, std::string_view text) = 0;
  // Modal confirmation box: caption "Confirm", question icon.
  virtual ConfirmAnswer Confirm(ConfirmButtons buttons, std::string_view text) = 0;
  // The system's default beep.
  virtual void Beep() = 0;

  // The clock and the user's regional formats.
  virtual LocalDateTime Now() = 0;
  virtual std::string FormatShortDate(const LocalDateTime& t) = 0;
  virtual std::string FormatLongTime(const LocalDateTime& t) = 0;
  virtual char DecimalSeparator() = 0;
};

// The bitmap page's controls as the runs show on them.
class BitmapPageView {
 public:
  virtual ~BitmapPageView() = default;

  // The progress bar, in percent; repaints at once.
  virtual void SetProgress(int percent) = 0;
  // The "Executed in" label.
  virtual void ShowElapsed(std::string_view seconds) = 0;
  // The input bitmap box and the output picture box.
  virtual void ShowInputBitmapPath(std::string_view path) = 0;
  virtual void ShowOutputPicturePath(std::string_view path) = 0;
  // The picture memory box.
  virtual void ShowPictureMemory(int number) = 0;
  // Shows a bitmap file in the preview; false when it cannot be shown.
  virtual bool ShowBitmapPreview(const std::string& path) = 0;
  virtual void ClearBitmapPreview() = 0;
  // The bitmap open dialog, as it was last left; nullopt when cancelled.
  virtual std::optional<std::string> RequestBitmapFile() = 0;
};

// The picture page's controls as the runs show on them.
class PicturePageView {
 public:
  virtual ~PicturePageView() = default;

  virtual void SetCatButtonEnabled(bool enabled) = 0;
  // True when the host shows a picture view. A host without one is spared
  // the drawing: its bitmaps are written straight from the pictures.
  virtual bool HasPictureView() = 0;
  // Paints the picture view from `surface` now, while the run goes on.
  virtual void RepaintPictureView(const RgbSurface& surface) = 0;
};

// The page views of a host that has no pages (pixloom-cli, the fuzz
// targets): it shows nothing, has no picture view, and has no open dialog to
// offer, so a bitmap file request is cancelled.
class NoPageViews : public BitmapPageView, public PicturePageView {
 public:
  void SetProgress(int) final {}
  void ShowElapsed(std::string_view) final {}
  void ShowInputBitmapPath(std::string_view) final {}
  void ShowOutputPicturePath(std::string_view) final {}
  void ShowPictureMemory(int) final {}
  bool ShowBitmapPreview(const std::string&) final { return true; }
  void ClearBitmapPreview() final {}
  std::optional<std::string> RequestBitmapFile() final { return std::nullopt; }
  void SetCatButtonEnabled(bool) final {}
  bool HasPictureView() final { return false; }
  void RepaintPictureView(const RgbSurface&) final {}
};

// The short date, then, unless hour, minute and second are all zero, a blank
// and the long time.
std::string FormatDateTime(ToolkitServices& services, const LocalDateTime& t);

// Milliseconds divided by 1,000 in the general format: up to 15 significant
// digits, no trailing zeros, the given decimal separator ("1.25", "0.047", "2").
std::string FormatSeconds(std::int64_t milliseconds, char decimal_separator);

// The machine's clock and C-library locale, for hosts without a toolkit.
LocalDateTime SystemNow();
std::string SystemShortDate(const LocalDateTime& t);
std::string SystemLongTime(const LocalDateTime& t);
char SystemDecimalSeparator();

}  // namespace pixloom
