/*
 * Plays the host in memory. Calls that show something store it in public fields, and most also
 * append a word to `events`, so that a test can check the order across different kinds of call.
 * Questions, file requests and the time are served from queues that the test fills beforehand.
 */
#include "tests/support/fake_services.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace pixloom::testing {

void FakeServices::ShowMessage(MessageKind kind, std::string_view text) {
  messages.push_back({kind, std::string(text)});
  events.push_back("message");
}

ConfirmAnswer FakeServices::Confirm(ConfirmButtons buttons, std::string_view text) {
  ConfirmAnswer answer = ConfirmAnswer::kClosed;
  if (answers.empty()) {
    // ADD_FAILURE does not end the test, so the run goes on with kClosed and the question is still
    // recorded below.
    ADD_FAILURE() << "unexpected question: " << text;
  } else {
    answer = answers.front();
    answers.pop_front();
  }
  questions.push_back({buttons, std::string(text), answer});
  events.push_back("confirm");
  return answer;
}

void FakeServices::Beep() {
  ++beeps;
  events.push_back("beep");
}

void FakeServices::SetProgress(int percent) {
  progress.push_back(percent);
  events.push_back("progress");
}

void FakeServices::ShowElapsed(std::string_view seconds) {
  elapsed.emplace_back(seconds);
  events.push_back("elapsed");
}

// These three keep just the latest value and leave no entry in `events`.
void FakeServices::ShowInputBitmapPath(std::string_view path) { input_bitmap_box = path; }
void FakeServices::ShowOutputPicturePath(std::string_view path) { output_picture_box = path; }
void FakeServices::ShowPictureMemory(int number) { picture_memory = number; }

bool FakeServices::ShowBitmapPreview(const std::string& path) {
  // A failed preview also empties the box, so no earlier picture's path stays behind.
  preview = preview_works ? path : std::string();
  return preview_works;
}

void FakeServices::ClearBitmapPreview() { preview.clear(); }

std::optional<std::string> FakeServices::RequestBitmapFile() {
  events.push_back("open-dialog");
  if (file_choices.empty()) {
    // A queued nullopt is a cancelled dialog and passes; an empty queue returns the same value but
    // fails the test.
    ADD_FAILURE() << "unexpected open-file request";
    return std::nullopt;
  }
  auto choice = file_choices.front();
  file_choices.pop_front();
  return choice;
}

void FakeServices::SetCatButtonEnabled(bool enabled) {
  cat_button.push_back(enabled);
  events.push_back(enabled ? "button-on" : "button-off");
}

void FakeServices::RepaintPictureView(const RgbSurface&) {
  ++repaints;
  events.push_back("repaint");
}

LocalDateTime FakeServices::Now() {
  const LocalDateTime t = clock.front();
  // The last time is never removed, so later calls repeat it. A test that replaces `clock` must
  // leave at least one entry, as front() needs one.
  if (clock.size() > 1) clock.pop_front();
  return t;
}

std::string FakeServices::FormatShortDate(const LocalDateTime& t) {
  char buffer[32];
  // Zero-padded whatever the system's locale: 5 March 2026 gives "05.03.2026".
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", t.day, t.month, t.year);
  return buffer;
}

std::string FakeServices::FormatLongTime(const LocalDateTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buffer;
}

std::vector<std::string> FakeServices::MessageTexts() const {
  std::vector<std::string> texts;
  for (const auto& m : messages) texts.push_back(m.text);
  return texts;
}

}  // namespace pixloom::testing
