// The program's arguments: which of them load a bitmap, convert at once or
// refuse, what the window is asked in which order, and the two helpers the
// arguments go through (the whole-number reading and the long full path).
#include "os_integration/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pixloom {
namespace {

// Records every request in order; files exist and bitmaps are accepted from
// two sets of absolute paths.
class FakeHost : public CommandLineHost {
 public:
  // Compared as exact text, so the paths here must be absolute and free of dots and doubled
  // slashes, the form the lookup is expected to arrive in.
  std::set<std::string> existing;
  // A path in `existing` but not in here plays a file that is there but is refused as a bitmap.
  std::set<std::string> acceptable;
  // FileExists adds no line, so the number and order of lookups may change without failing a case.
  std::vector<std::string> events;

  // The window's plain box, for a failure.
  void ShowMessage(std::string_view text) { events.push_back("message:" + std::string(text)); }
  bool FileExists(const std::string& path) override { return existing.contains(path); }
  // Logs before deciding, so a refused load still leaves its "load:" line, which the cases with
  // bad.bmp expect.
  RunResult LoadBitmap(const std::string& path) override {
    events.push_back("load:" + path);
    return acceptable.contains(path) ? RunResult{} : RunResult::Ended(RunOutcome::kRefused);
  }
  // Logs the number unclamped, so a case sees exactly what the argument was read as, such as
  // "memory:-2".
  void SetPictureMemory(std::int32_t number) override {
    events.push_back("memory:" + std::to_string(number));
  }
  void ConvertBitmap() override { events.push_back("convert-bitmap"); }
  void SetDisplayProgress(bool on) override {
    events.push_back(on ? "progress:on" : "progress:off");
  }
  void ConvertPictureFile(const std::string& input, const std::string& output) override {
    events.push_back("convert-picture:" + input + " -> " + output);
  }
  void ShowWindow() override { events.push_back("show"); }
  void RequestEnd() override { events.push_back("end"); }
};

// Both texts carry the "message:" that ShowMessage puts in front, so they match a log line whole
// and pin the wording to the letter.
const std::string kMissingFile = "message:Invalid parameter: File does not exist.";
const std::string kNotANumber = "message:Invalid 2nd parameter: Not a integer.";

// Handles the arguments as the window does: a failure is shown in its box,
// then the ending request is posted.
bool Process(std::span<const std::string> args, std::string_view current_dir, FakeHost& host) {
  // A value tells whether the window stays open. An error becomes a message, then "end", then
  // false; the failing cases expect exactly that order.
  const Result<bool, CommandLineError> stays = ProcessCommandLine(args, current_dir, host);
  if (stays) return *stays;
  host.ShowMessage(CommandLineErrorMessage(stays.error()));
  host.RequestEnd();
  return false;
}

struct FormCase {
  const char* name;
  std::vector<std::string> args;
  // False after a conversion and after a failure alike; only the events tell the two apart.
  bool stays_open;
  std::vector<std::string> events;
};

// GoogleTest finds this through the argument's namespace; without it, a failure would print the
// struct's raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class CommandLineForms : public ::testing::TestWithParam<FormCase> {};

// The table's paths as this system writes them: on Windows "/abs/a.bmp" is
// "C:\\abs\\a.bmp" and a path's separators are backslashes; here they stay.
std::string Native(std::string text) {
#ifdef _WIN32
  // An absolute path starts the text or follows "load:", "...:" or "-> ".
  for (std::size_t at = 0; at < text.size(); ++at) {
    // The blank covers the output path after "-> ". The message texts have blanks too, but no
    // slash follows them, so they pass through unchanged.
    const bool starts = at == 0 || text[at - 1] == ':' || text[at - 1] == ' ';
    if (starts && text[at] == '/') {
      text.insert(at, "C:");
      // Moves on to the slash, now two places further, and the loop then steps past it. In
      // "load:/abs/a.bmp" the slash goes from 5 to 7. Without the skip, the loop would meet the
      // same slash again, now behind the colon of "C:", and insert without end.
      at += 2;
    }
  }
  // Must come after the drive letters are in, because the loop above looks for forward slashes.
  for (char& c : text)
    if (c == '/') c = '\\';
#endif
  return text;
}

// Works on its own copy, so the shared case in the table keeps its original form.
std::vector<std::string> Native(std::vector<std::string> texts) {
  for (std::string& text : texts) text = Native(text);
  return texts;
}

TEST_P(CommandLineForms, AskTheWindowInOrder) {
  const FormCase& c = GetParam();
  FakeHost host;
  // "/abs" itself is left out, as FileExists is about files: the case that passes the folder must
  // end as a missing file. So is "/home/u/a.bmp", which shows that a relative name is not found
  // through "/abs".
  for (const char* path : {"/abs/a.bmp", "/abs/bad.bmp", "/abs/a.cat", "/abs/Pic.CAT", "/abs/noext",
                           "/abs/v1.2/pic", "/home/u/b.bmp"})
    host.existing.insert(Native(path));
  // bad.bmp is missing here on purpose: it exists, yet loading it is refused.
  host.acceptable = {Native("/abs/a.bmp"), Native("/home/u/b.bmp")};

  // The converted arguments are temporaries that live until this statement ends, which is long
  // enough for the span and the view that Process takes.
  EXPECT_EQ(Process(Native(c.args), Native("/home/u"), host), c.stays_open);
  // Compares the whole log, so an extra, missing or misplaced request fails the case.
  EXPECT_EQ(host.events, Native(c.events));
}

// The rows fix an order of checks: a missing file is reported before a bad second argument, and a
// bad second argument before anything is loaded. For "b.bmp" with " $10", the path becomes
// "/home/u/b.bmp" and the number 16, so the log is load, memory, convert, end. A refused bitmap
// stops after the load, with no memory or conversion. The names become parts of test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineForms,
    ::testing::Values(
        FormCase{"NoArgument", {}, true, {}},
        FormCase{"OneFileLoaded", {"/abs/a.bmp"}, true, {"load:/abs/a.bmp"}},
        FormCase{"OneFileRefusedStillStaysOpen", {"/abs/bad.bmp"}, true, {"load:/abs/bad.bmp"}},
        FormCase{"RelativeFileAgainstTheCurrentFolder", {"b.bmp"}, true, {"load:/home/u/b.bmp"}},
        FormCase{"RelativeFileWithDots", {"./../u//b.bmp"}, true, {"load:/home/u/b.bmp"}},
        FormCase{"ThreeArgumentsLoadNothing", {"/abs/a.bmp", "3", "extra"}, true, {}},
        FormCase{"FourArgumentsLoadNothing", {"/abs/a.bmp", "2bmp", "x", "y"}, true, {}},

        FormCase{"ToBitmap",
                 {"/abs/a.cat", "2bmp"},
                 false,
                 {"progress:off", "convert-picture:/abs/a.cat -> /abs/a.bmp", "show", "end"}},
        FormCase{"ToBitmapReplacesAnyExtension",
                 {"/abs/Pic.CAT", "2bmp"},
                 false,
                 {"progress:off", "convert-picture:/abs/Pic.CAT -> /abs/Pic.bmp", "show", "end"}},
        FormCase{"ToBitmapAppendsWithoutExtension",
                 {"/abs/noext", "2bmp"},
                 false,
                 {"progress:off", "convert-picture:/abs/noext -> /abs/noext.bmp", "show", "end"}},
        FormCase{
            "ToBitmapDotInAFolderIsNoExtension",
            {"/abs/v1.2/pic", "2bmp"},
            false,
            {"progress:off", "convert-picture:/abs/v1.2/pic -> /abs/v1.2/pic.bmp", "show", "end"}},
        FormCase{"ToBitmapRelative",
                 {"../../abs/a.cat", "2bmp"},
                 false,
                 {"progress:off", "convert-picture:/abs/a.cat -> /abs/a.bmp", "show", "end"}},
        FormCase{
            "ToBitmapWordIsCaseSensitive", {"/abs/a.cat", "2BMP"}, false, {kNotANumber, "end"}},
        FormCase{
            "ToBitmapWordWithBlankIsNoWord", {"/abs/a.cat", "2bmp "}, false, {kNotANumber, "end"}},

        FormCase{"MemoryThree",
                 {"/abs/a.bmp", "3"},
                 false,
                 {"load:/abs/a.bmp", "memory:3", "convert-bitmap", "end"}},
        // Out-of-range numbers go through as given: the spin box clamps them.
        FormCase{"MemoryZero",
                 {"/abs/a.bmp", "0"},
                 false,
                 {"load:/abs/a.bmp", "memory:0", "convert-bitmap", "end"}},
        FormCase{"MemoryNegative",
                 {"/abs/a.bmp", "-2"},
                 false,
                 {"load:/abs/a.bmp", "memory:-2", "convert-bitmap", "end"}},
        FormCase{"MemoryNine",
                 {"/abs/a.bmp", "9"},
                 false,
                 {"load:/abs/a.bmp", "memory:9", "convert-bitmap", "end"}},
        FormCase{"MemoryHexadecimal",
                 {"b.bmp", " $10"},
                 false,
                 {"load:/home/u/b.bmp", "memory:16", "convert-bitmap", "end"}},
        FormCase{"MemoryWithRefusedBitmapConvertsNothing",
                 {"/abs/bad.bmp", "3"},
                 false,
                 {"load:/abs/bad.bmp", "end"}},
        FormCase{"LettersLoadNothing", {"/abs/a.bmp", "abc"}, false, {kNotANumber, "end"}},
        FormCase{"EmptySecondArgument", {"/abs/a.bmp", ""}, false, {kNotANumber, "end"}},

        FormCase{"MissingFileAlone", {"/abs/none.bmp"}, false, {kMissingFile, "end"}},
        FormCase{"MissingFileWithNumber", {"/abs/none.bmp", "3"}, false, {kMissingFile, "end"}},
        FormCase{"MissingFileWithLetters", {"/abs/none.bmp", "abc"}, false, {kMissingFile, "end"}},
        FormCase{"MissingFileToBitmap", {"/abs/none.cat", "2bmp"}, false, {kMissingFile, "end"}},
        FormCase{
            "MissingFileThreeArguments", {"/abs/none.bmp", "3", "x"}, false, {kMissingFile, "end"}},
        FormCase{"MissingRelativeFileIsLookedUpUnderTheCurrentFolder",
                 {"a.bmp"},
                 false,
                 {kMissingFile, "end"}},
        FormCase{"AFolderIsNoFile", {"/abs"}, false, {kMissingFile, "end"}}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// `text` is a C string, so a case cannot hold a zero byte.
struct NumberCase {
  const char* text;
  std::optional<std::int32_t> value;  // nullopt: not a whole number
};

// The quotes make leading and trailing blanks visible, which is all that sets some cases apart,
// such as "3" and "3 ".
void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class WholeNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumbers, ReadTheWholeText) {
  // Compares optionals, so a refused text does not pass for a zero: "-0" must give 0, not nullopt.
  EXPECT_EQ(ParseWholeNumber(GetParam().text), GetParam().value);
}

// Hexadecimal digits fill 32 bits that are then taken as signed: $fffffffe is 4294967294, and less
// 4294967296 that is -2. Leading zeros do not count towards the size, in either base.
INSTANTIATE_TEST_SUITE_P(
    Accepted, WholeNumbers,
    ::testing::Values(NumberCase{"3", 3}, NumberCase{"03", 3}, NumberCase{"+3", 3},
                      NumberCase{"-0", 0}, NumberCase{"0", 0}, NumberCase{"-2", -2},
                      NumberCase{"   7", 7}, NumberCase{" -7", -7},
                      NumberCase{"0000000000000000000012", 12}, NumberCase{"2147483647", INT32_MAX},
                      NumberCase{"-2147483648", INT32_MIN}, NumberCase{"+2147483647", INT32_MAX},
                      NumberCase{"$3", 3}, NumberCase{"x3", 3}, NumberCase{"X3", 3},
                      NumberCase{"0x3", 3}, NumberCase{"0X1f", 31}, NumberCase{"0x0", 0},
                      NumberCase{"xAbC", 0xABC}, NumberCase{"  $ff", 255},
                      NumberCase{"$00000001", 1}, NumberCase{"$0000000000000000000000ff", 255},
                      NumberCase{"$7FFFFFFF", INT32_MAX}, NumberCase{"$FFFFFFFF", -1},
                      NumberCase{"0x80000000", INT32_MIN}, NumberCase{"$fffffffe", -2}));

// The limits differ by base: decimal 2147483648 is refused although 0x80000000 is accepted, and
// hexadecimal fails from the 33rd bit on, as in $100000000. Blanks may only lead, and a tab is no
// blank. A sign does not go with a hexadecimal prefix, and a prefix needs at least one digit.
INSTANTIATE_TEST_SUITE_P(
    Refused, WholeNumbers,
    ::testing::Values(
        NumberCase{"", std::nullopt}, NumberCase{" ", std::nullopt}, NumberCase{"3a", std::nullopt},
        NumberCase{"1.5", std::nullopt}, NumberCase{"3 ", std::nullopt},
        NumberCase{"1e3", std::nullopt}, NumberCase{"+", std::nullopt},
        NumberCase{"-", std::nullopt}, NumberCase{"--3", std::nullopt},
        NumberCase{"+-3", std::nullopt}, NumberCase{"- 3", std::nullopt},
        NumberCase{"\t3", std::nullopt}, NumberCase{"3\n", std::nullopt},
        NumberCase{"-$3", std::nullopt}, NumberCase{"+0x3", std::nullopt},
        NumberCase{"$", std::nullopt}, NumberCase{"x", std::nullopt},
        NumberCase{"0x", std::nullopt}, NumberCase{"0X", std::nullopt},
        NumberCase{"$ 3", std::nullopt}, NumberCase{"$-1", std::nullopt},
        NumberCase{"0xg", std::nullopt}, NumberCase{"00x3", std::nullopt},
        NumberCase{"0b1", std::nullopt}, NumberCase{"$3 ", std::nullopt},
        NumberCase{"2147483648", std::nullopt}, NumberCase{"-2147483649", std::nullopt},
        NumberCase{"99999999999999999999999", std::nullopt}, NumberCase{"$100000000", std::nullopt},
        NumberCase{"0xFFFFFFFFFFFFFFFFF", std::nullopt}, NumberCase{"2bmp", std::nullopt}));

#ifndef _WIN32
// POSIX's form; Windows has the system's own, tested on Windows.
struct PathCase {
  // Taken as typed; it may be empty, relative or absolute.
  const char* arg;
  // Need not be plain itself: one case passes "/home/u/./x/.." and expects "/home/u".
  const char* current_dir;
  const char* full;
};

// Shows both inputs, since many cases share the same folder or the same argument.
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << '"' << c.arg << "\" in \"" << c.current_dir << '"';
}

class LongFullPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(LongFullPaths, AreAbsoluteAndPlain) {
  // Pure text work as far as the cases go: their folders need not exist on the machine running the
  // test.
  EXPECT_EQ(LongFullPath(GetParam().arg, GetParam().current_dir), GetParam().full);
}

// A ".." at the root stays there: from "/home/u", "../../../../a.bmp" drops "u" and "home", and
// the other two steps change nothing, giving "/a.bmp". A trailing slash goes, except for the root
// itself. Only "." and ".." are special, so "...bmp", "..a", "~" and a name with backslashes are
// kept as ordinary names, and case is kept too.
INSTANTIATE_TEST_SUITE_P(
    Paths, LongFullPaths,
    ::testing::Values(PathCase{"a.bmp", "/home/u", "/home/u/a.bmp"},
                      PathCase{"/abs/a.bmp", "/home/u", "/abs/a.bmp"},
                      PathCase{"./a.bmp", "/home/u", "/home/u/a.bmp"},
                      PathCase{"../a.bmp", "/home/u", "/home/a.bmp"},
                      PathCase{"sub/../a.bmp", "/home/u", "/home/u/a.bmp"},
                      PathCase{"../../../../a.bmp", "/home/u", "/a.bmp"},
                      PathCase{"/../..//a.bmp", "/home/u", "/a.bmp"},
                      PathCase{"dir//sub///a.bmp", "/home/u", "/home/u/dir/sub/a.bmp"},
                      PathCase{"a.bmp", "/home/u/", "/home/u/a.bmp"},
                      PathCase{"a.bmp", "/", "/a.bmp"}, PathCase{"dir/", "/home/u", "/home/u/dir"},
                      PathCase{"/abs/dir//", "/home/u", "/abs/dir"}, PathCase{"/", "/home/u", "/"},
                      PathCase{"//", "/home/u", "/"}, PathCase{".", "/", "/"},
                      PathCase{"..", "/", "/"}, PathCase{"", "/home/u", "/home/u"},
                      PathCase{".", "/home/u/./x/..", "/home/u"},
                      PathCase{"Pic.BMP", "/Home/U", "/Home/U/Pic.BMP"},
                      PathCase{"VERYLONGNAME.bitmap", "/a", "/a/VERYLONGNAME.bitmap"},
                      PathCase{"...bmp/..a/.b", "/x", "/x/...bmp/..a/.b"},
                      PathCase{"~/a.bmp", "/x", "/x/~/a.bmp"},
                      PathCase{"a b.bmp", "/my dir", "/my dir/a b.bmp"},
                      PathCase{"C:\\pics\\a.bmp", "/x", "/x/C:\\pics\\a.bmp"}));
#endif

}  // namespace
}  // namespace pixloom
