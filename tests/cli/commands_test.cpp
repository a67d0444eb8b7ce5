// The commands run in process: the terminal's answers, and file failures
// that a real file system cannot be made to give when the tests run as root.
#include "cli/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/standard_streams.h"
#include "tests/cli/cli_test_util.h"
#include "tests/support/builders.h"
#include "tests/support/test_files.h"

namespace pixloom {
namespace {

using testing::Bitmap16;
using testing::FaultyFileSystem;
using testing::ReadBytes;
using testing::ReadText;
using testing::TempDir;
using testing::WriteBytes;
using testing::WriteText;

// Holds copies of both outputs, so a test can check them after the streams of the run are gone.
struct CliRun {
  ExitStatus status;
  std::string out, err;
};

// Runs the command line through RunCli with string streams in place of the standard ones. `typed`
// is the whole of standard input, so a run that asks for more than it holds meets end of file. By
// default no terminal is claimed; a test that wants questions asked passes {.input = true}.
CliRun RunInProcess(const std::vector<std::string>& args, FileSystem& files,
                    const std::string& typed = "", Terminals terminals = {}) {
  std::istringstream in(typed);
  std::ostringstream out, err;
  const ExitStatus status = RunCli(args, in, out, err, terminals, files);
  return {status, out.str(), err.str()};
}

using ::testing::HasSubstr;

// ExpectedColour's table without casio_palette gives 15 and 9 a colour (0 and 1) but gives 0 the
// value 4, a colour the calculator lacks. So only the black bitmap makes to-cat ask what to do
// about colours.
constexpr std::uint8_t kWhiteIndex = 15, kRedIndex = 9, kBlackIndex = 0;

// One conversion of a single-colour bitmap at a terminal. `output_exists` and `index` settle which
// questions come up, `typed` answers them in order, and the last two fields say how the run ends.
struct TerminalCase {
  const char* name;
  std::string typed;
  bool output_exists;
  std::uint8_t index;  // every pixel of the bitmap
  ExitStatus status;
  bool replaced;  // the output holds a picture file afterwards
};

// GoogleTest finds this overload by the argument's type and names the case in its messages instead
// of dumping the bytes of the struct.
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalAnswers : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalAnswers, DecideTheRun) {
  const TerminalCase& c = GetParam();
  TempDir dir;
  const std::string input = dir.File("pic.bmp"), output = dir.File("pic.Cat");
  WriteBytes(input, Bitmap16(c.index).bytes());
  // The old text is no picture file, so the checks below can tell a kept file from a replaced one.
  if (c.output_exists) WriteText(output, "old");
  const CliRun run = RunInProcess({"to-cat", input}, RealFileSystem(), c.typed, {.input = true});
  EXPECT_EQ(run.status, c.status) << run.err;
  const std::string written = ReadText(output);
  if (c.replaced) {
    // rfind with position 0 can match only at the start, so this asks whether the file begins with
    // the header record.
    EXPECT_EQ(written.rfind("%Header Record", 0), 0u);
  } else if (c.output_exists) {
    EXPECT_EQ(written, "old");
  } else {
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

// An empty `typed` plays two parts: where the output exists, the question meets end of file and
// the old file stays; where nothing needs asking, the run succeeds without reading an answer. In
// YesThenIgnore the question about replacing comes before the one about colours, so the order of
// the two letters matters.
const TerminalCase kTerminalCases[] = {
    {"YesReplaces", "y\n", true, kWhiteIndex, kExitOk, true},
    {"NoKeepsTheOldFile", "n\n", true, kWhiteIndex, kExitFailed, false},
    {"ClosedTerminalKeepsTheOldFile", "", true, kWhiteIndex, kExitFailed, false},
    {"NoQuestionForANewFile", "", false, kRedIndex, kExitOk, true},
    {"IgnoreWritesWhite", "i\n", false, kBlackIndex, kExitOk, true},
    {"AbortWritesNothing", "a\n", false, kBlackIndex, kExitFailed, false},
    {"YesThenIgnore", "y\ni\n", true, kBlackIndex, kExitOk, true},
};
// The suffix becomes part of the test's name, so `name` must be unique in the table and hold only
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(ToCat, TerminalAnswers, ::testing::ValuesIn(kTerminalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToBmpOnATerminal, AsksBeforeReplacingTheFirstBitmap) {
  for (const bool yes : {false, true}) {
    TempDir dir;
    const std::string bitmap = dir.File("pic.bmp"), cat = dir.File("pic.Cat");
    WriteBytes(bitmap, Bitmap16(kRedIndex).bytes());
    // Makes the picture file that to-bmp reads next. No terminal is needed: the output is new and
    // red has a calculator colour, so nothing is asked.
    ASSERT_EQ(RunInProcess({"to-cat", bitmap}, RealFileSystem()).status, kExitOk);
    // Puts a marker where to-bmp will write its bitmap, which both raises the question and shows
    // afterwards whether the file was replaced.
    WriteText(bitmap, "old");
    const CliRun run =
        RunInProcess({"to-bmp", cat}, RealFileSystem(), yes ? "y\n" : "n\n", {.input = true});
    EXPECT_EQ(run.status, yes ? kExitOk : kExitFailed) << run.err;
    EXPECT_THAT(run.err, HasSubstr("Bitmap '" + bitmap + "'\nalready exist, Overwrite? (y/n)"));
    // Compares two truths: the marker must survive exactly when the answer was no.
    EXPECT_EQ(ReadText(bitmap) == "old", !yes);
  }
}

TEST(FailedWrites, EndThatInputAndTheBatchGoesOn) {
  TempDir dir;
  const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp");
  WriteBytes(a, Bitmap16(kRedIndex).bytes());
  WriteBytes(b, Bitmap16(kRedIndex).bytes());
  FaultyFileSystem files;
  // Only the first input's output is refused. The second must still be converted, which shows that
  // the batch does not stop at a failure.
  files.unwritable = {dir.File("a.Cat")};
  const CliRun run = RunInProcess({"to-cat", a, b}, files);
  EXPECT_EQ(run.status, kExitFailed);
  // The message has to name the input that failed as well as the file that could not be written,
  // hence the separate check for a.Cat.
  EXPECT_THAT(run.err, HasSubstr("pixloom-cli: " + a + ": "));
  EXPECT_THAT(run.err, HasSubstr(dir.File("a.Cat")));
  EXPECT_THAT(run.err, HasSubstr("1 of 2 inputs not converted"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.Cat")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("b.Cat")));
}

TEST(FailedWrites, ToBmpReportsTheBitmapItCouldNotWrite) {
  TempDir dir;
  const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp");
  WriteBytes(a, Bitmap16(kRedIndex).bytes());
  WriteBytes(b, Bitmap16(kRedIndex).bytes());
  // Both picture files are made with the real file system, so that the faulty one below affects
  // to-bmp alone.
  ASSERT_EQ(RunInProcess({"to-cat", a, b}, RealFileSystem()).status, kExitOk);
  // The source bitmaps stand where to-bmp writes its results. They must go first, or the run would
  // find files to replace with no terminal to ask, and the checks for existence would prove
  // nothing.
  std::filesystem::remove(a);
  std::filesystem::remove(b);
  FaultyFileSystem files;
  files.unwritable = {a};
  const CliRun run = RunInProcess({"to-bmp", dir.File("a.Cat"), dir.File("b.Cat")}, files);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_THAT(run.err, HasSubstr("pixloom-cli: " + dir.File("a.Cat") + ": "));
  EXPECT_THAT(run.err, HasSubstr(a));
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_TRUE(std::filesystem::exists(b));
}

// A backup in a folder the user cannot write (the fake refuses its
// temporary file there, as the tests run as root): the temporary file is
// made beside the outputs, and deleted from there unless --keep-temp.
TEST(FailedWrites, ABackupInAFolderThatRefusesItsTemporaryFileConvertsBesideTheOutputs) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "--keep-temp" : "default");
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "readonly");
    std::filesystem::create_directories(dir.path() / "writable");
    const std::string backup = dir.File("readonly/b.cat");
    // The image is kept beside its text form because the temporary file is compared with it at the
    // end.
    const std::vector<std::uint8_t> image = testing::BackupImage(testing::SixPictures());
    WriteText(backup, testing::BackupText(image));
    FaultyFileSystem files;
    // Refuses just the one name, b.tmp beside b.cat; the backup itself can still be read from that
    // folder.
    files.unwritable = {dir.File("readonly/b.tmp")};
    std::vector<std::string> args{"to-bmp", "-o", dir.File("writable/bk.bmp"), backup};
    // Inserted right after the command name, ahead of -o and its value, so that pair is not split.
    if (keep) args.insert(args.begin() + 1, "--keep-temp");
    const CliRun run = RunInProcess(args, files);
    EXPECT_EQ(run.status, kExitOk) << run.err;
    // Falling back to the other folder is no error and no warning: the run must stay silent.
    EXPECT_EQ(run.err, "");
    // The name given to -o is a base here: bk.bmp becomes bk1.bmp to bk6.bmp, one for each
    // picture.
    for (int k = 1; k <= 6; ++k)
      EXPECT_TRUE(std::filesystem::exists(dir.File("writable/bk" + std::to_string(k) + ".bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("readonly/b.tmp")));
    EXPECT_EQ(std::filesystem::exists(dir.File("writable/b.tmp")), keep);
    if (keep) {
      // What is kept must be the decoded image byte for byte, not the text it was read from.
      EXPECT_EQ(ReadBytes(dir.File("writable/b.tmp")), image);
    }
  }
}

TEST(FailedReads, AnUnreadableInputIsReportedAndSkipped) {
  TempDir dir;
  const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp");
  WriteBytes(a, Bitmap16(kRedIndex).bytes());
  WriteBytes(b, Bitmap16(kRedIndex).bytes());
  FaultyFileSystem files;
  // The file exists and is a good bitmap, so the failure can come only from the refused read.
  files.unreadable = {a};
  const CliRun run = RunInProcess({"to-cat", a, b}, files);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_THAT(run.err, HasSubstr("pixloom-cli: " + a + ": "));
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.Cat")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("b.Cat")));
}

// An output that takes `room` bytes and then fails as a full disk does.
class FullOutput final : public std::streambuf {
 public:
  explicit FullOutput(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  // The class sets up no buffer, so single characters arrive here and go on to xsputn, which keeps
  // the limit in one place. An end-of-file argument carries no character and is answered with
  // success, as the streambuf contract asks.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    // `taken` never grows beyond `room_`, so the unsigned subtraction cannot wrap. With room for
    // 100 and 90 taken, a write of 25 stores 10 and returns 10, which the stream treats as a
    // failure.
    const auto n = static_cast<std::streamsize>(
        std::min<std::size_t>(room_ - taken.size(), static_cast<std::size_t>(count)));
    taken.append(text, static_cast<std::size_t>(n));
    // errno is set only on a short write, as a system call would do it; the expected messages
    // carry its text.
    if (n < count) errno = ENOSPC;
    return n;
  }

 private:
  std::size_t room_;
};

// `room` must be smaller than what the command prints, or the write never fails. The word PICTURE
// in `args` stands for the path of a sample picture file.
struct FullOutputCase {
  const char* name;
  std::vector<std::string> args;
  std::size_t room;
};

void PrintTo(const FullOutputCase& c, std::ostream* os) { *os << c.name; }

class FullOutputStream : public ::testing::TestWithParam<FullOutputCase> {};

TEST_P(FullOutputStream, FailsTheCommandWithTheReason) {
  const FullOutputCase& c = GetParam();
  const std::string picture = std::string(PIXLOOM_TEST_DATA) + "/cat/corners.cat";
  std::vector<std::string> args = c.args;
  // Works on a copy, since the parameter is const and belongs to the table.
  for (std::string& arg : args)
    if (arg == "PICTURE") arg = picture;
  std::istringstream in;
  FullOutput full(c.room);
  std::ostream out(&full);
  std::ostringstream err;
  const ExitStatus status = RunCli(args, in, out, err, {}, RealFileSystem());
  EXPECT_EQ(status, kExitFailed);
  // The whole of standard error is compared, so the reason must appear once and nothing else may,
  // even when the command has two files to report on.
  EXPECT_EQ(err.str(), "pixloom-cli: cannot write to standard output: " +
                           std::string(std::strerror(ENOSPC)) + "\n");
  // The bytes that fitted must have been passed on before the failure was reported.
  EXPECT_EQ(full.taken.size(), c.room);
}

// Room 0 fails on the first byte, the larger values partway through the output.
const FullOutputCase kFullOutputCases[] = {
    {"Version", {"--version"}, 0},
    {"Help", {"to-cat", "--help"}, 100},
    {"Info", {"info", "PICTURE"}, 0},
    {"InfoJsonOfTwoFiles", {"info", "--json", "PICTURE", "PICTURE"}, 300},
    {"Check", {"check", "--json", "PICTURE"}, 10},
};
INSTANTIATE_TEST_SUITE_P(Commands, FullOutputStream, ::testing::ValuesIn(kFullOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- "-"

// What a run reads, the same bytes in a file and on standard input.
enum class Fed { kBitmap, kLongBitmap, kPictureFile, kTwoPictures, kBackup };

// Builds the bytes for one kind of input. The same string goes into the file IN and onto standard
// input, so a difference between two runs comes from how the input was read, not from what it
// held.
std::string FedText(Fed fed) {
  const auto text = [](const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  switch (fed) {
    case Fed::kBitmap:
      return text(testing::Striped().bytes());
    case Fed::kLongBitmap:
      // Longer than what is kept of standard input: the rest is read as a
      // stream.
      return text(testing::Striped().Size(kStandardInputKept + 70'000).bytes());
    // Picture files are made by running to-cat itself, and two pictures are the same text twice.
    // The text is read into a string before the folder goes away at the end of the block.
    case Fed::kPictureFile:
    case Fed::kTwoPictures: {
      TempDir dir;
      WriteBytes(dir.File("a.bmp"), testing::Striped().bytes());
      // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and this
      // function returns a string.
      EXPECT_EQ(RunInProcess({"to-cat", dir.File("a.bmp")}, RealFileSystem()).status, kExitOk);
      const std::string one = ReadText(dir.File("a.Cat"));
      return fed == Fed::kPictureFile ? one : one + one;
    }
    case Fed::kBackup:
      return testing::BackupText(testing::BackupImage(testing::SixPictures()));
  }
  return "";
}

// Names no run may leave in the current folder for a stream.
void ExpectNoStreamFiles() {
  // The names are relative, so they are looked up in the folder the tests run in; a file left
  // there by something else fails the check as well.
  for (const char* name : {"-", "(standard input)", "(standard output)", "(standard input).tmp",
                           "-.tmp", "-.bmp", "-.Cat"})
    EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// Pairs a run that uses "-" with one that uses files only. Apart from input and output names both
// must carry the same options, or their results could differ for another reason.
struct StreamCase {
  const char* name;
  std::vector<std::string> args;       // IN: the input file, OUT: an output file
  Fed fed;                             // what IN and standard input hold
  std::vector<std::string> reference;  // the same with files: REF is the output
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StandardStreamRuns : public ::testing::TestWithParam<StreamCase> {};

// "-" reads standard input and writes standard output as the files would be:
// the output of "-" alone, without -o, goes to standard output.
TEST_P(StandardStreamRuns, CarryWhatTheFilesWould) {
  const StreamCase& c = GetParam();
  TempDir dir;
  const std::string fed = FedText(c.fed);
  WriteText(dir.File("IN"), fed);
  // Takes the arguments by value and replaces only whole words, so "-" and the options pass
  // through and the table stays as it was.
  const auto named = [&](std::vector<std::string> args) {
    for (std::string& arg : args)
      if (arg == "IN" || arg == "OUT" || arg == "REF") arg = dir.File(arg);
    return args;
  };
  // Runs first and must succeed, since REF is what the other run is measured against. Its standard
  // input is empty.
  const CliRun reference = RunInProcess(named(c.reference), RealFileSystem());
  ASSERT_EQ(reference.status, kExitOk) << reference.err;
  // Standard input holds the same, read only where "-" is the input.
  const CliRun run = RunInProcess(named(c.args), RealFileSystem(), fed);
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  // Without OUT among the arguments the result is expected on standard output; with it, standard
  // output must stay empty.
  const bool to_file = std::find(c.args.begin(), c.args.end(), "OUT") != c.args.end();
  const std::string written = to_file ? ReadText(dir.File("OUT")) : run.out;
  if (to_file) {
    EXPECT_EQ(run.out, "");
  }
  // Two empty results would count as equal below, so an empty one is ruled out first.
  EXPECT_FALSE(written.empty());
  // The time line is dropped on both sides because the two runs may convert at different moments.
  // Comparing inside EXPECT_TRUE keeps the contents, which may be binary, out of the failure
  // message.
  EXPECT_TRUE(testing::WithoutTime(written) == testing::WithoutTime(ReadText(dir.File("REF"))));
  ExpectNoStreamFiles();
}

// The rows cover "-" on both sides, on the output alone and on the input alone. The import rows
// exist only in builds that define PIXLOOM_IMPORT.
const StreamCase kStreamCases[] = {
    {"ToCatInAndOut", {"to-cat", "-"}, Fed::kBitmap, {"to-cat", "-o", "REF", "IN"}},
    {"ToCatToStandardOutput",
     {"to-cat", "-m", "3", "-o", "-", "IN"},
     Fed::kBitmap,
     {"to-cat", "-m", "3", "-o", "REF", "IN"}},
    {"ToCatFromStandardInput",
     {"to-cat", "--black-to-blue", "-o", "OUT", "-"},
     Fed::kBitmap,
     {"to-cat", "--black-to-blue", "-o", "REF", "IN"}},
    {"ToBmpInAndOut", {"to-bmp", "-"}, Fed::kPictureFile, {"to-bmp", "-o", "REF", "IN"}},
    {"ToBmpDrawnToStandardOutput",
     {"to-bmp", "--scale", "2", "-o", "-", "IN"},
     Fed::kPictureFile,
     {"to-bmp", "--scale", "2", "-o", "REF", "IN"}},
    {"ToBmpFromStandardInput",
     {"to-bmp", "-o", "OUT", "-"},
     Fed::kPictureFile,
     {"to-bmp", "-o", "REF", "IN"}},
#ifdef PIXLOOM_IMPORT
    {"ImportStreamed", {"import", "-"}, Fed::kLongBitmap, {"import", "-o", "REF", "IN"}},
    {"ImportBitmapToStandardOutput",
     {"import", "--bmp", "-o", "-", "IN"},
     Fed::kBitmap,
     {"import", "--bmp", "-o", "REF", "IN"}},
#endif
};
INSTANTIATE_TEST_SUITE_P(Commands, StandardStreamRuns, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// `message` need only be part of standard error, so a row can leave out the prefix with the
// input's path, which changes with the temporary folder.
struct StreamRefusalCase {
  const char* name;
  std::vector<std::string> args;  // IN: the input file
  Fed fed;                        // what IN and standard input hold
  const char* message;
};

void PrintTo(const StreamRefusalCase& c, std::ostream* os) { *os << c.name; }

class StandardStreamRefusals : public ::testing::TestWithParam<StreamRefusalCase> {};

// A backup's temporary file goes beside it, and standard output takes one
// bitmap: what cannot be done is said before anything is written.
TEST_P(StandardStreamRefusals, AreSaidAndWriteNothing) {
  const StreamRefusalCase& c = GetParam();
  TempDir dir;
  // Written to IN and also fed to standard input, so one body serves rows that name the file and
  // rows that use "-".
  const std::string fed = FedText(c.fed);
  WriteText(dir.File("IN"), fed);
  std::vector<std::string> args = c.args;
  for (std::string& arg : args)
    if (arg == "IN") arg = dir.File("IN");
  const CliRun run = RunInProcess(args, RealFileSystem(), fed);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_THAT(run.err, HasSubstr(c.message));
  EXPECT_EQ(run.out, "");
  // Counts what is in the folder: IN is the one entry, so neither a bitmap nor a temporary file
  // was left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  ExpectNoStreamFiles();
}

// Backups are refused in either direction, each with its own reason. For two pictures the limit is
// standard output, and "to-bmp -" meets it as well because its output goes there by default.
const StreamRefusalCase kStreamRefusalCases[] = {
    {"BackupFromStandardInput",
     {"to-bmp", "-"},
     Fed::kBackup,
     "pixloom-cli: (standard input): A backup is converted from a file, not from standard input"},
    {"BackupToStandardOutput",
     {"to-bmp", "-o", "-", "IN"},
     Fed::kBackup,
     "A backup gives six bitmaps: name them with -o BASE, not -o -."},
    {"TwoPicturesToStandardOutput",
     {"to-bmp", "--format", "bmp", "-o", "-", "IN"},
     Fed::kTwoPictures,
     "The picture file holds 2 pictures, a bitmap each: name them with -o BASE, not -o -."},
    {"TwoPicturesInAndOut",
     {"to-bmp", "-"},
     Fed::kTwoPictures,
     "pixloom-cli: (standard input): The picture file holds 2 pictures"},
};
INSTANTIATE_TEST_SUITE_P(ToBmp, StandardStreamRefusals, ::testing::ValuesIn(kStreamRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input that brings the input cannot also answer whether to replace
// a file, even at a terminal: the question gets the answer of no terminal.
TEST(StandardInput, AnswersNoQuestion) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "-y" : "no -y");
    TempDir dir;
    const std::string output = dir.File("pic.Cat");
    WriteText(output, "old");
    std::vector<std::string> args = {"to-cat", "-o", output, "-"};
    // The option comes after the "-" operand and must still be recognised.
    if (yes) args.push_back("-y");
    // Standard input is declared a terminal but holds the bitmap. If the question read from it,
    // bytes of the picture would be taken for an answer.
    const CliRun run = RunInProcess(args, RealFileSystem(), FedText(Fed::kBitmap), {.input = true});
    EXPECT_EQ(run.status, yes ? kExitOk : kExitFailed) << run.err;
    if (!yes) {
      EXPECT_THAT(run.err, HasSubstr("no terminal to ask (-y replaces existing files)"));
    }
    // Without -y the old file must survive; with -y it must be gone.
    EXPECT_EQ(ReadText(output) == "old", !yes);
  }
}

// A write to standard output that fails is that input's failure, said once.
TEST(StandardOutput, AFailedWriteFailsTheInput) {
  TempDir dir;
  WriteBytes(dir.File("pic.bmp"), testing::Striped().bytes());
  std::istringstream in;
  // 100 bytes is less than the picture file needs, so the failure comes in the middle of the
  // write.
  FullOutput full(100);
  std::ostream out(&full);
  std::ostringstream err;
  const std::vector<std::string> args = {"to-cat", "-o", "-", dir.File("pic.bmp")};
  const ExitStatus status = RunCli(args, in, out, err, {}, RealFileSystem());
  EXPECT_EQ(status, kExitFailed);
  // Unlike the commands that only print, a conversion reports the failure under its input's name,
  // with standard output named as the file that could not be written.
  EXPECT_EQ(err.str(), "pixloom-cli: " + dir.File("pic.bmp") +
                           ": Cannot write file \"(standard output)\": " + std::strerror(ENOSPC) +
                           ".\n");
  EXPECT_EQ(full.taken.size(), 100u);
}

TEST(HelpAndVersion, GoToStandardOutput) {
  const CliRun help = RunInProcess({"to-cat", "--help"}, RealFileSystem());
  EXPECT_EQ(help.status, kExitOk);
  // Compared with HelpText itself, so this checks where the text goes and that it arrives whole,
  // not its wording.
  EXPECT_EQ(help.out, HelpText("to-cat"));
  EXPECT_EQ(help.err, "");
  const CliRun version = RunInProcess({"--version"}, RealFileSystem());
  EXPECT_EQ(version.status, kExitOk);
  // The version is spelt out, so a change of version has to be made here too.
  EXPECT_EQ(version.out, "pixloom-cli 2.6.0\n");
}

}  // namespace
}  // namespace pixloom
