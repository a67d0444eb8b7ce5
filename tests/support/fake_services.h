// A scripted stand-in for the host: records what a run showed and answers
// its questions from a list, so that a test reads like the user's story.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/runs/host_prompts.h"
#include "core/runs/services.h"
#include "core/system/local_time.h"

namespace pixloom::testing {

struct ShownMessage {
  MessageKind kind;
  std::string text;
};

struct AskedQuestion {
  ConfirmButtons buttons;
  std::string text;
  ConfirmAnswer answer;
};

class FakeServices : public HostPrompts,
                     public LocalClock,
                     public BitmapPageView,
                     public PicturePageView {
 public:
  // Answers for the coming questions, in order. A question with no answer
  // left fails the test and is answered kClosed.
  std::deque<ConfirmAnswer> answers;
  // Answers for the coming open-file requests; nullopt cancels.
  std::deque<std::optional<std::string>> file_choices;
  // What Now() returns, in order; the last one repeats.
  std::deque<LocalDateTime> clock{LocalDateTime{2026, 12, 15, 10, 30, 0, 0}};
  bool preview_works = true;
  bool has_picture_view = true;  // the window's; pixloom-cli has none
  char decimal_separator = '.';

  std::vector<ShownMessage> messages;
  std::vector<AskedQuestion> questions;
  std::vector<int> progress;         // every value set, in order
  std::vector<std::string> elapsed;  // every label text shown
  std::vector<bool> cat_button;      // every enabled state set
  int beeps = 0;
  int repaints = 0;
  std::string input_bitmap_box, output_picture_box, preview;
  int picture_memory = 1;
  // One line per call, in order: "message", "confirm", "beep", "progress",
  // "elapsed", "repaint", ... for tests of the order of events.
  std::vector<std::string> events;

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
  bool HasPictureView() override { return has_picture_view; }
  void RepaintPictureView(const RgbSurface& surface) override;
  LocalDateTime Now() override;
  std::string FormatShortDate(const LocalDateTime& t) override;  // "15.12.2026"
  std::string FormatLongTime(const LocalDateTime& t) override;   // "10:30:00"
  char DecimalSeparator() override { return decimal_separator; }

  // Texts of all messages shown, in order.
  std::vector<std::string> MessageTexts() const;
};

}  // namespace pixloom::testing
