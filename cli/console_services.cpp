/*
 * Puts messages, yes/no style questions and numbered choices on an error stream and reads answers
 * from an input stream. A message or question put on the terminal first wipes the progress line,
 * then goes through Prefixed, which adds the program name and the current input set by BeginInput
 * until EndBatch clears it. Confirm settles a question from the option flags first, then by asking
 * on a terminal, and otherwise takes the answer that changes nothing. Reading loops repeat until
 * an answer parses or the input ends.
 */
#include "cli/console_services.h"

#include <istream>
#include <optional>
#include <ostream>

#include "cli/visible_text.h"
#include "core/runs/bitmap_run.h"

namespace pixloom {
namespace {

constexpr std::string_view kProgram = "pixloom-cli";
// Carriage return, then the terminal sequence that erases to the end of the line. With no line
// break, the next text overwrites the same row.
constexpr std::string_view kClearLine = "\r\x1b[K";

// Drops blanks, tabs and line ends wherever they stand, so " Yes\r" becomes "yes" and a line
// ending in CR LF still matches. Only ASCII letters are lowered, whatever the locale.
std::string Lowered(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

// Accepts only the words of the question asked: "y" to an abort/ignore question gives nullopt, as
// an empty line does, and AskOnTerminal then asks again.
std::optional<ConfirmAnswer> ParseAnswer(ConfirmButtons buttons, std::string_view line) {
  const std::string word = Lowered(line);
  if (buttons == ConfirmButtons::kYesNo) {
    if (word == "y" || word == "yes") return ConfirmAnswer::kYes;
    if (word == "n" || word == "no") return ConfirmAnswer::kNo;
  } else {
    if (word == "a" || word == "abort") return ConfirmAnswer::kAbort;
    if (word == "i" || word == "ignore") return ConfirmAnswer::kIgnore;
  }
  return std::nullopt;
}

// The answer that changes nothing: keep the existing file, stop the run.
ConfirmAnswer SafeAnswer(ConfirmButtons buttons) {
  return buttons == ConfirmButtons::kYesNo ? ConfirmAnswer::kNo : ConfirmAnswer::kAbort;
}

std::string_view AnswerName(ConfirmAnswer answer) {
  switch (answer) {
    case ConfirmAnswer::kYes:
      return "Yes";
    case ConfirmAnswer::kNo:
      return "No";
    case ConfirmAnswer::kAbort:
      return "Abort";
    case ConfirmAnswer::kIgnore:
      return "Ignore";
    case ConfirmAnswer::kClosed:
      break;
  }
  return "Closed";
}

// The invalid-colour question in the console's words: the other palette
// as its option, and import, which maps a bitmap by its palette's colours
// rather than by index (as the window's preview shows it).
std::string InvalidColourQuestion(bool casio_palette) {
  // The "\r" marks become line breaks in Prefixed, as in the other message texts.
  std::string text = "This bitmap contains one or more invalid colors.\r";
  text += casio_palette ? "Try using the other palette: --palette windows.\r"
                        : "Try using the other palette: --palette casio.\r";
  text += "Or convert it with 'pixloom-cli import', which reads a bitmap by its colours.\r";
  text += "- Choose 'ignore' to convert these colors to white.";
  return text;
}

}  // namespace

ConsoleServices::ConsoleServices(std::istream& in, std::ostream& err, ConsoleOptions options)
    : in_(in), err_(err), options_(options) {}

void ConsoleServices::BeginInput(std::size_t index, std::size_t count, std::string_view file) {
  // Set before the early return, since messages need the file name even where no progress is
  // shown.
  file_ = file;
  if (!options_.errors_is_terminal || count < 2) return;
  err_ << kClearLine << '[' << index << '/' << count << "] " << VisibleText(file) << std::flush;
  progress_shown_ = true;
}

void ConsoleServices::EndBatch() {
  ClearProgressLine();
  file_.clear();
}

void ConsoleServices::ClearProgressLine() {
  // The flag is raised only when the error stream is a terminal, so the escape sequence never
  // reaches a redirected stream.
  if (!progress_shown_) return;
  err_ << kClearLine;
  progress_shown_ = false;
}

std::string ConsoleServices::Prefixed(std::string_view text) const {
  std::string line(kProgram);
  line += ": ";
  if (!file_.empty()) {
    line += VisibleText(file_);
    line += ": ";
  }
  // The texts' own line breaks stay; any other control character, such as
  // the escape sequence of a name within a question, shows as "\xNN".
  std::string body(text);
  // Must come before VisibleText, which would otherwise write each "\r" out visibly. For input
  // a.bmp, "one\rtwo" gives "pixloom-cli: a.bmp: one", then "two" on its own line.
  for (char& c : body)
    if (c == '\r') c = '\n';
  return line + VisibleText(body, true);
}

void ConsoleServices::ShowProgress(std::string_view line) {
  if (!options_.errors_is_terminal) return;
  err_ << kClearLine << VisibleText(line) << std::flush;
  progress_shown_ = true;
}

std::optional<std::size_t> ConsoleServices::Choose(std::string_view question,
                                                   const std::vector<std::string>& choices) {
  if (!options_.input_is_terminal || choices.empty()) return std::nullopt;
  ClearProgressLine();
  err_ << Prefixed(question) << '\n';
  for (std::size_t i = 0; i < choices.size(); ++i)
    err_ << "  " << i + 1 << ") " << VisibleText(choices[i]) << '\n';
  for (;;) {
    err_ << "(1-" << choices.size() << ") " << std::flush;
    std::string line;
    // End of input must leave the loop, or it would prompt forever.
    if (!std::getline(in_, line)) {
      err_ << '\n';
      return std::nullopt;
    }
    const std::string word = Lowered(line);
    std::size_t number = 0;
    // At most five digits count as a number, so an accepted value is 99999 or less and cannot
    // overflow. For other words the sum may wrap, harmlessly as it is unsigned, and is then
    // ignored.
    bool digits = !word.empty() && word.size() < 6;
    for (const char c : word) {
      if (c < '0' || c > '9') digits = false;
      number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    // Shown from 1, returned from 0: typing "3" gives index 2, while "0" or a number past the last
    // choice asks again.
    if (digits && number >= 1 && number <= choices.size()) return number - 1;
    err_ << "Please answer a number from 1 to " << choices.size() << ". ";
  }
}

void ConsoleServices::Report(std::string_view text) {
  ClearProgressLine();
  err_ << Prefixed(text) + '\n' << std::flush;
}

void ConsoleServices::ShowMessage(MessageKind kind, std::string_view text) {
  Report(kind == MessageKind::kError ? ErrorBoxText(text) : std::string(text));
}

ConfirmAnswer ConsoleServices::Confirm(ConfirmButtons buttons, std::string_view question) {
  // The flags come first, so a question they settle prints nothing and reads no input.
  if (buttons == ConfirmButtons::kYesNo && options_.yes) return ConfirmAnswer::kYes;
  if (buttons == ConfirmButtons::kAbortIgnore && options_.ignore_invalid)
    return ConfirmAnswer::kIgnore;
  // Recognised by its exact text; any other question passes through unchanged.
  const std::string own = question == kInvalidColourQuestion
                              ? InvalidColourQuestion(options_.casio_palette)
                              : std::string(question);
  const std::string_view text = own;
  if (options_.input_is_terminal) return AskOnTerminal(buttons, text);

  const ConfirmAnswer answer = SafeAnswer(buttons);
  Report(text);
  Report(std::string("answered ") + std::string(AnswerName(answer)) +
         (buttons == ConfirmButtons::kYesNo
              ? ": no terminal to ask (-y replaces existing files)"
              : ": no terminal to ask (--ignore-invalid turns these colours white)"));
  return answer;
}

ConfirmAnswer ConsoleServices::AskOnTerminal(ConfirmButtons buttons, std::string_view text) {
  const std::string_view choices =
      buttons == ConfirmButtons::kYesNo ? " (y/n) " : " (a = abort, i = ignore) ";
  ClearProgressLine();
  err_ << Prefixed(text);
  for (;;) {
    err_ << choices << std::flush;
    std::string line;
    // At end of input the safe answer is taken and reported. The line break first ends the open
    // prompt line, so the report starts on its own row.
    if (!std::getline(in_, line)) {
      const ConfirmAnswer answer = SafeAnswer(buttons);
      err_ << '\n';
      Report(std::string("no answer: ") + std::string(AnswerName(answer)));
      return answer;
    }
    if (const auto answer = ParseAnswer(buttons, line)) return *answer;
    err_ << (buttons == ConfirmButtons::kYesNo ? "Please answer y or n." : "Please answer a or i.");
  }
}

}  // namespace pixloom
