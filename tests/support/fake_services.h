// A scripted stand-in for the host: records what a run showed and told and answers
// its questions from a list, so that a test reads like the user's story.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/runs/conversion_observer.h"
#include "core/runs/host_prompts.h"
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

class FakeServices : public HostPrompts, public LocalClock, public ConversionObserver {
 public:
  // Answers for the coming questions, in order. A question with no answer
  // left fails the test and is answered kClosed.
  std::deque<ConfirmAnswer> answers;
  // Answers for the coming bitmap file requests; nullopt cancels.
  std::deque<std::optional<std::string>> file_choices;
  // What Now() returns, in order; the last one repeats.
  std::deque<LocalDateTime> clock{LocalDateTime{2026, 12, 15, 10, 30, 0, 0}};
  bool bitmap_shows = true;    // what OnBitmapLoaded answers
  bool wants_pictures = true;  // as the window does; pixloom-cli wants none
  char decimal_separator = '.';

  std::vector<ShownMessage> messages;
  std::vector<AskedQuestion> questions;
  std::vector<int> progress;         // every value set, in order
  std::vector<std::string> elapsed;  // every label text shown
  std::vector<bool> running;         // true at each start, false at each end
  int beeps = 0;
  int pictures_drawn = 0;  // OnPictureDrawn
  // What the observer was last told: the input bitmap, the output picture
  // file, the bitmap shown (empty when cleared), the picture memory.
  std::string shown_input, shown_output, shown_bitmap;
  int shown_memory = 1;
  // One line per call, in order: "message", "confirm", "beep", "progress",
  // "elapsed", "drawn", "started", "ended", "bitmap-request", for tests of the
  // order of events.
  std::vector<std::string> events;

  void ShowMessage(MessageKind kind, std::string_view text) override;
  ConfirmAnswer Confirm(ConfirmButtons buttons, std::string_view text) override;
  void Beep() override;
  std::optional<std::string> RequestBitmapFile() override;

  void OnProgress(int percent) override;
  void OnElapsed(std::string_view seconds) override;
  void OnInputBitmap(std::string_view path) override;
  void OnOutputPictureFile(std::string_view path) override;
  void OnPictureMemory(int number) override;
  bool OnBitmapLoaded(const std::string& path) override;
  void OnBitmapCleared() override;
  void OnPictureConversionStarted() override;
  void OnPictureConversionEnded() override;
  bool WantsPictures() override { return wants_pictures; }
  void OnPictureDrawn(const RgbSurface& surface) override;

  LocalDateTime Now() override;
  std::string FormatShortDate(const LocalDateTime& t) override;  // "15.12.2026"
  std::string FormatLongTime(const LocalDateTime& t) override;   // "10:30:00"
  char DecimalSeparator() override { return decimal_separator; }

  // Texts of all messages shown, in order.
  std::vector<std::string> MessageTexts() const;
};

}  // namespace pixloom::testing
