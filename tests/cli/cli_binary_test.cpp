// The real pixloom-cli, started with stdin from /dev/null on files in a
// temporary folder: exit statuses, files written, what it says on stderr.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/args.h"
#include "core/model/picture.h"
#include "tests/cli/cli_test_util.h"
#include "tests/support/builders.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

namespace pixloom::testing {
namespace {

namespace fs = std::filesystem;

// These are places in the bitmap's own 16-colour palette. They are not the colours kRed, kBlue and
// kWhite that DisplayColour takes: a bitmap filled with index 9 has to come out of to-cat with
// plane 1 set, and out of to-bmp as DisplayColour(kRed).
constexpr std::uint8_t kWhiteIndex = 15, kRedIndex = 9, kBlueIndex = 12, kBlackIndex = 0;

using ::testing::HasSubstr;

// Every pixel of a bitmap written by to-bmp, in one colour.
void ExpectAllPixels(const std::string& path, Rgb colour) {
  // The ASSERT macros return from the function they stand in, which therefore has to be void. A
  // failure here ends this helper but not the test that called it, so the later bitmaps of that
  // test are still looked at.
  std::string why;
  const auto bitmap = DecodeBitmap(ReadBytes(path), &why);
  ASSERT_TRUE(bitmap) << path << ": " << why;
  ASSERT_EQ(bitmap->width, 128);
  ASSERT_EQ(bitmap->height, 64);
  // The first wrong pixel ends the loop; otherwise one wrong bitmap could report 128 x 64 = 8192
  // failures.
  for (const Rgb& p : bitmap->pixels) {
    // The unary plus promotes a channel to int, so the message shows a number such as 255 and not
    // a character.
    ASSERT_EQ(p, colour) << path << " has (" << +p.r << ", " << +p.g << ", " << +p.b << ")";
  }
}

// A picture with plane c set wholly when bit c - 1 of `planes` is set.
CalcPicture SolidPlanes(int planes) {
  // Planes not named in the mask stay as the constructor leaves them, and SolidPlanes(0) is
  // expected to display as white. For planes = 3, bits 0 and 1 are set, so planes 1 and 2 are
  // filled and plane 3 is left alone.
  CalcPicture picture;
  for (int c = 1; c <= 3; ++c)
    if ((planes >> (c - 1) & 1) != 0) picture.Plane(c).bytes().fill(0xFF);
  return picture;
}

// ---------------------------------------------------------------- usage

struct StatusCase {
  // The name becomes the last part of the test's name, so it has to be unique in its table and
  // hold nothing but letters, digits and underscores.
  const char* name;
  // What follows the program's name on the command line, one element to an argument.
  std::vector<std::string> args;
  int status;
  const char* out_has;  // "" for an empty stdout
  const char* err_has;  // "" for an empty stderr
};

// GoogleTest finds this through the type's namespace and uses it in failure messages; without it a
// parameter is shown as a dump of its bytes. The PrintTo functions further down serve their own
// case types in the same way.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

// An empty fixture: it exists to carry the parameter type, and TEST_P and INSTANTIATE_TEST_SUITE_P
// both refer to it by name.
class CommandLine : public ::testing::TestWithParam<StatusCase> {};

TEST_P(CommandLine, ExitsWithItsStatus) {
  const StatusCase& c = GetParam();
  const ProcessResult r = RunPixloomCli(c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  // Looks at the first character: "" demands an empty stream, while other text has to occur
  // somewhere in it. Unexpected output thus fails a case that lists none.
  if (*c.out_has) {
    EXPECT_THAT(r.out, HasSubstr(c.out_has));
  } else {
    EXPECT_EQ(r.out, "");
  }
  if (*c.err_has) {
    EXPECT_THAT(r.err, HasSubstr(c.err_has));
  } else {
    EXPECT_EQ(r.err, "");
  }
}

// Status 2 goes with a command line that cannot be understood, 1 with an input that cannot be
// read, 0 with success and the help texts. Several expected texts run across a newline on purpose:
// "unknown command 'convert'\nusage:" also proves that the usage follows directly after the
// message.
const StatusCase kStatusCases[] = {
    {"NoArguments", {}, 2, "", "pixloom-cli: missing command\nusage: pixloom-cli to-cat"},
    {"UnknownCommand", {"convert", "a.bmp"}, 2, "", "unknown command 'convert'\nusage:"},
    {"UnknownOption", {"to-cat", "--fast", "a.bmp"}, 2, "", "unknown option '--fast'\nusage:"},
    {"MissingValue", {"to-cat", "a.bmp", "--memory"}, 2, "", "option '--memory' needs a value"},
    {"BadMemory", {"to-cat", "-m", "7", "a.bmp"}, 2, "", "invalid picture memory '7'"},
    {"OutputWithTwoInputs",
     {"to-bmp", "-o", "x.bmp", "a.cat", "b.cat"},
     2,
     "",
     "allows one input file only"},
    {"NoInputs", {"to-bmp", "-y"}, 2, "", "no input files"},
    {"Help", {"--help"}, 0, "pixloom-cli to-cat [options] BITMAP...", ""},
    {"CommandHelp", {"to-bmp", "--help"}, 0, "--keep-temp", ""},
    {"Version", {"--version"}, 0, "pixloom-cli 2.6.0\n", ""},
    {"MissingBitmap", {"to-cat", "no-such.bmp"}, 1, "", "pixloom-cli: no-such.bmp: no such file\n"},
    {"MissingCatFile",
     {"to-bmp", "no-such.cat"},
     1,
     "",
     "pixloom-cli: no-such.cat: no such file\n"},
};
// The lambda names the instances, which gives for example
// Usage/CommandLine.ExitsWithItsStatus/BadMemory; without it they would be numbered, and a new row
// in the middle would shift the numbers.
INSTANTIATE_TEST_SUITE_P(Usage, CommandLine, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every command says the same of an input that is not there, or is a
// folder; the window's own texts for it differ from command to command.
TEST(MissingInput, EveryCommandSaysItInOneWording) {
  std::vector<std::string> commands{"to-cat", "to-bmp", "info", "check", "extract"};
#ifdef PIXLOOM_IMPORT
  // The import command is tested where the build has it; elsewhere its name would be an unknown
  // command and end with status 2.
  commands.push_back("import");
#endif
  TempDir dir;
  // The folder carries a picture file's extension, so its name alone cannot give it away: the
  // program has to look at what is there.
  fs::create_directory(dir.path() / "folder.cat");
  for (const std::string& command : commands) {
    for (const char* name : {"gone.cat", "folder.cat"}) {
      SCOPED_TRACE(command + " " + name);
      // The second argument is the folder the program runs in. It lets the inputs be given as bare
      // names, which makes the expected message exact whatever the temporary folder is called.
      const ProcessResult r = RunPixloomCli({command, name}, dir.path().string());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "pixloom-cli: " + std::string(name) + ": no such file\n");
    }
  }
}

// ---------------------------------------------------------------- to-cat

struct PictureFileCase {
  const char* name;
  // Placed between the command and the input; empty for a run with the defaults.
  std::vector<std::string> options;
  const char* data_name;  // line 7
  const char* creator;    // the last line
};

void PrintTo(const PictureFileCase& c, std::ostream* os) { *os << c.name; }

class ToCatWrites : public ::testing::TestWithParam<PictureFileCase> {};

TEST_P(ToCatWrites, APictureFileBesideTheBitmap) {
  const PictureFileCase& c = GetParam();
  TempDir dir;
  WriteBytes(dir.File("sun.bmp"), Bitmap16(kRedIndex).bytes());
  std::vector<std::string> args{"to-cat"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(dir.File("sun.bmp"));
  const ProcessResult r = RunPixloomCli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Without -o the output takes the input's name with the extension .Cat. The capital C matters on
  // a file system that tells cases apart.
  const std::string text = ReadText(dir.File("sun.Cat"));
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 287u) << text;
  EXPECT_EQ(lines[0], "%Header Record {info at end of document.}");
  EXPECT_EQ(lines[6], c.data_name);
  // A line of 32 hex digits holds 32 x 4 = 128 bits, one row of the picture at one bit to a pixel;
  // F means four set pixels.
  EXPECT_EQ(lines[21], std::string(32, 'F'));  // red everywhere: plane 1 all set
  // The second plane's first row: 64 rows from index 21 end at 84, two more lines follow, and the
  // next data begins at 87.
  EXPECT_EQ(lines[87], std::string(32, '0'));  // blue plane empty
  EXPECT_EQ(lines[286], c.creator);
  // The last line is ended as well. With an empty creator the file therefore closes with an empty
  // line that still counts towards the 287.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// The memory is given in both spellings, "-m 4" as two arguments and "--memory=6" as one. An empty
// creator is a value of its own: it gives an empty last line and not the default "Creator:
// unknown.".
const PictureFileCase kPictureFileCases[] = {
    {"Defaults", {}, "Data Name:Picture1", "Creator: unknown."},
    {"Memory", {"-m", "4"}, "Data Name:Picture4", "Creator: unknown."},
    {"MemorySix", {"--memory=6"}, "Data Name:Picture6", "Creator: unknown."},
    {"Creator", {"--creator", "Made in the shed"}, "Data Name:Picture1", "Made in the shed"},
    {"EmptyCreator", {"--creator", ""}, "Data Name:Picture1", ""},
};
INSTANTIATE_TEST_SUITE_P(Options, ToCatWrites, ::testing::ValuesIn(kPictureFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToCatOutput, DashOReplacesTheDefaultName) {
  TempDir dir;
  // The output goes to another folder under a name with a space, so the path has to arrive as one
  // argument and be used whole.
  fs::create_directory(dir.path() / "out");
  WriteBytes(dir.File("sun.bmp"), Bitmap16(kRedIndex).bytes());
  const ProcessResult r =
      RunPixloomCli({"to-cat", "-o", dir.File("out/memory two.cat"), dir.File("sun.bmp")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "memory two.cat"));
  EXPECT_FALSE(fs::exists(dir.path() / "sun.Cat"));
}

TEST(ToCatOutput, NamesPassThroughAsGiven) {
  TempDir dir;
  WriteBytes(dir.File("-dash $HOME 'q'.bmp"), Bitmap16(kRedIndex).bytes());
  // "--" ends the options; without it the leading dash would make the name look like one. The name
  // is given relative to the working folder because a full path would not begin with a dash. The
  // dollar sign and quotes show that nothing on the way expands or strips them.
  const ProcessResult r =
      RunPixloomCli({"to-cat", "--", "-dash $HOME 'q'.bmp"}, dir.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.path() / "-dash $HOME 'q'.Cat"));
}

struct ExistingCase {
  const char* name;
  std::vector<std::string> options;
  int status;
  // True when a.Cat must hold a new picture afterwards, false when the old text must still be
  // there unchanged.
  bool replaced;
  const char* err_has;
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class ToCatExisting : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ToCatExisting, IsReplacedOnlyWithYes) {
  const ExistingCase& c = GetParam();
  TempDir dir;
  WriteBytes(dir.File("a.bmp"), Bitmap16(kBlueIndex).bytes());
  // Plain text stands in the output's place, so an untouched file can be told from a rewritten one
  // by its content.
  WriteText(dir.File("a.Cat"), "the old picture");
  std::vector<std::string> args{"to-cat"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(dir.File("a.bmp"));
  const ProcessResult r = RunPixloomCli(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  const std::string text = ReadText(dir.File("a.Cat"));
  if (c.replaced) {
    EXPECT_EQ(Lines(text).size(), 287u);
  } else {
    EXPECT_EQ(text, "the old picture");
  }
  if (*c.err_has) {
    EXPECT_THAT(r.err, HasSubstr(c.err_has));
  } else {
    EXPECT_EQ(r.err, "");
  }
}

// A case checks one piece of stderr, so the run without options appears twice: once for the
// question and once for the hint that names -y. The last case shows that agreeing to lose invalid
// colours is no consent to replace a file.
const ExistingCase kExistingCases[] = {
    {"YesReplaces", {"-y"}, 0, true, ""},
    {"NoTerminalAnswersNo", {}, 1, false, "already exist, Overwrite?\npixloom-cli: "},
    {"TheHintNamesTheFlag", {}, 1, false, "answered No: no terminal to ask (-y replaces"},
    {"IgnoreInvalidIsNoYes", {"--ignore-invalid"}, 1, false, "answered No"},
};
INSTANTIATE_TEST_SUITE_P(Output, ToCatExisting, ::testing::ValuesIn(kExistingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain test beside the fixture of the same name. The parameterised runs are registered as
// Output/ToCatExisting, so the two do not mix in one suite.
TEST(ToCatExisting, TheQuestionNamesTheOutputFile) {
  TempDir dir;
  WriteBytes(dir.File("a.bmp"), Bitmap16(kBlueIndex).bytes());
  WriteText(dir.File("a.Cat"), "old");
  // Both paths are given in full here, so the message has to repeat the input as it was typed and
  // show the output name derived from it, with its folder.
  const ProcessResult r = RunPixloomCli({"to-cat", dir.File("a.bmp")});
  EXPECT_THAT(r.err, HasSubstr("pixloom-cli: " + dir.File("a.bmp") + ": CatFile: '" +
                               dir.File("a.Cat") + "'\nalready exist, Overwrite?\n"));
}

struct InvalidCase {
  const char* name;
  std::vector<std::string> options;
  int status;
  // Whether a.Cat must exist afterwards; an aborted conversion must leave no file behind, not even
  // an empty one.
  bool written;
  const char* err_has;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class ToCatInvalidColours : public ::testing::TestWithParam<InvalidCase> {};

// Black beside red: black has no colour under the Windows palette.
TEST_P(ToCatInvalidColours, AbortOrTurnWhite) {
  const InvalidCase& c = GetParam();
  TempDir dir;
  // The picture starts all red and then has its first 64 cells made black. Cells run along the
  // rows, so these are x = 0 to 63 of row 0, and the boundary lies between (63, 0) and (64, 0).
  Indices indices(kPictureCells, kRedIndex);
  for (int x = 0; x < 64; ++x)
    indices[static_cast<std::size_t>(x)] = kBlackIndex;  // top row, left half
  WriteBytes(dir.File("a.bmp"), Bitmap16::FromIndices(indices).bytes());
  std::vector<std::string> args{"to-cat"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(dir.File("a.bmp"));
  const ProcessResult r = RunPixloomCli(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(fs::exists(dir.File("a.Cat")), c.written);
  if (*c.err_has) {
    EXPECT_THAT(r.err, HasSubstr(c.err_has));
  } else {
    EXPECT_EQ(r.err, "");
  }
  // Nothing was written, so there is no picture to convert back.
  if (!c.written) return;

  // The picture comes back with black as white (or as blue).
  ASSERT_EQ(RunPixloomCli({"to-bmp", "-y", dir.File("a.Cat")}).status, 0);
  // This is the bitmap to-bmp has just made, not the source from above: both are called a.bmp,
  // which is why that run needs -y. Its status is asserted first because after a failed run the
  // old source would be read here instead.
  const auto bitmap = DecodeBitmap(ReadBytes(dir.File("a.bmp")));
  ASSERT_TRUE(bitmap);
  // Compares the whole list of options, so a case that combines --black-to-blue with another
  // option would be taken for one that turns black white.
  const bool blue = c.options == std::vector<std::string>{"--black-to-blue"};
  EXPECT_EQ(bitmap->At(0, 0), blue ? DisplayColour(kBlue) : DisplayColour(kWhite));
  // The last black pixel, the first red one beside it and the start of the next row: together they
  // catch a change that spreads too far or stops short.
  EXPECT_EQ(bitmap->At(63, 0), blue ? DisplayColour(kBlue) : DisplayColour(kWhite));
  EXPECT_EQ(bitmap->At(64, 0), DisplayColour(kRed));
  EXPECT_EQ(bitmap->At(0, 1), DisplayColour(kRed));
}

// The first two cases are the same run, checked once for the question and once for the answer
// given without a terminal. -y answers for replacing files, not for losing colours, so it still
// aborts; --black-to-blue leaves no invalid colour and hence no question.
const InvalidCase kInvalidCases[] = {
    {"NoTerminalAborts",
     {},
     1,
     false,
     "invalid colors.\nTry using the other palette: --palette casio.\nOr convert it with "
     "'pixloom-cli import', which reads a bitmap by its colours.\n- Choose 'ignore' to convert "
     "these colors to white.\npixloom-cli: "},
    {"TheHintNamesTheFlag",
     {},
     1,
     false,
     "answered Abort: no terminal to ask (--ignore-invalid turns these colours white)"},
    {"YesIsNoIgnore", {"-y"}, 1, false, "answered Abort"},
    {"IgnoreInvalidTurnsWhite", {"--ignore-invalid"}, 0, true, ""},
    {"BlackToBlueAsksNothing", {"--black-to-blue"}, 0, true, ""},
};
INSTANTIATE_TEST_SUITE_P(Colours, ToCatInvalidColours, ::testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToCatBatch, ARefusedInputDoesNotStopTheOthers) {
  TempDir dir;
  WriteBytes(dir.File("one.bmp"), Bitmap16(kRedIndex).bytes());
  // Has a bitmap's extension but not its content, so it must be refused for what it holds.
  WriteText(dir.File("text.bmp"), std::string(5000, 'x'));
  WriteBytes(dir.File("three.bmp"), Bitmap16(kBlueIndex).bytes());
  WriteBytes(dir.File("wide.bmp"), Bitmap16(kRedIndex).Width(384).bytes());
  // The good inputs stand first and last: three.bmp is converted only if the run goes on after
  // three refusals in a row.
  const ProcessResult r =
      RunPixloomCli({"to-cat", "one.bmp", "missing.bmp", "text.bmp", "wide.bmp", "three.bmp"},
                    dir.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::exists(dir.path() / "one.Cat"));
  EXPECT_TRUE(fs::exists(dir.path() / "three.Cat"));
  EXPECT_FALSE(fs::exists(dir.path() / "missing.Cat"));
  EXPECT_FALSE(fs::exists(dir.path() / "text.Cat"));
  EXPECT_FALSE(fs::exists(dir.path() / "wide.Cat"));
  // Compared whole, which also proves that the converted inputs say nothing and that the messages
  // keep the order of the command line. The count covers the missing, the invalid and the wide
  // file: 3 of 5.
  EXPECT_EQ(r.err,
            "pixloom-cli: missing.bmp: no such file\n"
            "pixloom-cli: text.bmp: Inputfile is not a valid windows bitmap.\n"
            "pixloom-cli: wide.bmp: InputFile has not the right image size.\n"
            "Size must be 128 X 64.\nCurrent size: 384 X 64.\n"
            "pixloom-cli: 3 of 5 inputs not converted\n");
}

TEST(ToCatBatch, TheSampleConverts) {
  TempDir dir;
  // The sample is copied because the default output lands beside its input; converting it in place
  // would write into the examples folder.
  fs::copy_file(PIXLOOM_EXAMPLES "/pixloom-sample.bmp", dir.path() / "sample.bmp");
  const ProcessResult r = RunPixloomCli({"to-cat", "-m", "2", "sample.bmp"}, dir.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  // at() throws when the file is too short, which GoogleTest reports as a failure, where [] would
  // read past the end.
  EXPECT_EQ(Lines(ReadText(dir.File("sample.Cat"))).at(6), "Data Name:Picture2");
}

// ---------------------------------------------------------------- to-bmp

// A picture file made by to-cat from a bitmap of one colour.
std::string MakePictureFile(const TempDir& dir, const std::string& name, std::uint8_t index) {
  // For "red.cat" this is red.cat.source.bmp, a name that cannot clash with the red.bmp a test
  // expects from to-bmp later on.
  const std::string bitmap = dir.File(name + ".source.bmp");
  WriteBytes(bitmap, Bitmap16(index).bytes());
  const std::string cat = dir.File(name);
  const ProcessResult r = RunPixloomCli({"to-cat", "-y", "-o", cat, bitmap});
  // An EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
  // the test carries on and may fail again further down.
  EXPECT_EQ(r.status, 0) << r.err;
  // With the source gone, the picture file is what remains of this call in the folder.
  fs::remove(bitmap);
  // The text is returned so that a caller can join several into one file with more than one
  // picture.
  return ReadText(cat);
}

TEST(ToBmpNames, APictureFileGivesBaseThenNumberedNames) {
  TempDir dir;
  const std::string red = MakePictureFile(dir, "red.cat", kRedIndex);
  const std::string blue = MakePictureFile(dir, "blue.cat", kBlueIndex);
  // Three picture files end to end make one input with three pictures. The extension in capitals
  // must be dropped from the base just like .cat, giving three.bmp, three[2].bmp and three[3].bmp.
  WriteText(dir.File("three.CAT"), red + blue + red);
  const ProcessResult r = RunPixloomCli({"to-bmp", "red.cat", "three.CAT"}, dir.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ExpectAllPixels(dir.File("red.bmp"), DisplayColour(kRed));
  // A single picture gets the plain name and no numbered one beside it.
  EXPECT_FALSE(fs::exists(dir.File("red[2].bmp")));
  ExpectAllPixels(dir.File("three.bmp"), DisplayColour(kRed));
  ExpectAllPixels(dir.File("three[2].bmp"), DisplayColour(kBlue));
  ExpectAllPixels(dir.File("three[3].bmp"), DisplayColour(kRed));
}

TEST(ToBmpNames, DashOSetsTheBase) {
  TempDir dir;
  const std::string red = MakePictureFile(dir, "red.cat", kRedIndex);
  WriteText(dir.File("two.cat"), red + red);
  // The folder's name has a dot while the base "sky" has none: an extension looked for in the
  // whole path would cut it at "out" and put the second bitmap in the wrong place.
  fs::create_directory(dir.path() / "out.d");
  const ProcessResult r =
      RunPixloomCli({"to-bmp", "-o", "out.d/sky", "two.cat"}, dir.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  // The first picture takes the name itself, extension or not.
  ExpectAllPixels(dir.File("out.d/sky"), DisplayColour(kRed));
  ExpectAllPixels(dir.File("out.d/sky[2].bmp"), DisplayColour(kRed));
  EXPECT_FALSE(fs::exists(dir.path() / "two.bmp"));
}

TEST(ToBmpNames, ABackupGivesSixNumberedBitmaps) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "--keep-temp" : "default");
    // A new folder for each round; in a shared one the second run would meet the first one's
    // bitmaps and ask about replacing them.
    TempDir dir;
    // Picture k: red, blue, green, white, red and blue (blue), all three (green).
    const std::vector<std::uint8_t> image =
        BackupImage({SolidPlanes(1), SolidPlanes(2), SolidPlanes(4), SolidPlanes(0), SolidPlanes(3),
                     SolidPlanes(7)});
    WriteText(dir.File("calc.cat"), BackupText(image));
    std::vector<std::string> args{"to-bmp"};
    if (keep) args.push_back("--keep-temp");
    args.push_back("calc.cat");
    const ProcessResult r = RunPixloomCli(args, dir.path().string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // In the order of the backup's memories. Where planes overlap, the one with the higher number
    // shows: 3 sets red and blue and displays blue, 7 sets all three and displays green.
    const Rgb expected[] = {DisplayColour(kRed),   DisplayColour(kBlue), DisplayColour(kGreen),
                            DisplayColour(kWhite), DisplayColour(kBlue), DisplayColour(kGreen)};
    for (int k = 1; k <= 6; ++k)
      ExpectAllPixels(dir.File("calc" + std::to_string(k) + ".bmp"), expected[k - 1]);
    // A backup numbers its bitmaps from calc1.bmp and uses no bare base name, unlike a file of
    // pictures, whose first bitmap is not numbered.
    EXPECT_FALSE(fs::exists(dir.File("calc.bmp")));
    EXPECT_EQ(fs::exists(dir.File("calc.tmp")), keep);
    if (keep) {
      // The kept file holds the backup's bytes as decoded from the text, the same ones BackupText
      // was given.
      EXPECT_EQ(ReadBytes(dir.File("calc.tmp")), image);
    }
  }
}

#ifndef _WIN32
// `mkfifo f.Cat; cat f.Cat > out & pixloom-cli to-cat -y -o f.Cat s.bmp`: the
// FIFO, asked about as an existing output, is opened once, for its reader.
TEST(ToCatOutput, AFifoWithAReaderGetsThePictureFile) {
  TempDir dir;
  const std::string bitmap = dir.File("s.bmp"), fifo = dir.File("f.Cat");
  fs::copy_file(PIXLOOM_EXAMPLES "/pixloom-sample.bmp", bitmap);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader comes before the program: opening a FIFO for writing normally waits until somebody
  // has it open for reading.
  FifoReader reader(fifo);
  ASSERT_TRUE(reader.opened());
  const pid_t pid = StartProgram(PIXLOOM_CLI_PATH, {"to-cat", "-y", "-o", fifo, bitmap});
  ASSERT_GT(pid, 0);
  // A program that waits for a reader that has gone is ended.
  EXPECT_EQ(WaitProgram(pid, 60'000), 0);
  const std::vector<std::uint8_t> received = reader.Received();

  // The same bitmap converted to an ordinary file serves as the measure for what came through the
  // FIFO.
  const ProcessResult reference =
      RunPixloomCli({"to-cat", "-o", "ref.Cat", "s.bmp"}, dir.path().string());
  ASSERT_EQ(reference.status, 0) << reference.err;
  // The two runs happen at different moments, so the time is taken out of both texts before they
  // are compared.
  EXPECT_EQ(WithoutTime(std::string(received.begin(), received.end())),
            WithoutTime(ReadText(dir.File("ref.Cat"))));
  // The program must write into the FIFO; deleting it and creating a regular file of that name
  // would leave the reader with nothing.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A script's pipeline: "-" and /dev/stdout in pipes, as a shell makes them.
struct PipeCase {
  const char* name;
  std::vector<std::string> args;       // IN: the input file
  // A file in the test's folder: sample.bmp, or the sample.Cat that the test makes before it uses
  // this name.
  const char* fed;                     // IN, and what standard input holds
  std::vector<std::string> reference;  // the same with files: REF is the output
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class Pipes : public ::testing::TestWithParam<PipeCase> {};

TEST_P(Pipes, CarryWhatTheFilesWould) {
  const PipeCase& c = GetParam();
  TempDir dir;
  fs::copy_file(PIXLOOM_EXAMPLES "/pixloom-sample.bmp", dir.path() / "sample.bmp");
  // Makes sample.Cat, which the cases that start from a picture file need.
  ASSERT_EQ(RunPixloomCli({"to-cat", "sample.bmp"}, dir.path().string()).status, 0);
  // Both runs read this one copy, so they differ in how the data travels and not in the data. The
  // copy has no extension, so the format must be recognised without one.
  fs::copy_file(dir.path() / c.fed, dir.path() / "IN");
  const ProcessResult reference = RunPixloomCli(c.reference, dir.path().string());
  ASSERT_EQ(reference.status, 0) << reference.err;
  // Standard input is filled with the contents of IN in every case, also where the arguments name
  // the file and standard input is not what the program is told to read.
  const ProcessResult r =
      RunProgramInPipes(PIXLOOM_CLI_PATH, c.args, dir.path().string(), ReadText(dir.File("IN")));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // EXPECT_TRUE around the comparison keeps a mismatch from printing two whole files, which may be
  // binary; the size is enough for a first clue.
  EXPECT_TRUE(WithoutTime(r.out) == WithoutTime(ReadText(dir.File("REF"))))
      << r.out.size() << " bytes";
}

// "-" as the input reads standard input, and without -o the result then goes to standard output.
// With a named input the output has to be asked for, as "-" or /dev/stdout. In the first case REF
// and the piped bytes must agree for memory 2.
const PipeCase kPipeCases[] = {
    {"ToCat", {"to-cat", "-m", "2", "-"}, "sample.bmp", {"to-cat", "-m", "2", "-o", "REF", "IN"}},
    {"ToCatToDevStdout",
     {"to-cat", "-y", "-o", "/dev/stdout", "IN"},
     "sample.bmp",
     {"to-cat", "-o", "REF", "IN"}},
    {"ToBmp", {"to-bmp", "-"}, "sample.Cat", {"to-bmp", "-o", "REF", "IN"}},
#ifdef PIXLOOM_IMPORT
    // PNG files are written where the picture libraries are there.
    {"ToBmpPng",
     {"to-bmp", "--format", "png", "-o", "-", "IN"},
     "sample.Cat",
     {"to-bmp", "--format", "png", "-o", "REF", "IN"}},
    {"Import",
     {"import", "--dither", "none", "-"},
     "sample.bmp",
     {"import", "--dither", "none", "-o", "REF", "IN"}},
#endif
};
INSTANTIATE_TEST_SUITE_P(StandardStreams, Pipes, ::testing::ValuesIn(kPipeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// FIFOs are POSIX's.
TEST(ToBmpOutput, AFifoWhoseReaderGoesFailsTheWriteWithoutKillingTheBatch) {
  TempDir dir;
  MakePictureFile(dir, "red.cat", kRedIndex);
  const std::string fifo = dir.File("out.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader makes the FIFO hold 4 KiB, waits until the writer has filled
  // it and is blocked on the rest of the bitmap, then goes away.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK lets the open return although no writer exists yet. O_CLOEXEC matters as much: a
  // program started with a copy of this descriptor would itself count as a reader, and its write
  // would go on waiting after the test had closed its own.
  ASSERT_GE(reader, 0);
  // On success the call returns the capacity that was set, so the check also proves that the pipe
  // holds at least 4096 bytes.
  ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  // The thread has to be running before the program starts, since RunPixloomCli returns when the
  // program has ended, and the program cannot end before the reader leaves.
  std::thread leave([reader] {
    int queued = 0;
    // Looks every 10 ms and gives up after 10'000 ms, so the descriptor is closed and the test can
    // finish even if nothing arrives.
    for (int waited = 0; waited < 10'000 && queued < 4096; waited += 10) {
      ::ioctl(reader, FIONREAD, &queued);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(reader);
  });
  const ProcessResult r =
      RunPixloomCli({"to-bmp", "-y", "-o", "out.bmp", "red.cat"}, dir.path().string());
  // Joined before the checks: destroying a thread that is still joinable would end the whole test
  // program.
  leave.join();
  // Status 1 means the program ended by itself. Writing to a pipe without a reader raises SIGPIPE,
  // which by default would kill it before it could report anything.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Cannot write file"));
  EXPECT_TRUE(fs::is_fifo(fifo));
}
#endif

TEST(ToBmpExisting, TheFirstBitmapIsReplacedOnlyWithYes) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "-y" : "no terminal");
    TempDir dir;
    const std::string red = MakePictureFile(dir, "sky.cat", kRedIndex);
    // Two pictures in one file, so there are two outputs, and both are given old contents to lose.
    WriteText(dir.File("sky.cat"), red + red);
    WriteText(dir.File("sky.bmp"), "old first");
    WriteText(dir.File("sky[2].bmp"), "old second");
    std::vector<std::string> args{"to-bmp", "sky.cat"};
    // Inserted after the command, which gives: to-bmp -y sky.cat.
    if (yes) args.insert(args.begin() + 1, "-y");
    const ProcessResult r = RunPixloomCli(args, dir.path().string());
    EXPECT_EQ(r.status, yes ? 0 : 1) << r.err;
    if (yes) {
      EXPECT_EQ(r.err, "");
      ExpectAllPixels(dir.File("sky.bmp"), DisplayColour(kRed));
      ExpectAllPixels(dir.File("sky[2].bmp"), DisplayColour(kRed));
    } else {
      // One question, about the first bitmap. The No ends the conversion of this input, so
      // sky[2].bmp is neither asked about nor touched.
      EXPECT_EQ(r.err,
                "pixloom-cli: sky.cat: Bitmap 'sky.bmp'\nalready exist, Overwrite?\n"
                "pixloom-cli: sky.cat: answered No: no terminal to ask (-y replaces existing "
                "files)\n");
      EXPECT_EQ(ReadText(dir.File("sky.bmp")), "old first");
      EXPECT_EQ(ReadText(dir.File("sky[2].bmp")), "old second");
    }
  }
}

TEST(ToBmpBatch, AFileWithoutAPictureFailsAndTheOthersConvert) {
  TempDir dir;
  MakePictureFile(dir, "a.cat", kBlueIndex);
  // Begins with a line that could belong to a picture file but holds no picture, so the extension
  // and first line must not be enough to accept it.
  WriteText(dir.File("notes.cat"), "Colors:4\r\nnothing here\r\n");
  MakePictureFile(dir, "c.cat", kRedIndex);
  // The failing inputs stand between two good ones, and c.cat at the end shows that the run
  // continues after them.
  const ProcessResult r =
      RunPixloomCli({"to-bmp", "a.cat", "notes.cat", "gone.cat", "c.cat"}, dir.path().string());
  EXPECT_EQ(r.status, 1);
  ExpectAllPixels(dir.File("a.bmp"), DisplayColour(kBlue));
  ExpectAllPixels(dir.File("c.bmp"), DisplayColour(kRed));
  EXPECT_FALSE(fs::exists(dir.File("notes.bmp")));
  EXPECT_EQ(r.err,
            "pixloom-cli: notes.cat: File doesn't contain a .Cat picture.\n"
            "pixloom-cli: gone.cat: no such file\n"
            "pixloom-cli: 2 of 4 inputs not converted\n");
}

// The temporary file is deleted however a backup's run ends, unless
// --keep-temp asks for it: after a bad pair, an image too big, or a bitmap
// that cannot be written (no folder for -o).
TEST(ToBmpBatch, AFailedBackupKeepsItsTemporaryFileOnlyWithKeepTemp) {
  struct Case {
    const char* what;
    std::string text;
    // Empty when the case runs without -o.
    std::string output;  // -o
    // The bytes bad.tmp must hold when it is kept, which may be fewer than the backup announces.
    std::vector<std::uint8_t> temp;
  };
  // One size for a refused image; the bytes are all alike because only their number matters here.
  const std::vector<std::uint8_t> big(130'001, 0x5A);
  // In the first case "0A1B" decodes to 0A and 1B before "zz" stops it, so the temporary file
  // holds those two bytes. In the second the image is decoded in full and refused afterwards. In
  // the third decoding succeeds, but the folder "out" is never made.
  const Case cases[] = {
      {"bad pair", "Data Name:Backup\r\n%Data Record\r\n0A1B\r\nzz\r\nend\r\n", "", {0x0A, 0x1B}},
      {"image too big", BackupText(big), "", big},
      {"no output folder", BackupText(BackupImage(SixPictures())), "out/calc.bmp",
       BackupImage(SixPictures())},
  };
  for (const Case& c : cases) {
    for (const bool keep : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (keep ? ", --keep-temp" : ""));
      TempDir dir;
      WriteText(dir.File("bad.cat"), c.text);
      std::vector<std::string> args{"to-bmp"};
      if (keep) args.push_back("--keep-temp");
      if (!c.output.empty()) args.insert(args.end(), {"-o", c.output});
      args.push_back("bad.cat");
      const ProcessResult r = RunPixloomCli(args, dir.path().string());
      EXPECT_EQ(r.status, 1);
      EXPECT_THAT(r.err, HasSubstr("pixloom-cli: bad.cat: "));
      EXPECT_FALSE(fs::exists(dir.File("bad1.bmp")));
      // The temporary file is named after the input even when -o gives another base, so bad.tmp is
      // the name to look for in all three cases.
      EXPECT_EQ(fs::exists(dir.File("bad.tmp")), keep);
      if (keep) {
        EXPECT_EQ(ReadBytes(dir.File("bad.tmp")), c.temp);
      }
    }
  }
}

// ---------------------------------------------------------------- own input

// An output that is the command's own input, under its own name, another
// spelling or a link, is refused before anything is written: the input
// stays whole, the run counts it as not converted.
enum class InputKind { kBitmap, kPictureFile, kTwoPictures, kBackup };

struct OwnInputCase {
  const char* name;
  // Decides what the input is filled with; the extension in its name need not match, as b3.bmp
  // holding a backup shows.
  InputKind kind;
  const char* input;
  const char* link;  // another name for the input, "" for none
  bool symbolic;     // a symbolic link rather than a hard one
  std::vector<std::string> args;
  int status;
  const char* err;  // the whole of stderr
  // False where other outputs are still written; the test then checks the input, the status and
  // stderr but not the folder's contents.
  bool refused;     // nothing at all written
};

void PrintTo(const OwnInputCase& c, std::ostream* os) { *os << c.name; }

class OwnInput : public ::testing::TestWithParam<OwnInputCase> {};

TEST_P(OwnInput, IsNeverWrittenOver) {
  const OwnInputCase& c = GetParam();
#ifdef _WIN32
  if (c.symbolic) GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
  TempDir dir;
  const std::string input = dir.File(c.input);
  // Each kind gives a different number of outputs from one input: one for a bitmap or a single
  // picture, two for two pictures, six for a backup.
  switch (c.kind) {
    case InputKind::kBitmap:
      WriteBytes(input, Bitmap16(kRedIndex).bytes());
      break;
    case InputKind::kPictureFile:
      WriteText(input, PictureFileText(RandomPlanes(1)));
      break;
    case InputKind::kTwoPictures:
      WriteText(input, PictureFileText(RandomPlanes(1)) + PictureFileText(RandomPlanes(2)));
      break;
    case InputKind::kBackup:
      WriteText(input, BackupText(BackupImage(SixPictures())));
      break;
  }
  // The names the folder must hold after a refused run: the input and, where there is one, its
  // link.
  std::vector<std::string> names{c.input};
  if (*c.link) {
    // A symbolic link's target is resolved from the folder the link is in, so the bare name is
    // enough; a hard link has to be given the file's real path.
    if (c.symbolic)
      fs::create_symlink(c.input, dir.path() / c.link);
    else
      fs::create_hard_link(input, dir.path() / c.link);
    names.push_back(c.link);
    // Sorted because a directory iterator promises no order; the list read afterwards is sorted
    // too, so the two can be compared directly.
    std::sort(names.begin(), names.end());
  }
  // Taken before the run and compared by bytes after it, also in the cases where the command
  // succeeds.
  const std::vector<std::uint8_t> before = ReadBytes(input);

  const ProcessResult r = RunPixloomCli(c.args, dir.path().string());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(ReadBytes(input), before);
  if (c.refused) {
    // The list catches any leftover: an output made before the refusal, an empty file or a
    // backup's temporary file.
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, names);
  }
}

// Some clashes cannot be seen in the names typed. in.bmp leads to in.Cat, which is a link back to
// it; base b.bmp leads to b3.bmp for the third memory. With two pictures the clash is at
// out[2].bmp, yet out.bmp must not appear either, so the second name has to be checked before the
// first bitmap is written.
const OwnInputCase kOwnInputCases[] = {
    {"ToCatWithItsInputAsOutput",
     InputKind::kBitmap,
     "in.bmp",
     "",
     false,
     {"to-cat", "-y", "-o", "in.bmp", "in.bmp"},
     1,
     "pixloom-cli: in.bmp: The picture file would replace the bitmap it is made from; name "
     "another with -o.\n",
     true},
    {"ToCatWithItsInputSpelledOtherwise",
     InputKind::kBitmap,
     "in.bmp",
     "",
     false,
     {"to-cat", "-y", "-o", "./in.bmp", "in.bmp"},
     1,
     "pixloom-cli: in.bmp: The picture file would replace the bitmap it is made from; name "
     "another with -o.\n",
     true},
    {"ToCatOntoAHardLinkOfItsInput",
     InputKind::kBitmap,
     "in.bmp",
     "in.Cat",
     false,
     {"to-cat", "-y", "in.bmp"},
     1,
     "pixloom-cli: in.bmp: The picture file would replace the bitmap it is made from; name "
     "another with -o.\n",
     true},
    {"ToBmpWithItsInputAsOutput",
     InputKind::kPictureFile,
     "in.Cat",
     "",
     false,
     {"to-bmp", "-y", "-o", "in.Cat", "in.Cat"},
     1,
     "pixloom-cli: in.Cat: 'in.Cat' would replace the file it is made from; name another "
     "with -o.\n",
     true},
    {"ToBmpSecondPictureOntoALinkOfItsInput",
     InputKind::kTwoPictures,
     "two.cat",
     "out[2].bmp",
     true,
     {"to-bmp", "-y", "-o", "out.bmp", "two.cat"},
     1,
     "pixloom-cli: two.cat: 'out[2].bmp' would replace the file it is made from; name another "
     "with -o.\n",
     true},
    {"ToBmpBackupMemoryOntoItsInput",
     InputKind::kBackup,
     "b3.bmp",
     "",
     false,
     {"to-bmp", "-y", "-o", "b.bmp", "b3.bmp"},
     1,
     "pixloom-cli: b3.bmp: 'b3.bmp' would replace the file it is made from; name another "
     "with -o.\n",
     true},
    // A backup's base names none of its outputs: it converts.
    {"ToBmpBackupBaseIsNoOutput",
     InputKind::kBackup,
     "calc.cat",
     "",
     false,
     {"to-bmp", "-y", "-o", "calc.cat", "calc.cat"},
     0,
     "",
     false},
    // The other five memories are written.
    {"ExtractMemoryOntoItsInput",
     InputKind::kBackup,
     "b3.Cat",
     "",
     false,
     {"extract", "-y", "-o", "b.Cat", "b3.Cat"},
     1,
     "pixloom-cli: b3.Cat: 'b3.Cat' is the backup itself; name another base with -o.\n",
     false},
#ifdef PIXLOOM_IMPORT
    {"ImportBitmapWithItsInputAsOutput",
     InputKind::kBitmap,
     "in.bmp",
     "",
     false,
     {"import", "-y", "--bmp", "-o", "./in.bmp", "in.bmp"},
     1,
     "pixloom-cli: in.bmp: The bitmap would replace the picture it is made from; name another "
     "with -o.\n",
     true},
    {"ImportPictureFileWithItsInputAsOutput",
     InputKind::kBitmap,
     "in.bmp",
     "",
     false,
     {"import", "-y", "-o", "in.bmp", "in.bmp"},
     1,
     "pixloom-cli: in.bmp: The picture file would replace the picture it is made from; name "
     "another with -o.\n",
     true},
    {"ImportPictureFileOntoAHardLinkOfItsInput",
     InputKind::kBitmap,
     "in.bmp",
     "in.Cat",
     false,
     {"import", "-y", "in.bmp"},
     1,
     "pixloom-cli: in.bmp: The picture file would replace the picture it is made from; name "
     "another with -o.\n",
     true},
#endif
};
INSTANTIATE_TEST_SUITE_P(Commands, OwnInput, ::testing::ValuesIn(kOwnInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- names with escapes

#ifndef _WIN32
// Names Windows does not allow, so POSIX's only.

// A name that sets the terminal's title, one that clears the screen.
constexpr char kTitleName[] = "\x1b]0;pwned\x07.Cat";
// A \x escape takes in as many hex digits as follow it; the "[" ends this one after 1b. A name
// that went on with a letter from a to f would need the literal split in two.
constexpr char kClearName[] = "\x1b[2J.Cat";

struct EscapedNameCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  // A std::string, as is err, because the usage error's text is put together when the program
  // starts.
  std::string out;  // the whole of stdout
  std::string err;  // the whole of stderr
};

void PrintTo(const EscapedNameCase& c, std::ostream* os) { *os << c.name; }

class EscapedNames : public ::testing::TestWithParam<EscapedNameCase> {};

// Whatever goes to the console shows each control character of a name as
// \xNN; the program's own texts stay as they are.
TEST_P(EscapedNames, ShowOnTheConsole) {
  const EscapedNameCase& c = GetParam();
  TempDir dir;
  // A valid file with one picture under the awkward name, for the info and to-bmp cases.
  fs::copy_file(std::string(PIXLOOM_TEST_DATA) + "/cat/corners.cat", dir.File(kTitleName));
  // Takes the place of the bitmap to-bmp would write, which is what brings up the question in that
  // case.
  WriteText(dir.File("\x1b]0;pwned\x07.bmp"), "an old bitmap");
  // Data line 9 a digit short: a finding at line 30 and one at line 87.
  std::string text = PictureFileText(RandomPlanes(1));
  WriteText(dir.File(kClearName), text.erase(300 + 34 * 8, 1));
  const ProcessResult r = RunPixloomCli(c.args, dir.path().string());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

// Findings of check are its result and go to stdout, though the status is 1. In the missing
// input's name, \xc2\x9b is the UTF-8 form of the control character U+009B and shows as two
// escapes, one to a byte. In the usage error the typed command is escaped while the newlines of
// the usage text stay real.
const EscapedNameCase kEscapedNameCases[] = {
    {"Info",
     {"info", kTitleName},
     0,
     "\\x1b]0;pwned\\x07.Cat: picture file, 1 picture\n"
     "  picture 1 (line 21): Data Name:Picture1 (memory 1): red 1, blue 1, green 2\n",
     ""},
    {"Check",
     {"check", kClearName},
     1,
     "\\x1b[2J.Cat:30: data line of 31 characters, not 32: the conversions read the digits at "
     "fixed places, so those after it are read shifted\n"
     "\\x1b[2J.Cat:87: the digits of colour block 'Color:2' start 1 character earlier than the "
     "conversions read them: its plane, and any after it, is read shifted\n",
     ""},
    {"AMissingInput",
     {"to-cat", "\x1b]0;pwned\x07\x7f\xc2\x9b.bmp"},
     1,
     "",
     "pixloom-cli: \\x1b]0;pwned\\x07\\x7f\\xc2\\x9b.bmp: no such file\n"},
    // The name within the question as well as before it.
    {"TheQuestion",
     {"to-bmp", kTitleName},
     1,
     "",
     "pixloom-cli: \\x1b]0;pwned\\x07.Cat: Bitmap '\\x1b]0;pwned\\x07.bmp'\n"
     "already exist, Overwrite?\n"
     "pixloom-cli: \\x1b]0;pwned\\x07.Cat: answered No: no terminal to ask (-y replaces "
     "existing files)\n"},
    {"AUsageError",
     {"\x1b[2J"},
     2,
     "",
     "pixloom-cli: unknown command '\\x1b[2J'\n" + std::string(UsageText())},
};
INSTANTIATE_TEST_SUITE_P(Commands, EscapedNames, ::testing::ValuesIn(kEscapedNameCases),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace pixloom::testing
