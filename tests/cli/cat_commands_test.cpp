// info, check and extract, run as the real binary on files in a temporary
// folder: what they print, their exit statuses, and the files extract writes
// against those to-cat and to-bmp write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cli_support/picture_image.h"
#include "core/model/picture.h"
#include "tests/cli/cli_test_util.h"
#include "tests/support/builders.h"
#include "tests/support/picture_cells.h"
#include "tests/support/python.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

namespace pixloom::testing {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;

std::string Data(const std::string& name) {
  return std::string(PIXLOOM_TEST_DATA) + "/cat/" + name;
}

// A picture file to-cat would write, with one data line a digit short.
std::string ShortLinePictureFile() {
  std::string text = PictureFileText(RandomPlanes(1));
  // A data line is 32 digits plus CR LF, 34 characters. Offset 300 falls in the first one, and 34
  // * 8 moves 272 characters on into the ninth, so the character taken out at 572 is one digit and
  // its line is left with 31.
  return text.erase(300 + 34 * 8, 1);  // data line 9, file line 30
}

// ---------------------------------------------------------------- what they print

struct PrintCase {
  const char* name;
  std::vector<std::string> args;
  // 0 for success, 1 when a file could not be handled or check found something, 2 for a wrong
  // command line.
  int status;
  const char* out;      // the whole of stdout
  const char* err_has;  // "" for an empty stderr
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class Prints : public ::testing::TestWithParam<PrintCase> {};

// Each row gets a new folder with the same files, whether it uses them or not, so no row can see
// what another one wrote.
TEST_P(Prints, ItsReportAndStatus) {
  const PrintCase& c = GetParam();
  TempDir dir;
  // The program runs inside this folder with bare file names, which keeps its output away from the
  // test data and the folder's own path out of the expected messages.
  fs::copy_file(Data("corners.cat"), dir.File("corners.cat"));
  fs::copy_file(Data("backup.cat"), dir.File("backup.cat"));
  WriteText(dir.File("short.cat"), ShortLinePictureFile());
  WriteText(dir.File("notes.txt"), "Color:2\r\n");
  WriteText(dir.File("bad.cat"), Lines(BackupText(BackupImage(SixPictures())))[0] +
                                     "\r\nData Name:Backup\r\n%Data Record\r\n00G0\r\n%End\r\n");
  // What to-bmp warns of, or not: the fixtures with their lines ending in LF
  // alone, cut short, or followed by more lines.
  const std::string corners = ReadText(Data("corners.cat"));
  std::string lf = corners;
  // With CR gone, a line end is one character and not two, so the digits after Color:1 begin one
  // character sooner than the conversion reads them. That is the 1 character in the warning the
  // row expects.
  std::erase(lf, '\r');
  WriteText(dir.File("lf.cat"), lf);
  // Of the 500 characters kept, Color:3 and its line end take 9. The other 491 are 14 data lines
  // of 34 characters and a piece of the fifteenth, where a plane has 64.
  WriteText(dir.File("cut.cat"), corners.substr(0, corners.find("Color:3") + 500));
  // A byte takes two digits, so 20,000 characters hold fewer than 10,000 bytes of the 19,483.
  // Pictures 1 and 2 end by byte 7195 and survive; the third runs from there to 10267 and is the
  // first to be cut, hence entry 3 in the expected warning.
  WriteText(dir.File("cut-backup.cat"), ReadText(Data("backup.cat")).substr(0, 20'000));
  WriteText(dir.File("more.cat"), corners + "more\r\n");
  const ProcessResult r = RunPixloomCli(c.args, dir.path().string());
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  // An empty err_has asks for silence and is compared in full; a substring search for it would
  // match whatever was printed.
  if (*c.err_has)
    EXPECT_THAT(r.err, HasSubstr(c.err_has));
  else
    EXPECT_EQ(r.err, "");
}

// A file that fails does not stop the run: InfoOfNeither and InfoOfAMissingFile still report
// corners.cat and end with 1. What info learns about a file goes to stdout, a missing file to
// stderr. Warnings of to-bmp leave its status at 0. The backup positions are 3072 apart, three
// planes of 128 by 64 bits, from 1051 to 16411, and the last picture ends at 19483, the image
// size. In picture files the colour blocks begin 66 lines apart, at 21, 87 and 153, the lines the
// findings name.
const PrintCase kPrintCases[] = {
    {"InfoOfAPictureFile",
     {"info", "corners.cat"},
     0,
     "corners.cat: picture file, 1 picture\n"
     "  picture 1 (line 21): Data Name:Picture1 (memory 1): red 1, blue 1, green 2\n",
     ""},
    {"InfoOfABackup",
     {"info", "backup.cat"},
     0,
     "backup.cat: backup, image of 19483 bytes\n"
     "  memory 1 at 1051: red 2190, blue 1057, green 1035 (589 pixels set in more than one "
     "plane, drawn in the highest one's colour)\n"
     "  memory 2 at 4123: red 1146, blue 2185, green 1058 (693 pixels set in more than one "
     "plane, drawn in the highest one's colour)\n"
     "  memory 3 at 7195: red 1140, blue 999, green 2205 (601 pixels set in more than one "
     "plane, drawn in the highest one's colour)\n"
     "  memory 4 at 10267: red 2221, blue 1135, green 990 (631 pixels set in more than one "
     "plane, drawn in the highest one's colour)\n"
     "  memory 5 at 13339: red 1086, blue 2196, green 992 (668 pixels set in more than one "
     "plane, drawn in the highest one's colour)\n"
     "  memory 6 at 16411: red 1084, blue 949, green 2342 (653 pixels set in more than one "
     "plane, drawn in the highest one's colour)\n",
     ""},
    {"InfoOfNeither",
     {"info", "notes.txt", "corners.cat"},
     1,
     "notes.txt: neither a picture file nor a backup: File doesn't contain a .Cat picture.\n"
     "corners.cat: picture file, 1 picture\n"
     "  picture 1 (line 21): Data Name:Picture1 (memory 1): red 1, blue 1, green 2\n",
     ""},
    {"InfoOfARefusedBackup",
     {"info", "bad.cat"},
     1,
     "bad.cat: backup that to-bmp refuses: '$G0' is not a valid integer value.\n",
     ""},
    {"InfoOfAMissingFile",
     {"info", "gone.cat", "corners.cat"},
     1,
     "corners.cat: picture file, 1 picture\n"
     "  picture 1 (line 21): Data Name:Picture1 (memory 1): red 1, blue 1, green 2\n",
     "pixloom-cli: gone.cat: no such file\n"},
    {"CheckOfCleanFiles", {"check", "corners.cat", "backup.cat"}, 0, "", ""},
    {"CheckOfFaults",
     {"check", "corners.cat", "short.cat", "notes.txt"},
     1,
     "short.cat:30: data line of 31 characters, not 32: the conversions read the digits at "
     "fixed places, so those after it are read shifted\n"
     "short.cat:87: the digits of colour block 'Color:2' start 1 character earlier than the "
     "conversions read them: its plane, and any after it, is read shifted\n"
     "notes.txt: no 'Color:1' and no line 'Data Name:Backup' among the first 21 lines: to-bmp "
     "refuses the file, saying \"File doesn't contain a .Cat picture.\"\n",
     ""},
    {"CheckOfABadPair",
     {"check", "bad.cat"},
     1,
     "bad.cat:4: 'G0' (column 3) is no pair of hexadecimal digits: to-bmp stops the backup "
     "here, saying \"'$G0' is not a valid integer value.\"\n",
     ""},
    {"CheckOfAMissingFile", {"check", "gone.cat"}, 1, "", "pixloom-cli: gone.cat: no such file\n"},
    {"CheckWithoutFiles", {"check", "--json"}, 2, "", "pixloom-cli: no input files\nusage:"},
    // to-bmp converts a file as it always has, and says so on stderr where
    // check finds that the conversion reads it otherwise than its writer
    // meant; never of a file read as meant, however it differs from the layout.
    {"ToBmpOfFilesReadAsMeant",
     {"to-bmp", "-y", "corners.cat", "backup.cat", "more.cat"},
     0,
     "",
     ""},
    {"ToBmpWarnsOfLfLineEnds",
     {"to-bmp", "lf.cat"},
     0,
     "",
     "pixloom-cli: lf.cat: warning: line 21: the digits of colour block 'Color:1' start 1 "
     "character earlier than the conversions read them: its plane, and any after it, is read "
     "shifted; 'pixloom-cli check' lists every finding\n"},
    {"ToBmpWarnsOfAPictureFileCutShort",
     {"to-bmp", "cut.cat"},
     0,
     "",
     "pixloom-cli: cut.cat: warning: line 153: colour block 'Color:3' has"},
    {"ToBmpWarnsOfAShortDataLine",
     {"to-bmp", "short.cat"},
     0,
     "",
     "pixloom-cli: short.cat: warning: line 30: "},
    {"ToBmpWarnsOfABackupCutShort",
     {"to-bmp", "cut-backup.cat"},
     0,
     "",
     "pixloom-cli: cut-backup.cat: warning: line 43: picture table entry 3 points at byte"},
    {"ExtractOfAPictureFile",
     {"extract", "corners.cat"},
     1,
     "",
     "pixloom-cli: corners.cat: not a backup: no line 'Data Name:Backup' among its first 21 "
     "lines\n"},
    {"ExtractOfARefusedBackup",
     {"extract", "bad.cat"},
     1,
     "",
     "pixloom-cli: bad.cat: '$G0' is not a valid integer value.\n"},
};
INSTANTIATE_TEST_SUITE_P(CatCommands, Prints, ::testing::ValuesIn(kPrintCases),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef PIXLOOM_IMPORT
// Built when PIXLOOM_IMPORT is not defined. PNG can be asked for by the name after -o or by
// --format, and both ways have to be refused.
TEST(CatCommands, PngIsLeftOutOfThisBuild) {
  TempDir dir;
  fs::copy_file(Data("corners.cat"), dir.File("corners.cat"));
  for (const auto& args : {std::vector<std::string>{"to-bmp", "-o", "x.png", "corners.cat"},
                           std::vector<std::string>{"extract", "--format", "png", "corners.cat"}}) {
    const ProcessResult r = RunPixloomCli(args, dir.path().string());
    // Status 2 marks a wrong command line. For extract, corners.cat is no backup and would give
    // status 1, so the PNG refusal has to come ahead of that one.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "pixloom-cli: PNG output is not part of this build (it needs libpng)\n");
    EXPECT_FALSE(fs::exists(dir.File("x.png")));
  }
}
#endif

// ---------------------------------------------------------------- JSON, read by Python

// Each file's kind, error and counts as Python's json module reads them.
constexpr char kJsonSummary[] =
    "import json, sys\n"
    "doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
    "for f in doc['files']:\n"
    "    print(repr(f['file']), f['kind'], f.get('error', '-'))\n"
    "    if 'file_bytes' in f: print(' bytes', f['file_bytes'])\n"
    "    for p in f.get('pictures', []):\n"
    "        print(' picture', p['number'], p['line'], p['data_name'], p['memory'], p['empty'],\n"
    "              p['colours'], p['planes'], p['drawn'], p['overlap'])\n"
    "        if 'data_name_bytes' in p: print(' data name bytes', p['data_name_bytes'])\n"
    "    for m in f.get('memories', []):\n"
    "        print(' memory', m['memory'], m['position'], m['complete'], m['empty'], "
    "m['colours'])\n"
    "    for x in f.get('findings', []):\n"
    "        print(' finding', x['line'], x['code'], x['message'][:20])\n";

// Runs the script with the file as its first argument and returns the printed lines. A document
// that is not valid JSON makes Python exit with an error, which fails the status check and shows
// the traceback.
std::string SummaryByPython(const std::string& json_file) {
  // The encoding is set in the environment because Python may otherwise print in the locale's, and
  // a U+FFFD from an odd name might fail to print or come out as other bytes.
  const ProcessResult r =
      RunProgram(Python(), {"-c", kJsonSummary, json_file}, "", {"PYTHONIOENCODING=utf-8"});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

class Json : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "no python3 for the Windows build's tests (the JSON is the Linux build's)";
#endif
    // Imports json as a trial, so a Python that cannot run skips these tests and does not fail
    // them. A skip in SetUp keeps the test body from running, so the files below are not missed.
    if (Python().empty() || RunProgram(Python(), {"-c", "import json"}).status != 0)
      GTEST_SKIP() << "python3 is not installed; the JSON cannot be read independently";
    fs::copy_file(Data("corners.cat"), dir.File("corners.cat"));
    // A name with a quote, a backslash and a byte that is no UTF-8.
    WriteText(dir.File(kOddName), BackupText(BackupImage(std::array<CalcPicture, 6>{})));
    WriteText(dir.File("short.cat"), ShortLinePictureFile());
    // Two pictures: one red pixel for memory 2, a green top row for memory 5.
    CalcPicture dot, row;
    SetPixelColour(dot, 3, 4, kRed);
    for (int x = 0; x < 128; ++x) SetPixelColour(row, x, 0, kGreen);
    const PictureTrailer trailer{"a@b.invalid", "1.1.2027", "me"};
    WriteText(dir.File("two.Cat"), PictureText(dot, 2, trailer) + PictureText(row, 5, trailer));
    // A backup whose memories 2 and 5 are empty.
    std::array<CalcPicture, 6> pictures = SixPictures();
    pictures[1] = pictures[4] = CalcPicture{};
    WriteText(dir.File("gaps.cat"), BackupText(BackupImage(pictures)));
  }
  // Runs pixloom-cli and keeps its stdout in a file for Python.
  std::string RunToFile(const std::vector<std::string>& args, int status) {
    const ProcessResult r = RunPixloomCli(args, dir.path().string());
    EXPECT_EQ(r.status, status) << r.err;
    // The same out.json is written on each call, so its summary has to be taken before the next
    // run.
    WriteText(dir.File("out.json"), r.out);
    return dir.File("out.json");
  }
  // The escape \xE9 ends at the full stop because that is no hex digit. The byte opens a
  // three-byte sequence in UTF-8 and a full stop cannot continue it, so the name is invalid at
  // that one byte.
  static constexpr char kOddName[] = "we\"ird\\\xE9.cat";
  TempDir dir;
};

TEST_F(Json, InfoIsOneDocument) {
  // The missing file gives status 1 but does not break the document: it has its entry, with kind
  // unreadable and an error in place of the counts.
  const std::string out = RunToFile({"info", "--json", "corners.cat", kOddName, "gone.cat"}, 1);
  // A picture has 128 * 64 = 8192 pixels; four are coloured here, which leaves 8188 white.
  // Python's repr doubles the backslash, and the byte E9 appears as U+FFFD, with the exact name in
  // hex below it.
  EXPECT_EQ(SummaryByPython(out),
            "'corners.cat' picture_file -\n"
            " picture 1 21 Picture1 1 False ['red', 'blue', 'green'] "
            "{'red': 1, 'blue': 1, 'green': 2} {'white': 8188, 'red': 1, 'blue': 1, 'green': 2} 0\n"
            "'we\"ird\\\\\xEF\xBF\xBD.cat' backup -\n"
            " bytes 7765226972645ce92e636174\n"
            " memory 1 1051 True True []\n"
            " memory 2 4123 True True []\n"
            " memory 3 7195 True True []\n"
            " memory 4 10267 True True []\n"
            " memory 5 13339 True True []\n"
            " memory 6 16411 True True []\n"
            "'gone.cat' unreadable no such file\n");
}

// A picture file of two pictures, each with its line, memory and colours;
// a backup with two empty memories among four drawn ones.
TEST_F(Json, InfoOfTwoPicturesAndTwoEmptyMemories) {
  const std::string out = RunToFile({"info", "--json", "two.Cat", "gaps.cat"}, 0);
  const std::string summary = SummaryByPython(out);
  EXPECT_EQ(summary.substr(0, summary.find("'gaps.cat'")),
            "'two.Cat' picture_file -\n"
            " picture 1 21 Picture2 2 False ['red'] {'red': 1, 'blue': 0, 'green': 0} "
            "{'white': 8191, 'red': 1, 'blue': 0, 'green': 0} 0\n"
            " picture 2 308 Picture5 5 False ['green'] {'red': 0, 'blue': 0, 'green': 128} "
            "{'white': 8064, 'red': 0, 'blue': 0, 'green': 128} 0\n");
  for (int k = 1; k <= 6; ++k) {
    const bool empty = k == 2 || k == 5;
    // For a drawn memory the line is compared up to the opening bracket, which leaves its colours
    // open. Memory 3, for example, has to be at 1051 + 3072 * 2 = 7195.
    const std::string line = " memory " + std::to_string(k) + " " +
                             std::to_string(1051 + 3072 * (k - 1)) + " True " +
                             (empty ? "True []" : "False [");
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
  }
}

TEST_F(Json, CheckIsOneDocument) {
  const std::string out = RunToFile({"check", "--json", "corners.cat", "short.cat"}, 1);
  EXPECT_EQ(SummaryByPython(out),
            "'corners.cat' picture_file -\n"
            "'short.cat' picture_file -\n"
            " finding 30 data-length data line of 31 char\n"
            " finding 87 shifted the digits of colour\n");
}

// Names that are no UTF-8 read as U+FFFD, with their bytes beside them in
// hex; control characters as JSON escapes; other names as before.
TEST_F(Json, NamesKeepTheirBytes) {
  std::string corners = ReadText(Data("corners.cat"));
  const std::string data_name = "Data Name:Picture1";
  // The new name is no longer Picture and a number, so the memory comes out as None and check
  // reports the header line. Its last byte makes it invalid UTF-8, so info adds the bytes in hex.
  corners.replace(corners.find(data_name), data_name.size(), "Data Name:Caf\xE9");
  // FF and FE occur nowhere in UTF-8, so each becomes a U+FFFD of its own. The second name is
  // valid UTF-8 with control characters that a terminal would act on: it must be escaped in the
  // JSON and, being valid, gets no line of bytes.
  const std::string odd = "x\xFF\xFE.Cat", title = "\x1b]0;pwned\x07.Cat";
  WriteText(dir.File(odd), corners);
  fs::copy_file(Data("corners.cat"), dir.File(title));
  const std::string counts =
      "['red', 'blue', 'green'] {'red': 1, 'blue': 1, 'green': 2} "
      "{'white': 8188, 'red': 1, 'blue': 1, 'green': 2} 0\n";
  EXPECT_EQ(SummaryByPython(RunToFile({"info", "--json", odd, title}, 0)),
            "'x\xEF\xBF\xBD\xEF\xBF\xBD.Cat' picture_file -\n"
            " bytes 78fffe2e436174\n"
            " picture 1 21 Caf\xEF\xBF\xBD None False " +
                counts +
                " data name bytes 436166e9\n"
                "'\\x1b]0;pwned\\x07.Cat' picture_file -\n"
                " picture 1 21 Picture1 1 False " +
                counts);
  EXPECT_EQ(SummaryByPython(RunToFile({"check", "--json", odd, "gone\xFF.cat"}, 1)),
            "'x\xEF\xBF\xBD\xEF\xBF\xBD.Cat' picture_file -\n"
            " bytes 78fffe2e436174\n"
            " finding 7 header-line 'Data Name:Caf\xEF\xBF\xBD' nam\n"
            "'gone\xEF\xBF\xBD.cat' unreadable no such file\n"
            " bytes 676f6e65ff2e636174\n");
}

// ---------------------------------------------------------------- extract

// Six pictures in the four colours, one colour a pixel (as a bitmap gives
// them), as the palette indices of the Windows palette.
std::vector<Indices> SixBitmaps() {
  constexpr std::uint8_t kMapped[] = {15, 9, 12, 2};  // white, red, blue, green
  // A fixed seed and the raw output of mt19937, which the standard defines exactly, give the same
  // bitmaps with any library; the standard distributions would not promise that.
  std::mt19937 random(7);
  std::vector<Indices> bitmaps;
  for (int k = 0; k < 6; ++k) {
    Indices indices(kPictureCells);
    for (auto& i : indices) i = kMapped[random() % (k == 3 ? 1 : 4)];  // memory 4 all white
    bitmaps.push_back(indices);
  }
  return bitmaps;
}

CalcPicture PictureOf(const Indices& indices) {
  CalcPicture picture;
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      SetPixelColour(picture, x, y,
                     ExpectedColour(indices[static_cast<std::size_t>(128 * y + x)], false, false));
  return picture;
}

// The same pictures take two ways to picture files: as bitmaps through to-cat, and as one backup
// through extract. One colour a pixel is needed, because a bitmap has no way to hold overlapping
// planes.
TEST(Extract, WritesWhatToCatWritesForEachPicture) {
  TempDir dir;
  const std::vector<Indices> bitmaps = SixBitmaps();
  std::array<CalcPicture, 6> pictures;
  for (std::size_t k = 0; k < 6; ++k) {
    const std::string name = "pic" + std::to_string(k + 1);
    pictures[k] = PictureOf(bitmaps[k]);
    WriteBytes(dir.File(name + ".bmp"), Bitmap16::FromIndices(bitmaps[k]).bytes());
    const ProcessResult cat =
        RunPixloomCli({"to-cat", "-m", std::to_string(k + 1), name + ".bmp"}, dir.path().string());
    ASSERT_EQ(cat.status, 0) << cat.err;
  }
  WriteText(dir.File("calc.cat"), BackupText(BackupImage(pictures)));
  const ProcessResult extract =
      RunPixloomCli({"extract", "-o", "got.Cat", "calc.cat"}, dir.path().string());
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(extract.out + extract.err, "");
  for (int k = 1; k <= 6; ++k) {
    const std::vector<std::string> want =
        Lines(ReadText(dir.File("pic" + std::to_string(k) + ".Cat")));
    std::vector<std::string> got = Lines(ReadText(dir.File("got" + std::to_string(k) + ".Cat")));
    ASSERT_EQ(want.size(), 287u) << k;
    ASSERT_EQ(got.size(), 287u) << k;
    // Line 286 holds the time and date of conversion.
    EXPECT_TRUE(got[285].starts_with("Time and date of conversion: ")) << got[285];
    // The two runs happened at different moments, so the time line is evened out once its
    // beginning has been checked.
    got[285] = want[285];
    EXPECT_EQ(got, want) << "memory " << k;
    // Byte for byte: CR LF after every line, the last one included.
    EXPECT_EQ(ReadText(dir.File("got" + std::to_string(k) + ".Cat")).size(),
              ReadText(dir.File("pic" + std::to_string(k) + ".Cat")).size() - want[285].size() +
                  got[285].size());
  }
}

// Pictures whose planes overlap, as a calculator's may: extracted, then
// converted, they are the bitmaps the backup itself gives.
TEST(Extract, ThenToBmpGivesTheBackupsBitmaps) {
  TempDir dir;
  WriteText(dir.File("calc.cat"), BackupText(BackupImage(SixPictures())));
  // Writes calc1.bmp to calc6.bmp from the backup, the reference for both comparisons below.
  ASSERT_EQ(RunPixloomCli({"to-bmp", "calc.cat"}, dir.path().string()).status, 0);
  const ProcessResult extract = RunPixloomCli({"extract", "calc.cat"}, dir.path().string());
  ASSERT_EQ(extract.status, 0) << extract.err;
  for (int k = 1; k <= 6; ++k) {
    const std::string n = std::to_string(k);
    const ProcessResult bmp = RunPixloomCli(
        {"to-bmp", "-o", "round" + n + ".bmp", "calc" + n + ".Cat"}, dir.path().string());
    ASSERT_EQ(bmp.status, 0) << bmp.err;
    EXPECT_EQ(ReadBytes(dir.File("round" + n + ".bmp")), ReadBytes(dir.File("calc" + n + ".bmp")))
        << "memory " << k;
  }
  // As bitmaps straight away, the same bytes.
  const ProcessResult drawn =
      RunPixloomCli({"extract", "-o", "drawn.bmp", "calc.cat"}, dir.path().string());
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(ReadBytes(dir.File("drawn" + std::to_string(k) + ".bmp")),
              ReadBytes(dir.File("calc" + std::to_string(k) + ".bmp")))
        << "memory " << k;
}

struct ExtractCase {
  const char* name;
  std::vector<std::string> args;
  bool existing;  // calc3.Cat is there before
  int status;
  // In sorted order, without calc.cat and, if it was there before, without calc3.Cat, whose
  // contents are looked at separately.
  std::vector<std::string> written;  // the memories' files, by name
  bool replaced;                     // calc3.Cat holds a picture file afterwards
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }

class ExtractFiles : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractFiles, AreTheOnesAskedFor) {
  const ExtractCase& c = GetParam();
  TempDir dir;
  std::array<CalcPicture, 6> pictures = SixPictures();
  pictures[1] = CalcPicture{};  // memories 2 and 5 empty
  pictures[4] = CalcPicture{};
  WriteText(dir.File("calc.cat"), BackupText(BackupImage(pictures)));
  if (c.existing) WriteText(dir.File("calc3.Cat"), "mine");
  std::vector<std::string> args = c.args;
  args.push_back("calc.cat");
  const ProcessResult r = RunPixloomCli(args, dir.path().string());
  EXPECT_EQ(r.status, c.status) << r.err;
  std::vector<std::string> names;
  // The folder is listed, not searched for known names, so an unexpected extra file fails the row
  // too. Directory order is unspecified, hence the sorting.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (const std::string name = entry.path().filename().string();
        name != "calc.cat" && !(c.existing && name == "calc3.Cat"))
      names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, c.written);
  if (c.existing) {
    EXPECT_EQ(ReadText(dir.File("calc3.Cat")) != "mine", c.replaced);
  }
}

// A file that is in the way holds up its own memory alone: without -y the other five are still
// written and the status is 1. With --nonempty the numbers keep their gaps, 1, 3, 4 and 6, so a
// name still tells the memory. Without it an empty memory gets a file as well.
const ExtractCase kExtractCases[] = {
    {"All",
     {"extract"},
     false,
     0,
     {"calc1.Cat", "calc2.Cat", "calc3.Cat", "calc4.Cat", "calc5.Cat", "calc6.Cat"},
     false},
    {"NonEmpty",
     {"extract", "--nonempty"},
     false,
     0,
     {"calc1.Cat", "calc3.Cat", "calc4.Cat", "calc6.Cat"},
     false},
    {"ExistingKeptWithoutYes",
     {"extract"},
     true,
     1,
     {"calc1.Cat", "calc2.Cat", "calc4.Cat", "calc5.Cat", "calc6.Cat"},
     false},
    {"ExistingReplacedWithYes",
     {"extract", "-y"},
     true,
     0,
     {"calc1.Cat", "calc2.Cat", "calc4.Cat", "calc5.Cat", "calc6.Cat"},
     true},
    {"OtherBase",
     {"extract", "--nonempty", "-o", "sky"},
     false,
     0,
     {"sky1.Cat", "sky3.Cat", "sky4.Cat", "sky6.Cat"},
     false},
    {"BitmapsByName",
     {"extract", "-o", "sky.bmp", "--nonempty"},
     false,
     0,
     {"sky1.bmp", "sky3.bmp", "sky4.bmp", "sky6.bmp"},
     false},
};
INSTANTIATE_TEST_SUITE_P(Extract, ExtractFiles, ::testing::ValuesIn(kExtractCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bitmap drawn larger and in the calculator screen's colours.
TEST(Drawn, BitmapsLargerInTheCalculatorsColours) {
  TempDir dir;
  const CalcPicture picture = RandomPlanes(11);
  WriteText(dir.File("sky.cat"), PictureFileText(picture));
  const ProcessResult r = RunPixloomCli(
      {"to-bmp", "--look", "calculator", "--scale", "3", "sky.cat"}, dir.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string why;
  const auto bitmap = DecodeBitmap(ReadBytes(dir.File("sky.bmp")), &why);
  ASSERT_TRUE(bitmap) << why;
  ASSERT_EQ(bitmap->width, 384);
  ASSERT_EQ(bitmap->height, 192);
  const LookPalette screen = CalculatorPalette();
  // Each picture pixel has to fill a 3 by 3 block, so integer division finds its source: x = 383
  // gives 127, the last column. ASSERT stops at the first wrong pixel, where EXPECT could print up
  // to 73,728 messages.
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 384; ++x)
      ASSERT_EQ(bitmap->At(x, y),
                screen[static_cast<std::size_t>(picture.DrawnColour(x / 3, y / 3))])
          << x << ", " << y;
}

}  // namespace
}  // namespace pixloom::testing
