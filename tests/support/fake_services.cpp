/*
 * Replies to a run's questions and file requests from the fronts of queues that a test fills
 * beforehand, and keeps what the run showed in public fields for the test to read afterwards.
 * Prompts, progress, elapsed times, drawn pictures and conversion starts and ends also add a word
 * to one shared event list, which gives their order across the separate records.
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
  // ADD_FAILURE marks the test failed but does not stop it, so the run carries on with kClosed.
  if (answers.empty()) {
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

std::optional<std::string> FakeServices::RequestBitmapFile() {
  events.push_back("bitmap-request");
  // The request is already in `events` here, so an unscripted one is logged too. Its nullopt looks
  // like a scripted cancel to the run.
  if (file_choices.empty()) {
    ADD_FAILURE() << "unexpected bitmap file request";
    return std::nullopt;
  }
  auto choice = file_choices.front();
  file_choices.pop_front();
  return choice;
}

void FakeServices::OnProgress(int percent) {
  progress.push_back(percent);
  events.push_back("progress");
}

void FakeServices::OnElapsed(std::string_view seconds) {
  elapsed.emplace_back(seconds);
  events.push_back("elapsed");
}

void FakeServices::OnInputBitmap(std::string_view path) { shown_input = path; }
void FakeServices::OnOutputPictureFile(std::string_view path) { shown_output = path; }
void FakeServices::OnPictureMemory(int number) { shown_memory = number; }

bool FakeServices::OnBitmapLoaded(const std::string& path) {
  // A bitmap that does not show also wipes the path of an earlier one.
  shown_bitmap = bitmap_shows ? path : std::string();
  return bitmap_shows;
}

void FakeServices::OnBitmapCleared() { shown_bitmap.clear(); }

void FakeServices::OnPictureConversionStarted() {
  running.push_back(true);
  events.push_back("started");
}

void FakeServices::OnPictureConversionEnded() {
  running.push_back(false);
  events.push_back("ended");
}

void FakeServices::OnPictureDrawn(const RgbSurface&) {
  ++pictures_drawn;
  events.push_back("drawn");
}

LocalDateTime FakeServices::Now() {
  const LocalDateTime t = clock.front();
  // Keeping the last entry lets front() work on every later call; a test must therefore never
  // leave `clock` empty.
  if (clock.size() > 1) clock.pop_front();
  return t;
}

std::string FakeServices::FormatShortDate(const LocalDateTime& t) {
  char buffer[32];
  // Zero-padded and independent of the machine's locale: 5 March 2026 gives "05.03.2026".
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
