// A host for running the real runs inside a fuzz target: files that live in
// memory (core/files/memory_files.h), and services that answer nothing and
// show nothing. A run's outcome and the files it leaves can then be compared
// with what the pure readers say of the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/files/memory_files.h"
#include "core/runs/host_prompts.h"
#include "core/system/local_time.h"

namespace pixloom::fuzzing {

// Observes nothing; any question is answered by closing it.
class QuietServices final : public HostPrompts, public LocalClock {
 public:
  std::vector<std::string> messages;

  void ShowMessage(MessageKind, std::string_view text) override { messages.emplace_back(text); }
  ConfirmAnswer Confirm(ConfirmButtons, std::string_view) override {
    return ConfirmAnswer::kClosed;
  }
  void Beep() override {}
  LocalDateTime Now() override { return LocalDateTime{2026, 12, 16, 12, 0, 0, 0}; }
  std::string FormatShortDate(const LocalDateTime&) override { return "16.12.2026"; }
  std::string FormatLongTime(const LocalDateTime&) override { return "12:00:00"; }
  char DecimalSeparator() override { return '.'; }
};

}  // namespace pixloom::fuzzing
