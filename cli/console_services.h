// The host's prompts and clock on a console. Messages go to the error stream as
// "pixloom-cli: FILE: text", a "\r" in a text becoming a line break and any
// other control character written visibly (VisibleText).
// Questions are answered from the flags, else asked on the terminal, else
// given the safe answer (No, Abort), which is reported with the flag that
// changes it. The invalid-colour question names the console's own options
// where the window's names its setup tab. The clock and the formats are the
// C library's, in the user's locale.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runs/host_prompts.h"
#include "core/system/local_time.h"

namespace pixloom {

struct ConsoleOptions {
  bool yes = false;             // answer Yes to "replace an existing file?"
  bool ignore_invalid = false;  // answer Ignore to "invalid colours?"
  // The palette a to-cat run maps by: the invalid-colour question offers
  // the other one.
  bool casio_palette = false;
  bool input_is_terminal = false;
  bool errors_is_terminal = false;
};

// It observes no conversion (a run shows nothing as it goes) and offers no
// choice of a bitmap file.
class ConsoleServices final : public HostPrompts, public LocalClock {
 public:
  ConsoleServices(std::istream& in, std::ostream& err, ConsoleOptions options);

  // The input the coming messages are about; `index` counts from 1. On a
  // terminal, a batch of several inputs shows "[index/count] file".
  void BeginInput(std::size_t index, std::size_t count, std::string_view file);
  // Clears the progress line, if one is shown.
  void EndBatch();

  // On a terminal, shows `line` as the progress line, in place of the one
  // before; the next message clears it. Nothing elsewhere.
  void ShowProgress(std::string_view line);
  // Asks on the terminal which of `choices` to take, numbered from 1: its
  // index, or nullopt without a terminal to ask or an answer.
  std::optional<std::size_t> Choose(std::string_view question,
                                    const std::vector<std::string>& choices);

  // Prints "pixloom-cli: FILE: text" (or "pixloom-cli: text" outside an input).
  void Report(std::string_view text);

  void ShowMessage(MessageKind kind, std::string_view text) override;
  ConfirmAnswer Confirm(ConfirmButtons buttons, std::string_view text) override;
  void Beep() override {}

  LocalDateTime Now() override { return SystemNow(); }
  std::string FormatShortDate(const LocalDateTime& t) override { return SystemShortDate(t); }
  std::string FormatLongTime(const LocalDateTime& t) override { return SystemLongTime(t); }
  char DecimalSeparator() override { return SystemDecimalSeparator(); }

 private:
  ConfirmAnswer AskOnTerminal(ConfirmButtons buttons, std::string_view text);
  void ClearProgressLine();
  // "pixloom-cli: FILE: text" with each "\r" as a line break, no final one.
  std::string Prefixed(std::string_view text) const;

  std::istream& in_;
  std::ostream& err_;
  ConsoleOptions options_;
  std::string file_;
  bool progress_shown_ = false;
};

}  // namespace pixloom
