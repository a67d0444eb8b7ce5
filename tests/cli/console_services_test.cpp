#include "cli/console_services.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pixloom {
namespace {

// The carriage return is the line break of these texts. The console shows it as a newline, as the
// row NoTerminalShowsTheQuestion expects.
constexpr char kOverwrite[] = "CatFile: 'a.Cat'\ralready exist, Overwrite?";
constexpr char kInvalid[] =
    "This bitmap contains one or more invalid colors.\rTry using an other palette in the setup "
    "tab.\r- Choose 'ignore' to convert these colors to white.";

// The rows of the table fill these fields by position, so a new field or another order means
// changing every row.
struct QuestionCase {
  const char* name;
  ConsoleOptions options;
  ConfirmButtons buttons;
  std::string typed;  // what the terminal user types
  ConfirmAnswer answer;
  // Otherwise this is matched as a substring, so a row can pin down one detail and leave the rest
  // of the output free.
  std::string err_has;  // a piece of what the console shows ("" for nothing shown)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class ConsoleQuestion : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(ConsoleQuestion, IsAnsweredAsTheFlagsAndTheTerminalSay) {
  const QuestionCase& c = GetParam();
  std::istringstream in(c.typed);
  std::ostringstream err;
  ConsoleServices console(in, err, c.options);
  console.BeginInput(1, 1, "a.bmp");
  const char* text = c.buttons == ConfirmButtons::kYesNo ? kOverwrite : kInvalid;
  EXPECT_EQ(console.Confirm(c.buttons, text), c.answer);
  // Searching for an empty string succeeds in any text, so a row that expects silence needs this
  // exact comparison.
  if (c.err_has.empty()) {
    EXPECT_EQ(err.str(), "");
  } else {
    EXPECT_NE(err.str().find(c.err_has), std::string::npos) << err.str();
  }
}

// Fields left out of a designated initializer keep their defaults, and those named must follow the
// order in which ConsoleOptions declares them.
constexpr ConsoleOptions kPipe{};
constexpr ConsoleOptions kYes{.yes = true};
constexpr ConsoleOptions kIgnore{.ignore_invalid = true};
constexpr ConsoleOptions kTerminal{.input_is_terminal = true};
constexpr ConsoleOptions kTerminalYes{.yes = true, .input_is_terminal = true};

// The typed text matters as much as the flags. "y\n" without a terminal still gives No, so waiting
// input is not taken as an answer. "maybe\n\ny\n" holds two refused lines, one of them empty,
// before the accepted one. " YES \n" shows that blanks and case do not count.
const QuestionCase kQuestionCases[] = {
    // Flags answer without a word, terminal or not.
    {"YesFlagReplaces", kYes, ConfirmButtons::kYesNo, "", ConfirmAnswer::kYes, ""},
    {"YesFlagBeatsTerminal", kTerminalYes, ConfirmButtons::kYesNo, "n\n", ConfirmAnswer::kYes, ""},
    {"IgnoreFlagIgnores", kIgnore, ConfirmButtons::kAbortIgnore, "", ConfirmAnswer::kIgnore, ""},
    // Each flag answers its own question only.
    {"YesFlagDoesNotIgnore", kYes, ConfirmButtons::kAbortIgnore, "", ConfirmAnswer::kAbort,
     "answered Abort"},
    {"IgnoreFlagDoesNotReplace", kIgnore, ConfirmButtons::kYesNo, "", ConfirmAnswer::kNo,
     "answered No"},
    // Without a terminal: the safe answer, with the flag that changes it.
    {"NoTerminalKeepsTheFile", kPipe, ConfirmButtons::kYesNo, "y\n", ConfirmAnswer::kNo,
     "a.bmp: answered No: no terminal to ask (-y replaces existing files)"},
    {"NoTerminalShowsTheQuestion", kPipe, ConfirmButtons::kYesNo, "", ConfirmAnswer::kNo,
     "pixloom-cli: a.bmp: CatFile: 'a.Cat'\nalready exist, Overwrite?\n"},
    {"NoTerminalAborts", kPipe, ConfirmButtons::kAbortIgnore, "i\n", ConfirmAnswer::kAbort,
     "answered Abort: no terminal to ask (--ignore-invalid turns these colours white)"},
    // On a terminal: asked, and re-asked until the answer is one of the buttons.
    {"TerminalYes", kTerminal, ConfirmButtons::kYesNo, "y\n", ConfirmAnswer::kYes, "(y/n)"},
    {"TerminalYesWord", kTerminal, ConfirmButtons::kYesNo, " YES \n", ConfirmAnswer::kYes, "(y/n)"},
    {"TerminalNo", kTerminal, ConfirmButtons::kYesNo, "n\n", ConfirmAnswer::kNo,
     "Overwrite? (y/n)"},
    {"TerminalAsksAgain", kTerminal, ConfirmButtons::kYesNo, "maybe\n\ny\n", ConfirmAnswer::kYes,
     "Please answer y or n."},
    {"TerminalAbort", kTerminal, ConfirmButtons::kAbortIgnore, "a\n", ConfirmAnswer::kAbort,
     "(a = abort, i = ignore)"},
    {"TerminalIgnore", kTerminal, ConfirmButtons::kAbortIgnore, "Ignore\n", ConfirmAnswer::kIgnore,
     "to white. (a = abort, i = ignore)"},
    {"TerminalYesIsNoButtonOfAbortIgnore", kTerminal, ConfirmButtons::kAbortIgnore, "y\ni\n",
     ConfirmAnswer::kIgnore, "Please answer a or i."},
    // A terminal that closes gives the safe answer, never the other button.
    {"TerminalEndKeepsTheFile", kTerminal, ConfirmButtons::kYesNo, "", ConfirmAnswer::kNo,
     "no answer: No"},
    {"TerminalEndAborts", kTerminal, ConfirmButtons::kAbortIgnore, "maybe", ConfirmAnswer::kAbort,
     "no answer: Abort"},
};
// The name of a row becomes the last part of the test's name, so it must be unique in the table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Questions, ConsoleQuestion, ::testing::ValuesIn(kQuestionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's question names its setup tab; the console names its own
// options instead, the other palette first, whether asked or answered.
TEST(ConsoleInvalidColours, TheQuestionNamesTheConsolesOwnOptions) {
  struct Case {
    ConsoleOptions options;
    const char* other_palette;
    const char* after;  // what follows the question
  };
  const Case cases[] = {
      {{}, "--palette casio", "\npixloom-cli: a.bmp: answered Abort"},
      {{.casio_palette = true}, "--palette windows", "\npixloom-cli: a.bmp: answered Abort"},
      {{.input_is_terminal = true}, "--palette casio", " (a = abort, i = ignore) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other_palette);
    std::istringstream in("i\n");
    std::ostringstream err;
    ConsoleServices console(in, err, c.options);
    console.BeginInput(1, 1, "a.bmp");
    console.Confirm(ConfirmButtons::kAbortIgnore, kInvalid);
    const std::string shown = std::string("pixloom-cli: a.bmp: ") +
                              "This bitmap contains one or more invalid colors.\n"
                              "Try using the other palette: " +
                              c.other_palette +
                              ".\n"
                              "Or convert it with 'pixloom-cli import', which reads a bitmap by "
                              "its colours.\n"
                              "- Choose 'ignore' to convert these colors to white." +
                              c.after;
    EXPECT_EQ(err.str().substr(0, shown.size()), shown);
  }
}

struct MessageCase {
  const char* name;
  MessageKind kind;
  const char* text;
  // Compared with the whole error stream, so a stray progress line or a missing newline fails the
  // case.
  const char* shown;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class ConsoleMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ConsoleMessage, GoesToTheErrorStreamNamingTheInput) {
  const MessageCase& c = GetParam();
  std::istringstream in;
  std::ostringstream err;
  ConsoleServices console(in, err, ConsoleOptions{});
  // Input 2 of 5 would have a progress line on a terminal; the default options leave it out, and
  // only the message is expected.
  console.BeginInput(2, 5, "dir/b.bmp");
  console.ShowMessage(c.kind, c.text);
  EXPECT_EQ(err.str(), c.shown);
}

// The full stop is added for kError alone: "Done" ends in a letter too, but stays bare as
// kInformation. In the last row the pair c2 9b is a C1 control in UTF-8 and shows as two escapes,
// while c3 a9 is a printable character and passes unchanged, as does the lone e9, which lies above
// the C1 range 80 to 9f.
const MessageCase kMessageCases[] = {
    {"Plain", MessageKind::kPlain, "Inputfile doesn't exist.",
     "pixloom-cli: dir/b.bmp: Inputfile doesn't exist.\n"},
    {"CarriageReturnsBreakLines", MessageKind::kPlain,
     "Can't open file:\rIt exeeds buffer.\r(File to big)",
     "pixloom-cli: dir/b.bmp: Can't open file:\nIt exeeds buffer.\n(File to big)\n"},
    {"Information", MessageKind::kInformation, "Done", "pixloom-cli: dir/b.bmp: Done\n"},
    {"ErrorGetsAFullStopAfterALetter", MessageKind::kError, "Cannot create file \"x\": No space",
     "pixloom-cli: dir/b.bmp: Cannot create file \"x\": No space.\n"},
    {"ErrorKeepsItsFullStop", MessageKind::kError, "Cannot open.",
     "pixloom-cli: dir/b.bmp: Cannot open.\n"},
    {"ErrorAfterAQuoteStaysAsItIs", MessageKind::kError, "Cannot open \"x\"",
     "pixloom-cli: dir/b.bmp: Cannot open \"x\"\n"},
    // A name within a text: its escape sequences, other C0 controls, DEL and
    // C1 controls (in UTF-8 or as a lone byte) show; line breaks and other
    // characters stay.
    {"ControlCharactersShowVisibly", MessageKind::kPlain,
     "Bitmap '\x1b]0;pwned\x07\x1b[2J\t\x7f\xc2\x9b\x9b\xc3\xa9\xe9'"
     "\ralready exist,\nOverwrite?",
     "pixloom-cli: dir/b.bmp: Bitmap "
     "'\\x1b]0;pwned\\x07\\x1b[2J\\x09\\x7f\\xc2\\x9b\\x9b\xc3\xa9\xe9'"
     "\nalready exist,\nOverwrite?\n"},
};
INSTANTIATE_TEST_SUITE_P(Messages, ConsoleMessage, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleProgress, ShowsTheBatchOnATerminalOnly) {
  for (const bool terminal : {false, true}) {
    std::istringstream in;
    std::ostringstream err;
    // Progress depends on the error stream being a terminal; input_is_terminal, which decides
    // about questions, stays unset here.
    ConsoleServices console(in, err, ConsoleOptions{.errors_is_terminal = terminal});
    console.BeginInput(1, 3, "a.bmp");
    console.BeginInput(2, 3, "b.bmp");
    console.ShowMessage(MessageKind::kPlain, "Inputfile doesn't exist.");
    console.BeginInput(3, 3, "c.bmp");
    console.EndBatch();
    if (!terminal) {
      EXPECT_EQ(err.str(), "pixloom-cli: b.bmp: Inputfile doesn't exist.\n");
    } else {
      // Each line replaces the one before; a message first clears it and
      // stands on its own line; the end of the batch clears the last one.
      EXPECT_EQ(err.str(),
                "\r\x1b[K[1/3] a.bmp\r\x1b[K[2/3] b.bmp\r\x1b[K"
                "pixloom-cli: b.bmp: Inputfile doesn't exist.\n"
                "\r\x1b[K[3/3] c.bmp\r\x1b[K");
    }
  }
}

// The name of the input, on the progress line and before each message: any
// control character shows, a line break too.
TEST(ConsoleProgress, ShowsNamesVisibly) {
  std::istringstream in;
  std::ostringstream err;
  ConsoleServices console(in, err, ConsoleOptions{.errors_is_terminal = true});
  console.BeginInput(1, 2, "\x1b]0;pwned\x07.bmp");
  console.ShowMessage(MessageKind::kPlain, "Inputfile doesn't exist.");
  // A raw line break here would spread the progress line over two rows, and the clearing sequence
  // "\r\x1b[K" erases only the row the cursor is on.
  console.BeginInput(2, 2, "line\nbreak\x1b[2J.bmp");
  console.ShowMessage(MessageKind::kPlain, "Inputfile doesn't exist.");
  // Adds nothing to the expected text, since the message before it has already cleared the
  // progress line. In the test above the batch ends with a line still showing, so there a last
  // clear is expected.
  console.EndBatch();
  EXPECT_EQ(err.str(),
            "\r\x1b[K[1/2] \\x1b]0;pwned\\x07.bmp\r\x1b[K"
            "pixloom-cli: \\x1b]0;pwned\\x07.bmp: Inputfile doesn't exist.\n"
            "\r\x1b[K[2/2] line\\x0abreak\\x1b[2J.bmp\r\x1b[K"
            "pixloom-cli: line\\x0abreak\\x1b[2J.bmp: Inputfile doesn't exist.\n");
}

TEST(ConsoleProgress, NoLineForASingleInput) {
  std::istringstream in;
  std::ostringstream err;
  ConsoleServices console(in, err, ConsoleOptions{.errors_is_terminal = true});
  // A total of 1 suppresses the line even on a terminal, and EndBatch must then not send a
  // clearing sequence either.
  console.BeginInput(1, 1, "a.bmp");
  console.EndBatch();
  EXPECT_EQ(err.str(), "");
}

// Choosing one of several (send's and receive's serial port): a number from
// the list on a terminal, asked again until it is one; nothing without a
// terminal or an answer.
TEST(ConsoleChoice, IsANumberFromTheListOrNone) {
  struct Case {
    const char* name;
    bool terminal;
    std::string typed;
    std::optional<std::size_t> chosen;
    const char* err_has;
  };
  const std::vector<std::string> ports{"/dev/ttyUSB0", "/dev/ttyUSB1"};
  const Case cases[] = {
      {"first", true, "1\n", 0, "  1) /dev/ttyUSB0\n  2) /dev/ttyUSB1\n(1-2) "},
      {"again_until_a_number", true, "3\nx\n 2 \n", 1, "Please answer a number from 1 to 2."},
      {"no_answer", true, "", std::nullopt, "Which port?"},
      {"no_terminal", false, "1\n", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.typed);
    std::ostringstream err;
    ConsoleServices console(in, err, ConsoleOptions{.input_is_terminal = c.terminal});
    EXPECT_EQ(console.Choose("Which port?", ports), c.chosen);
    if (*c.err_has == '\0') {
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_NE(err.str().find(c.err_has), std::string::npos) << err.str();
    }
  }
}

// The progress line shows on a terminal only, and the next message clears it.
TEST(ConsoleProgress, ShowsOnATerminalOnly) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    std::istringstream in;
    std::ostringstream err;
    ConsoleServices console(in, err, ConsoleOptions{.errors_is_terminal = terminal});
    console.ShowProgress("sending: 10 of 20 bytes, 50 %");
    console.Report("done");
    EXPECT_EQ(err.str(), terminal
                             ? "\r\x1b[Ksending: 10 of 20 bytes, 50 %\r\x1b[Kpixloom-cli: done\n"
                             : "pixloom-cli: done\n");
  }
}

}  // namespace
}  // namespace pixloom
