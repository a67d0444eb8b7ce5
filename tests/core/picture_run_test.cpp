// The picture conversion, told as the user's stories: a picture file or a
// backup becomes bitmaps, or is refused, and the files on disk show it.
#include "core/runs/picture_run.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/cat_reader.h"
#include "core/model/picture_text.h"
#include "tests/support/builders.h"
#include "tests/support/fake_services.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

namespace pixloom {
namespace {

using pixloom::testing::PictureFileText;
using pixloom::testing::RandomPlanes;
using pixloom::testing::SixPictures;

using pixloom::testing::BackupImage;
using pixloom::testing::BackupText;
using pixloom::testing::FakeServices;
using pixloom::testing::FaultyFileSystem;
using pixloom::testing::ReadBytes;
using pixloom::testing::TempDir;
using pixloom::testing::WriteBytes;
using pixloom::testing::WriteText;
using Image = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// The messages are compared whole, so spelling, capitals and the bare \r line breaks are part of
// what the tests hold fixed.
constexpr char kTooBig[] = "Can't open file:\rIt exeeds buffer.\r(File to big)";
constexpr char kNoPicture[] = "File doesn't contain a .Cat picture.";
constexpr char kNotABackup[] = "This is not a valid backup.";
constexpr char kImageTooBig[] = "File exeeds buffer. procedure stopped.";

// An image of `count` equal bytes, for cases where the length matters and the content does not.
Image Bytes(std::size_t count, std::uint8_t value) { return Image(count, value); }

// The files a run with `options` would write for the .cat `text`, told
// before it, under the output path `output`.
Strings Planned(std::string_view text, const std::string& output, const PictureOptions& options) {
  // PlanPictureOutputs works from the file's bytes and writes nothing. The tests compare its names
  // with those a real run reports, so the two must keep to the same naming rules.
  const Image bytes(text.begin(), text.end());
  return PlanPictureOutputs(bytes, output, options).names;
}

// Pixel (x, y) of a 24-bit bitmap file stored bottom row first.
Rgb PixelOf(const Image& file, int x, int y) {
  // The pixels start after 54 bytes of headers, in rows of 128 * 3 = 384 bytes with the bottom row
  // first. Pixel (0, 63) is at 54, pixel (127, 63) at 435, and pixel (0, 0) at 54 + 384 * 63 =
  // 24,246.
  const std::size_t at =
      54 + 384 * static_cast<std::size_t>(63 - y) + 3 * static_cast<std::size_t>(x);
  // The file stores blue, green, red, so the bytes are read back in reverse order.
  return {file[at + 2], file[at + 1], file[at]};
}

// The bitmap file at `path` shows `picture` in the display colours.
void ExpectShows(const std::string& path, const CalcPicture& picture) {
  // The size must be right before any pixel is looked up, as PixelOf does not check its index: 54
  // + 384 * 64 = 24,630. A failed ASSERT leaves only this helper and marks the test as failed; the
  // calling test goes on.
  const Image file = ReadBytes(path);
  ASSERT_EQ(file.size(), 24'630u) << path;
  ASSERT_EQ(file[0], 'B') << path;
  ASSERT_EQ(file[1], 'M') << path;
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      ASSERT_TRUE(PixelOf(file, x, y) == DisplayColour(picture.DrawnColour(x, y)))
          << path << " pixel (" << x << ", " << y << ")";
}

// Gives each test a folder of its own, fakes for the user's side and for the file system, and one
// conversion with its options. A test sets these up with Input and Output, may plant a fault in
// `files`, calls Convert, then looks at the result, the recorded events and the folder.
class PictureRun : public ::testing::Test {
 public:
  // Writes the input file and chooses it, as the user would.
  std::string Input(const std::string& name, std::string_view text) {
    // Replaces a file already there under that name, so a test can call this again to run the same
    // path with another text.
    const std::string path = dir.File(name);
    WriteText(path, std::string(text));
    Choose(path);
    return path;
  }
  void Choose(const std::string& path) { conversion.input_picture_path = path; }
  std::string Output(const std::string& name) {
    // Sets the path only. The file is not created, so a run asks about it only if the test has
    // written one there itself.
    conversion.output_bitmap_path = dir.File(name);
    return conversion.output_bitmap_path;
  }
  // Works on the fixture's own state, so a second call sees the options, the files and the surface
  // the first one left behind.
  RunResult Convert() { return ConvertPictureFile(conversion, options, context); }

  // Every file in the folder, by name.
  Strings FilesInDir() const {
    // Looks into subfolders too and gives paths relative to the test folder. Folders themselves
    // are left out. The names are sorted because the order in which a directory is walked is not
    // fixed.
    Strings names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      if (entry.is_regular_file())
        names.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  FakeServices services;
  FaultyFileSystem files;
  // The context is built from the two fakes declared above it, so they must stay declared first.
  // Faults and answers set on them later in a test take effect in the run.
  RunContext context{services, files};
  PictureConversion conversion;
  PictureOptions options;
};

// ---------------------------------------------------------------------------
// Picture files

TEST_F(PictureRun, APictureFileBecomesOneBitmapInTheDisplayColours) {
  // The plain good case: one picture, no file in the way. The run asks nothing, reports nothing,
  // beeps once and leaves exactly one new file beside the input.
  const CalcPicture picture = RandomPlanes(1);
  const std::string text = PictureFileText(picture);
  Input("sky.cat", text);
  const std::string out = Output("sky.bmp");
  const RunResult result = Convert();
  EXPECT_EQ(result.outcome, RunOutcome::kDone);
  EXPECT_EQ(result.written, Strings{out});
  ExpectShows(out, picture);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(services.beeps, 1);
  EXPECT_EQ(services.pictures_drawn, 0);  // the picture is shown once the run has ended
  EXPECT_EQ(FilesInDir(), (Strings{"sky.bmp", "sky.cat"}));
  // The conversion keeps the last picture drawn.
  ASSERT_TRUE(conversion.surface.has_value());
  // One pixel away from the edges and off the diagonal is enough to show that the surface holds
  // this picture and has x and y the right way round.
  EXPECT_TRUE(conversion.surface->Pixel(5, 7) == DisplayColour(picture.DrawnColour(5, 7)));
}

// The expected colours are written out here instead of being worked out by the picture code, so a
// mistake shared by the reader and the test's helpers would still show. The four corners catch a
// picture turned or mirrored, the middle pixel stays white.
TEST_F(PictureRun, AHandMadeFileShowsItsCornerPixels) {
  Choose(std::string(PIXLOOM_TEST_DATA) + "/cat/corners.cat");
  const std::string out = Output("corners.bmp");
  ASSERT_EQ(Convert().outcome, RunOutcome::kDone);
  const Image file = ReadBytes(out);
  ASSERT_EQ(file.size(), 24'630u);
  EXPECT_TRUE(PixelOf(file, 127, 63) == (Rgb{255, 0, 0}));
  EXPECT_TRUE(PixelOf(file, 0, 0) == (Rgb{0, 0, 255}));
  EXPECT_TRUE(PixelOf(file, 127, 0) == (Rgb{0, 128, 0}));
  EXPECT_TRUE(PixelOf(file, 0, 63) == (Rgb{0, 128, 0}));
  EXPECT_TRUE(PixelOf(file, 64, 32) == (Rgb{255, 255, 255}));
}

// One output path with a number of pictures, and the files that must come of it. The names are
// relative to the test folder.
struct NamingCase {
  const char* output;  // inside the test folder
  int pictures;
  Strings names;  // the bitmaps written, in order
};

class PictureFileNaming : public PictureRun, public ::testing::WithParamInterface<NamingCase> {};

// The first bitmap takes the output path exactly as given, whatever its extension. The later ones
// drop the last extension of the file name, if there is one, and add "[2].bmp", "[3].bmp" and so
// on.
TEST_P(PictureFileNaming, TheFirstPictureTakesTheOutputPathAndTheOthersANumber) {
  const NamingCase& c = GetParam();
  // The folders the cases' paths name must exist beforehand, as these cases are about names alone.
  for (const char* folder : {"sub.d", "Pics", "Pics.d"})
    std::filesystem::create_directories(dir.path() / folder);
  std::string text;
  std::vector<CalcPicture> pictures;
  for (int k = 0; k < c.pictures; ++k) {
    // Each picture has a seed of its own, so a bitmap saved under another picture's name would be
    // noticed.
    pictures.push_back(RandomPlanes(static_cast<unsigned>(10 + k)));
    text += PictureFileText(pictures.back());
  }
  Input("in.cat", text);
  Output(c.output);
  const RunResult result = Convert();
  ASSERT_EQ(result.outcome, RunOutcome::kDone);
  Strings expected;
  for (const auto& name : c.names) expected.push_back(dir.File(name));
  EXPECT_EQ(result.written, expected);
  // The names told before the run must be the ones the run wrote, in the same order.
  EXPECT_EQ(Planned(text, conversion.output_bitmap_path, options), expected);
  for (std::size_t k = 0; k < expected.size(); ++k) ExpectShows(expected[k], pictures[k]);
  EXPECT_EQ(services.beeps, 1);
}

// Only the last dot of the file name counts: "sky.old.BMP" gives "sky.old[2].bmp". A colon ends a
// folder part as a slash does, so the dot in "C.d:sky" is no extension while the one in "C:sky.d"
// is. Later names end in ".bmp" in small letters, even after "sky.png" or "sky.old.BMP".
const NamingCase kNamingCases[] = {
    NamingCase{"sky.bmp", 2, {"sky.bmp", "sky[2].bmp"}},
    NamingCase{"sky.bmp", 3, {"sky.bmp", "sky[2].bmp", "sky[3].bmp"}},
    NamingCase{"sky", 2, {"sky", "sky[2].bmp"}},
    NamingCase{"sky.png", 2, {"sky.png", "sky[2].bmp"}},
    NamingCase{"sky.old.BMP", 2, {"sky.old.BMP", "sky.old[2].bmp"}},
    // A dot in a folder's name is no extension.
    NamingCase{"sub.d/sky", 3, {"sub.d/sky", "sub.d/sky[2].bmp", "sub.d/sky[3].bmp"}},
#ifdef _WIN32
    // Backslashes separate as slashes do.
    NamingCase{"Pics\\sky.bmp", 2, {"Pics\\sky.bmp", "Pics\\sky[2].bmp"}},
    NamingCase{"Pics.d\\sky", 2, {"Pics.d\\sky", "Pics.d\\sky[2].bmp"}},
#else
    // Backslashes and colons separate too; here they are plain
    // characters of one file name in the test folder.
    NamingCase{"C:\\Pics\\sky.bmp", 2, {"C:\\Pics\\sky.bmp", "C:\\Pics\\sky[2].bmp"}},
    NamingCase{"C:\\Pics.d\\sky", 2, {"C:\\Pics.d\\sky", "C:\\Pics.d\\sky[2].bmp"}},
#endif
    NamingCase{"C:sky.d", 2, {"C:sky.d", "C:sky[2].bmp"}},
    NamingCase{"C.d:sky", 2, {"C.d:sky", "C.d:sky[2].bmp"}},
};

INSTANTIATE_TEST_SUITE_P(Names, PictureFileNaming, ::testing::ValuesIn(kNamingCases));

// Only the output path itself is asked about. An old file under a later picture's name is
// overwritten with no question, and the new content shows that it was.
TEST_F(PictureRun, LaterPicturesReplaceTheirFilesWithoutAQuestion) {
  Input("in.cat", PictureFileText(RandomPlanes(1)) + PictureFileText(RandomPlanes(2)));
  Output("sky.bmp");
  WriteText(dir.File("sky[2].bmp"), "old");
  ASSERT_EQ(Convert().outcome, RunOutcome::kDone);
  EXPECT_TRUE(services.questions.empty());
  ExpectShows(dir.File("sky[2].bmp"), RandomPlanes(2));
}

// Each answer runs with a folder, a fake and a conversion of its own, so neither an earlier bitmap
// nor a recorded question carries over. The input holds two pictures, to show that declining the
// first one stops the second as well.
TEST_F(PictureRun, AnExistingFirstBitmapIsAskedAbout) {
  struct Case {
    ConfirmAnswer answer;
    RunOutcome outcome;
    bool replaced;
    int beeps;
  };
  const Case cases[] = {
      {ConfirmAnswer::kNo, RunOutcome::kCancelled, false, 0},
      {ConfirmAnswer::kYes, RunOutcome::kDone, true, 1},
      // Only No declines: closing the question another way goes on.
      {ConfirmAnswer::kClosed, RunOutcome::kDone, true, 1},
  };
  for (const auto& c : cases) {
    TempDir folder;
    FakeServices fake;
    RunContext run{fake, files};
    PictureConversion state;
    state.input_picture_path = folder.File("in.cat");
    state.output_bitmap_path = folder.File("sky.bmp");
    WriteText(state.input_picture_path,
              PictureFileText(RandomPlanes(3)) + PictureFileText(RandomPlanes(4)));
    WriteText(state.output_bitmap_path, "old");
    fake.answers = {c.answer};
    const RunResult result = ConvertPictureFile(state, options, run);
    EXPECT_EQ(result.outcome, c.outcome);
    ASSERT_EQ(fake.questions.size(), 1u);
    // The question offers Yes and No only, and its text carries the full output path between
    // quotes, then \r as a line break.
    EXPECT_EQ(fake.questions[0].buttons, ConfirmButtons::kYesNo);
    EXPECT_EQ(fake.questions[0].text,
              "Bitmap '" + state.output_bitmap_path + "'\ralready exist, Overwrite?");
    EXPECT_EQ(fake.beeps, c.beeps);
    EXPECT_TRUE(fake.messages.empty());
    // Reads as: the old content is still there exactly when the bitmap was not replaced.
    EXPECT_EQ(testing::ReadText(state.output_bitmap_path) == "old", !c.replaced);
    // The second picture's file appears only if the run went on, so a No leaves nothing new in the
    // folder.
    EXPECT_EQ(std::filesystem::exists(folder.File("sky[2].bmp")), c.replaced);
  }
}

// No way of finding no picture is an error: the outcome is kNoPicture with one plain message, then
// one beep, and no file is written.
TEST_F(PictureRun, AFileWithoutPicturesIsReportedAndBeeps) {
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string picture = PictureFileText(RandomPlanes(1));
  std::string twenty_one_lines;
  for (int i = 0; i < 21; ++i) twenty_one_lines += "x\r\n";
  // The marks are matched exactly: "color:1" in small letters is no picture, and a marker with a
  // blank after it is no backup. A "Color:1" at the very first byte does not count either, which
  // the cut at 291 brings about.
  const Case cases[] = {
      {"empty file", ""},
      {"no Color:1", "%Header Record\r\nColors:4\r\nColor:2\r\ncolor:1\r\n"},
      {"only at the first byte", picture.substr(291)},  // the file starts with "Color:1"
      {"a backup marker on line 22",
       twenty_one_lines + "Data Name:Backup\r\n%Data Record\r\n00\r\n%End\r\n"},
      {"a marker with a trailing blank", "Data Name:Backup \r\n%Data Record\r\n00\r\n%End\r\n"},
      // LF alone ends no line: this is one long first line.
      {"a marker ended by LF alone", "Data Name:Backup\n%Data Record\n00\n%End\n"},
      {"fewer than 21 lines", "a\r\nb"},
  };
  for (const auto& c : cases) {
    FakeServices fake;
    RunContext run{fake, files};
    PictureConversion state;
    state.input_picture_path = dir.File("in.cat");
    state.output_bitmap_path = dir.File("none.bmp");
    WriteText(state.input_picture_path, c.text);
    const RunResult result = ConvertPictureFile(state, options, run);
    EXPECT_EQ(result.outcome, RunOutcome::kNoPicture) << c.what;
    EXPECT_EQ(result.refusal, Refusal(PictureRefusal::kNoPicture)) << c.what;
    EXPECT_EQ(fake.MessageTexts(), Strings{kNoPicture}) << c.what;
    EXPECT_EQ(fake.messages[0].kind, MessageKind::kPlain) << c.what;
    EXPECT_EQ(fake.beeps, 1) << c.what;
    // The end of the run is told last, after the beep, so an observer still sees the run as going
    // on while the message is up.
    EXPECT_EQ(fake.events.back(), "ended") << c.what;
    EXPECT_EQ(fake.events[fake.events.size() - 2], "beep") << c.what;  // after the message
    // With no picture drawn there is no surface, not even a blank one.
    EXPECT_FALSE(state.surface.has_value()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(state.output_bitmap_path)) << c.what;
  }
}

// Yes permits the overwriting but does not start it. The old bitmap is touched only when there is
// a picture to put in its place, so a run that finds none leaves it whole.
TEST_F(PictureRun, AnExistingBitmapStaysAsItWasWhenYesFindsNoPicture) {
  Input("in.cat", "no picture here");
  const std::string out = Output("sky.bmp");
  WriteText(out, "old bitmap");
  services.answers = {ConfirmAnswer::kYes};
  EXPECT_EQ(Convert().outcome, RunOutcome::kNoPicture);
  EXPECT_EQ(services.MessageTexts(), Strings{kNoPicture});
  EXPECT_EQ(services.beeps, 1);
  EXPECT_EQ(testing::ReadText(out), "old bitmap");
}

// The limit is inclusive: 130,000 bytes are converted and one more is refused. A refusal gives the
// message but no beep.
TEST_F(PictureRun, APictureFileOfExactly130000BytesIsRead) {
  struct Case {
    std::size_t size;
    RunOutcome outcome;
    Strings messages;
    int beeps;
  };
  const Case cases[] = {
      {130'000, RunOutcome::kDone, {}, 1},
      {130'001, RunOutcome::kRefused, {kTooBig}, 0},
  };
  for (const auto& c : cases) {
    FakeServices fake;
    RunContext run{fake, files};
    PictureConversion state;
    state.input_picture_path = dir.File("big.cat");
    state.output_bitmap_path = dir.File("big.bmp");
    std::string text = PictureFileText(RandomPlanes(1));
    // Blanks after the last picture bring the file to the exact size without changing the picture.
    // The subtraction is unsigned, so the picture's text has to be shorter than c.size.
    text.append(c.size - text.size(), ' ');  // a long trailer
    WriteText(state.input_picture_path, text);
    // The bitmap of the first case must go, or the second would meet an existing file, be asked
    // about it, and pass or fail the last check for the wrong reason.
    std::filesystem::remove(state.output_bitmap_path);
    const RunResult result = ConvertPictureFile(state, options, run);
    EXPECT_EQ(result.outcome, c.outcome) << c.size;
    EXPECT_EQ(fake.MessageTexts(), c.messages) << c.size;
    EXPECT_EQ(fake.beeps, c.beeps) << c.size;
    EXPECT_EQ(std::filesystem::exists(state.output_bitmap_path), c.outcome == RunOutcome::kDone)
        << c.size;
  }
}

TEST_F(PictureRun, ATooBigFileIsRefusedAfterTheQuestion) {
  // However large: a file of nothing but line breaks is read a chunk at a
  // time for its first 21 lines, and refused by its size after the question.
  for (const std::string& text : {std::string(130'001, 'x'), std::string(3 << 20, '\n'), [] {
                                    // A million CR LF pairs, 2 MiB in all, beside 3 MiB of bare LF
                                    // and a file one byte over the limit: very many lines, no
                                    // ended line at all, and the smallest size refused.
                                    std::string crlf;
                                    for (int i = 0; i < (1 << 20); ++i) crlf += "\r\n";
                                    return crlf;
                                  }()}) {
    FakeServices fake;
    RunContext run{fake, files};
    Input("big.cat", text);
    const std::string out = Output("sky.bmp");
    WriteText(out, "old");
    fake.answers = {ConfirmAnswer::kYes};
    const RunResult result = ConvertPictureFile(conversion, options, run);
    EXPECT_EQ(result.outcome, RunOutcome::kRefused) << text.size();
    EXPECT_EQ(result.refusal, Refusal(PictureRefusal::kFileTooBig)) << text.size();
    // The order matters here: the user is asked first and told of the size afterwards. There is no
    // beep, and although the answer was Yes the old file is not touched.
    EXPECT_EQ(fake.events, (Strings{"started", "confirm", "message", "ended"}));
    EXPECT_EQ(fake.MessageTexts(), Strings{kTooBig});
    EXPECT_EQ(testing::ReadText(out), "old");
  }
}

TEST_F(PictureRun, AReadFailingHalfwayIsReportedAndWritesNothing) {
  // The backup's second pass, over its data lines, meets the failure.
  const std::string in = Input("backup.cat", BackupText(BackupImage(SixPictures())));
  Output("sky.bmp");
  // The start of the file, with the marker and the first data lines, can still be read; the
  // failure comes at byte 20,000, in the middle of the data.
  files.read_fails_at[in] = 20'000;
  const RunResult result = Convert();
  EXPECT_EQ(result.outcome, RunOutcome::kFailed);
  ASSERT_TRUE(result.error.has_value());
  // The error names the input and not the temporary file or a bitmap, so the user learns which
  // file could not be read.
  EXPECT_EQ(result.error->path, in);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kError);
  EXPECT_NE(services.messages[0].text.find(in), std::string::npos);
  EXPECT_EQ(services.beeps, 0);
  EXPECT_TRUE(result.written.empty());
  // The run is told as started once and as ended once, also when it fails. A window that locks its
  // controls during a run depends on the second of these.
  EXPECT_EQ(services.running, (std::vector<bool>{true, false}));
}

// A folder under the input's name and an empty path are treated as a missing file. This is a
// refusal with a plain message, not a file error, and the path is shown as it was given, so the
// empty one leaves an empty line.
TEST_F(PictureRun, AMissingInputIsReportedWithItsPath) {
  struct Case {
    std::string path;
    std::string message;
  };
  std::filesystem::create_directories(dir.path() / "folder.cat");
  const Case cases[] = {
      {dir.File("gone.cat"), "Input File:\r" + dir.File("gone.cat") + "\rDoesn't Exist."},
      {dir.File("folder.cat"), "Input File:\r" + dir.File("folder.cat") + "\rDoesn't Exist."},
      {"", "Input File:\r\rDoesn't Exist."},
  };
  for (const auto& c : cases) {
    FakeServices fake;
    RunContext run{fake, files};
    PictureConversion state;
    state.input_picture_path = c.path;
    state.output_bitmap_path = dir.File("out.bmp");
    const RunResult result = ConvertPictureFile(state, options, run);
    EXPECT_EQ(result.outcome, RunOutcome::kRefused);
    EXPECT_EQ(result.refusal, Refusal(PictureRefusal::kInputMissing));
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].kind, MessageKind::kPlain);
    EXPECT_EQ(fake.messages[0].text, c.message);
    EXPECT_EQ(fake.beeps, 0);
    EXPECT_EQ(fake.running, (std::vector<bool>{true, false}));
  }
  // FilesInDir lists files alone, so folder.cat does not show, and the empty list proves that no
  // output was made.
  EXPECT_EQ(FilesInDir(), Strings{});
}

// The input exists but cannot be opened, which is a failure with an error message, unlike a
// missing file, which is a refusal. It is met before any output: the fake file system has recorded
// no attempt to write.
TEST_F(PictureRun, AnUnreadableInputShowsAnErrorNamingIt) {
  const std::string in = Input("held.cat", PictureFileText(RandomPlanes(1)));
  Output("out.bmp");
  files.unreadable = {in};
  const RunResult result = Convert();
  EXPECT_EQ(result.outcome, RunOutcome::kFailed);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kError);
  EXPECT_NE(services.messages[0].text.find(in), std::string::npos);
  EXPECT_EQ(services.beeps, 0);
  EXPECT_TRUE(files.writes.empty());
  EXPECT_EQ(services.running, (std::vector<bool>{true, false}));
}

// Pictures are saved in order, and the first failure ends the run. Of three pictures with the
// second one refused, the first stays on disk and in `written`, the second is named in the
// message, and the third is not made.
TEST_F(PictureRun, AnUnwritableBitmapEndsTheRunAndKeepsTheEarlierOnes) {
  Input("in.cat", PictureFileText(RandomPlanes(1)) + PictureFileText(RandomPlanes(2)) +
                      PictureFileText(RandomPlanes(3)));
  const std::string out = Output("sky.bmp");
  files.unwritable = {dir.File("sky[2].bmp")};
  const RunResult result = Convert();
  EXPECT_EQ(result.outcome, RunOutcome::kFailed);
  EXPECT_EQ(result.written, Strings{out});
  ExpectShows(out, RandomPlanes(1));
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kError);
  EXPECT_NE(services.messages[0].text.find(dir.File("sky[2].bmp")), std::string::npos);
  // For a picture file the beep marks the end of a good run, so the bitmap already saved brings
  // none.
  EXPECT_EQ(services.beeps, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("sky[3].bmp")));
  EXPECT_EQ(services.running, (std::vector<bool>{true, false}));
}

// For a picture file the first bitmap takes the output path as it is, and an empty path names no
// file. The run fails with an error message. For a backup an empty path does give names, as a
// later test shows.
TEST_F(PictureRun, AnEmptyOutputPathCannotBeWritten) {
  Input("in.cat", PictureFileText(RandomPlanes(1)));
  conversion.output_bitmap_path.clear();
  EXPECT_EQ(Convert().outcome, RunOutcome::kFailed);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kError);
  EXPECT_EQ(services.beeps, 0);
}

// Whether anything is chosen in a window is the window's to decide: the run
// converts the input path it is given, as the command line gives it.
TEST_F(PictureRun, TheGivenInputConvertsWithoutAnyChoiceMade) {
  Output("out.bmp");
  conversion.input_picture_path = dir.File("in.cat");
  WriteText(conversion.input_picture_path, PictureFileText(RandomPlanes(1)));
  EXPECT_EQ(Convert().outcome, RunOutcome::kDone);
  EXPECT_TRUE(std::filesystem::exists(conversion.output_bitmap_path));
}

// ---------------------------------------------------------------------------
// Backups

TEST_F(PictureRun, ABackupBecomesSixBitmapsNumberedOneToSix) {
  // A backup's pictures are all numbered, the first one too, unlike those of a picture file. The
  // output path only lends its folder and base name, so nothing is asked about it and no file of
  // that name is made.
  const auto pictures = SixPictures();
  const Image image = BackupImage(pictures);
  Input("backup.cat", BackupText(image));
  const std::string out = Output("sky.bmp");
  // Keeps the temporary file after a good run, so that its bytes can be compared with the image.
  options.delete_temp_backup = false;
  const RunResult result = Convert();
  EXPECT_EQ(result.outcome, RunOutcome::kDone);
  Strings names;
  for (int k = 1; k <= 6; ++k) names.push_back(dir.File("sky" + std::to_string(k) + ".bmp"));
  EXPECT_EQ(result.written, names);
  for (std::size_t k = 0; k < 6; ++k) ExpectShows(names[k], pictures[k]);
  EXPECT_FALSE(std::filesystem::exists(out));  // the output path itself is not written
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(services.questions.empty());
  // A backup beeps once for each bitmap saved, where a picture file beeps once at its end.
  EXPECT_EQ(services.beeps, 6);
  // The temporary file holds exactly the image; the surface holds picture 6.
  EXPECT_EQ(ReadBytes(dir.File("backup.tmp")), image);
  ASSERT_TRUE(conversion.surface.has_value());
  for (int x = 0; x < kPictureWidth; ++x)
    ASSERT_TRUE(conversion.surface->Pixel(x, 9) == DisplayColour(pictures[5].DrawnColour(x, 9)));
}

TEST_F(PictureRun, TheLastLineIsFoundFromTheEndHoweverLong) {
  // The last line is searched for backwards, 64 KiB at a time: the CR LF
  // before it may fall on either side of a window's edge, or straddle it.
  for (std::size_t length : {65'533u, 65'534u, 65'535u, 65'536u, 200'000u}) {
    // The last line is not data, whether or not a line end follows it. It is filled with 'z',
    // which is no hex digit, so decoding any of it would refuse the backup. With 65,534 of them
    // and no line end, the CR LF before it are the first two bytes of the last 64 KiB; with 65,535
    // the CR falls outside and the LF inside.
    for (const std::string ending : {"", "\r\n"}) {
      FakeServices fake;
      RunContext run{fake, files};
      Input("backup.cat", "Data Name:Backup\r\n%Data Record\r\n0102\r\n03\r\n" +
                              std::string(length, 'z') + ending);
      Output("white.bmp");
      options.delete_temp_backup = false;
      EXPECT_EQ(ConvertPictureFile(conversion, options, run).outcome, RunOutcome::kDone) << length;
      // The data lines before the last one hold "0102" and "03", so exactly three bytes are
      // decoded, however far away the last line ends.
      EXPECT_EQ(ReadBytes(dir.File("backup.tmp")), (Image{1, 2, 3})) << length << ending.size();
    }
  }
}

TEST_F(PictureRun, AnObserverWantingNoPicturesGetsTheSameBitmapsWithoutDrawing) {
  const auto pictures = SixPictures();
  Input("backup.cat", BackupText(BackupImage(pictures)));
  Output("calc.bmp");
  // An observer that wants no pictures spares the run the drawing: no surface is made and none is
  // told of. The bitmaps must come out the same, so saving them cannot depend on the surface.
  services.wants_pictures = false;
  const RunResult result = Convert();
  ASSERT_EQ(result.outcome, RunOutcome::kDone);
  for (int k = 1; k <= 6; ++k)
    ExpectShows(dir.File("calc" + std::to_string(k) + ".bmp"), pictures[k - 1]);
  EXPECT_FALSE(conversion.surface.has_value());
  EXPECT_EQ(services.pictures_drawn, 0);
}

// The last extension is dropped and the number with ".bmp" put in its place, without brackets:
// "sky.png" gives "sky1.bmp" to "sky6.bmp". A dot in a folder's name is left alone.
TEST_F(PictureRun, BackupNamesReplaceTheExtensionWithTheNumber) {
  struct Case {
    const char* output;
    const char* first;
    const char* sixth;
  };
  // "sky" and "sky.png" lead to the same six names, so the second case writes over the first one's
  // bitmaps, which is what the check after the loop relies on.
  const Case cases[] = {
      {"sky", "sky1.bmp", "sky6.bmp"},
      {"sky.png", "sky1.bmp", "sky6.bmp"},
      {"sub.d/sky", "sub.d/sky1.bmp", "sub.d/sky6.bmp"},
#ifdef _WIN32
      {"Calc.d\\backup", "Calc.d\\backup1.bmp", "Calc.d\\backup6.bmp"},
#else
      // Plain characters of one file name here.
      {"C:\\Calc.d\\backup", "C:\\Calc.d\\backup1.bmp", "C:\\Calc.d\\backup6.bmp"},
#endif
  };
  // "sub.d" is needed everywhere, and "Calc.d" where a backslash separates folders. Elsewhere the
  // backslash is part of a file name and the second folder stays empty.
  std::filesystem::create_directories(dir.path() / "sub.d");
  std::filesystem::create_directories(dir.path() / "Calc.d");
  const std::string text = BackupText(BackupImage(SixPictures()));
  Input("backup.cat", text);
  for (const auto& c : cases) {
    Output(c.output);
    const RunResult result = Convert();
    // Six names must be there before the first and the last are looked at.
    ASSERT_EQ(result.written.size(), 6u) << c.output;
    EXPECT_EQ(Planned(text, conversion.output_bitmap_path, options), result.written) << c.output;
    EXPECT_EQ(result.written.front(), dir.File(c.first));
    EXPECT_EQ(result.written.back(), dir.File(c.sixth));
  }
  // An existing file of those names is replaced without a question.
  EXPECT_TRUE(services.questions.empty());
}

// With no folder and no base name the first bitmap is just "1.bmp", which would land in the
// working folder of the test program. The planted refusal stops the run at that file, and the
// recorded attempt still shows the name that was tried.
TEST_F(PictureRun, AnEmptyOutputPathGivesBareNumberedNames) {
  Input("backup.cat", BackupText(BackupImage(SixPictures())));
  conversion.output_bitmap_path.clear();
  files.unwritable = {"1.bmp"};  // keeps the working folder clean
  EXPECT_EQ(Convert().outcome, RunOutcome::kFailed);
  EXPECT_EQ(files.writes.back(), "1.bmp");
}

// With display_progress each picture is told of as drawn before the beep that marks its bitmap as
// saved; without it only the six beeps remain. Both runs write the same files, and the second
// replaces those of the first without a question.
TEST_F(PictureRun, DisplayProgressShowsEachPictureBeforeItsSave) {
  struct Case {
    bool display_progress;
    Strings events;
  };
  const Case cases[] = {
      {true,
       {"started", "drawn", "beep", "drawn", "beep", "drawn", "beep", "drawn", "beep", "drawn",
        "beep", "drawn", "beep", "ended"}},
      {false, {"started", "beep", "beep", "beep", "beep", "beep", "beep", "ended"}},
  };
  Input("backup.cat", BackupText(BackupImage(SixPictures())));
  Output("sky.bmp");
  for (const auto& c : cases) {
    FakeServices fake;
    RunContext run{fake, files};
    options.display_progress = c.display_progress;
    EXPECT_EQ(ConvertPictureFile(conversion, options, run).outcome, RunOutcome::kDone);
    EXPECT_EQ(fake.events, c.events);
  }
}

// The temporary file stands beside the input, under its name with the extension replaced by
// ".tmp".
TEST_F(PictureRun, TheTemporaryBackupFileIsDeletedOnlyWhenAsked) {
  const Image first = BackupImage(SixPictures());
  Input("backup.cat", BackupText(first));
  Output("sky.bmp");
  const std::string temp = dir.File("backup.tmp");

  options.delete_temp_backup = false;
  ASSERT_EQ(Convert().outcome, RunOutcome::kDone);
  EXPECT_EQ(ReadBytes(temp), first);

  // The next run of the same input replaces it.
  Image second = first;
  // The second image is 100 bytes shorter, so an old file that was only written over from its
  // start would still show the first image's tail.
  second.resize(second.size() - 100);
  Input("backup.cat", BackupText(second, 7));
  ASSERT_EQ(Convert().outcome, RunOutcome::kDone);
  EXPECT_EQ(ReadBytes(temp), second);

  // After a good run the option removes the file, here one that an earlier run had left and this
  // run replaced.
  options.delete_temp_backup = true;
  ASSERT_EQ(Convert().outcome, RunOutcome::kDone);
  EXPECT_FALSE(std::filesystem::exists(temp));
}

// For an input already called ".tmp", in any mix of capitals, replacing the extension would make
// the temporary file the input itself. The name then gets a second ".tmp" added: "backup.tmp" is
// decoded into "backup.tmp.tmp", and the input keeps its text.
TEST_F(PictureRun, ABackupNamedTmpIsNeverOverwritten) {
  for (const char* name : {"backup.tmp", "BACKUP.TMP", "backup.Tmp"}) {
    const std::string text = BackupText(BackupImage(SixPictures()));
    const std::string in = Input(name, text);
    Output("sky.bmp");
    options.delete_temp_backup = false;
    ASSERT_EQ(Convert().outcome, RunOutcome::kDone) << name;
    EXPECT_EQ(testing::ReadText(in), text) << name;
    EXPECT_EQ(ReadBytes(in + ".tmp"), BackupImage(SixPictures())) << name;
    // Both files are removed before the next spelling, so that no file of one round can be met in
    // another, also where names differing in capitals are the same file.
    std::filesystem::remove(in);
    std::filesystem::remove(in + ".tmp");
  }
}

// The temporary file is opened before the data is looked at. The second text has no data start
// line and would be refused as no valid backup, but it ends with the same file error as the good
// one.
TEST_F(PictureRun, ATemporaryFileThatCannotBeCreatedStopsTheRunFirst) {
  // Even a file that is no valid backup never gets that far.
  for (const std::string& text :
       {BackupText(BackupImage(SixPictures())), std::string("Data Name:Backup\r\n")}) {
    FakeServices fake;
    RunContext run{fake, files};
    Input("backup.cat", text);
    Output("sky.bmp");
    // The fault is set again in each round and applies to the shared `files`; the fresh fake keeps
    // the messages and beeps of one round apart from the other's.
    files.unwritable = {dir.File("backup.tmp")};
    EXPECT_EQ(ConvertPictureFile(conversion, options, run).outcome, RunOutcome::kFailed);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].kind, MessageKind::kError);
    EXPECT_NE(fake.messages[0].text.find(dir.File("backup.tmp")), std::string::npos);
    // The last attempt to write was the temporary file, so no bitmap was tried after it.
    EXPECT_EQ(files.writes.back(), dir.File("backup.tmp"));
    EXPECT_EQ(fake.beeps, 0);
    EXPECT_EQ(fake.running, (std::vector<bool>{true, false}));
  }
  EXPECT_EQ(FilesInDir(), Strings{"backup.cat"});
}

#ifndef _WIN32
// A downloaded folder may hold anything under the temporary file's name.
enum class PlantedTemp { kLinkToAFile, kDanglingLink, kFifo };

// Runs the same story with each kind of thing found under the temporary file's name: a link to a
// file, a link to nothing, and a named pipe.
class PlantedTemporaryName : public PictureRun,
                             public ::testing::WithParamInterface<PlantedTemp> {};

// Whatever stands under the temporary name must be replaced by a new plain file and not opened and
// written through. Through a link the image would end up in a file outside the folder, and opening
// a pipe that has no reader for writing would wait without end.
TEST_P(PlantedTemporaryName, IsReplacedAndWhatALinkPointsAtIsUntouched) {
  std::filesystem::create_directories(dir.path() / "download");
  std::filesystem::create_directories(dir.path() / "home");
  const std::string victim = dir.File("home/.bashrc");
  WriteText(victim, "alias ls='ls -l'\n");
  const std::string temp = dir.File("download/calc.tmp");
  switch (GetParam()) {
    case PlantedTemp::kLinkToAFile:
      // The link's target is relative to the folder of the link, so from "download" it reaches the
      // file in "home".
      std::filesystem::create_symlink("../home/.bashrc", temp);
      break;
    case PlantedTemp::kDanglingLink:
      // The target does not exist. Writing through the link would create it, which is checked
      // after the run.
      std::filesystem::create_symlink("../home/.profile", temp);
      break;
    case PlantedTemp::kFifo:
      ASSERT_EQ(::mkfifo(temp.c_str(), 0644), 0);
      break;
  }
  const Image image = BackupImage(SixPictures());
  Input("download/calc.cat", BackupText(image));
  Output("download/calc.bmp");
  options.delete_temp_backup = false;

  // In a child process, which a run waiting on the FIFO cannot hold up for
  // long: 0 when the run converted the backup without a word.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The alarm ends a child that hangs after ten seconds. _exit leaves without running destructors
  // or exit handlers, so the fixture is torn down once, by the parent, and the folder is still
  // there for the checks.
  if (pid == 0) {
    ::alarm(10);
    const RunResult result = Convert();
    ::_exit(result.outcome == RunOutcome::kDone && services.messages.empty() ? 0 : 1);
  }
  int status = 0;
  // waitpid may be interrupted by a signal before the child ends; that is no failure, so the wait
  // is taken up again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by the alarm did not exit by itself, so WIFEXITED is false and a hang fails here
  // as a bad run does.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  EXPECT_EQ(testing::ReadText(victim), "alias ls='ls -l'\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "home/.profile"));
  // symlink_status does not follow links, so a link still standing there would fail this check
  // even if it pointed at a plain file.
  ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(temp)));
  EXPECT_EQ(ReadBytes(temp), image);
  // The list holds no other file, so nothing half written or under a helper name is left in either
  // folder.
  EXPECT_EQ(FilesInDir(), (Strings{"download/calc.cat", "download/calc.tmp", "download/calc1.bmp",
                                   "download/calc2.bmp", "download/calc3.bmp", "download/calc4.bmp",
                                   "download/calc5.bmp", "download/calc6.bmp", "home/.bashrc"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedTemporaryName,
                         ::testing::Values(PlantedTemp::kLinkToAFile, PlantedTemp::kDanglingLink,
                                           PlantedTemp::kFifo),
                         [](const auto& info) {
                           // The test names are spelled out because a name in a parameterised
                           // suite may hold only letters, digits and underscores, and the
                           // enumerators have no text of their own.
                           switch (info.param) {
                             case PlantedTemp::kLinkToAFile:
                               return "LinkToAFile";
                             case PlantedTemp::kDanglingLink:
                               return "DanglingLink";
                             case PlantedTemp::kFifo:
                               return "Fifo";
                           }
                           // Not reached for the three values used, but the lambda must return a
                           // string on every path.
                           return "";
                         });
#endif  // _WIN32

// A backup that is refused for its content, with the message it brings. The field `what` also
// serves as the test's name, so it has to be letters and digits without blanks.
struct RefusedBackupCase {
  const char* what;
  std::string text;
  MessageKind kind;
  std::string message;
  Image temp;  // what the temporary file holds afterwards
};

class RefusedBackup : public PictureRun, public ::testing::WithParamInterface<RefusedBackupCase> {};

// The option to delete the temporary file is on, yet the file stays, because a refused run does
// not count as finished. It holds the bytes decoded before the refusal, and no bitmap is started,
// not even for pictures whose data had already been read.
TEST_P(RefusedBackup, WritesNoBitmapAndKeepsTheTemporaryFile) {
  const RefusedBackupCase& c = GetParam();
  Input("backup.cat", c.text);
  Output("sky.bmp");
  options.delete_temp_backup = true;
  const RunResult result = Convert();
  EXPECT_EQ(result.outcome, RunOutcome::kRefused);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, c.kind);
  EXPECT_EQ(services.messages[0].text, c.message);
  EXPECT_EQ(services.beeps, 0);
  EXPECT_EQ(ReadBytes(dir.File("backup.tmp")), c.temp);
  EXPECT_EQ(FilesInDir(), (Strings{"backup.cat", "backup.tmp"}));
  EXPECT_EQ(services.running, (std::vector<bool>{true, false}));
}

// Pairs are decoded in order up to the first bad one. In "BadPair" the lines "0102" and "03G1"
// give 1, 2 and 3 before "G1" is refused. In "FF 01" the second pair is the blank and the 0. A
// second start line is read as data, so its "%D" is refused. A lone CR ends no line and becomes
// half of the pair "1\r". The size is checked after the whole image is decoded, so the file holds
// all of it even beyond the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBackup,
    ::testing::Values(
        RefusedBackupCase{"NoStartLine",
                          "Data Name:Backup\r\n%Data Record \r\n0102\r\n%End\r\n",
                          MessageKind::kPlain,
                          kNotABackup,
                          {}},
        RefusedBackupCase{"BadPair",
                          "Data Name:Backup\r\n%Data Record\r\n0102\r\n03G1\r\n%End\r\n",
                          MessageKind::kError,
                          "'$G1' is not a valid integer value",
                          {1, 2, 3}},
        RefusedBackupCase{"BlankBetweenPairs",
                          "Data Name:Backup\r\n%Data Record\r\nFF 01\r\n%End\r\n",
                          MessageKind::kError,
                          "'$ 0' is not a valid integer value",
                          {0xFF}},
        RefusedBackupCase{"SecondStartLine",
                          "Data Name:Backup\r\n%Data Record\r\nAB\r\n%Data Record\r\n%End\r\n",
                          MessageKind::kError,
                          "'$%D' is not a valid integer value",
                          {0xAB}},
        RefusedBackupCase{"LoneCrInsideADataLine",
                          "Data Name:Backup\r\n%Data Record\r\n0A1\rB2C\r\n%End\r\n",
                          MessageKind::kError,
                          "'$1\r' is not a valid integer value",
                          {0x0A}},
        RefusedBackupCase{"ImageOf130001Bytes", BackupText(Bytes(130'001, 0x5A)),
                          MessageKind::kPlain, kImageTooBig, Bytes(130'001, 0x5A)},
        // Far past the image limit: still decoded whole into the temporary
        // file before the message.
        RefusedBackupCase{"ImageOf600000Bytes", BackupText(Bytes(600'000, 0xC3), 7),
                          MessageKind::kPlain, kImageTooBig, Bytes(600'000, 0xC3)}),
    [](const auto& info) { return std::string(info.param.what); });

// The image limit is inclusive like that of a picture file. The padding after the real image is
// not used by any of the six pictures, so the sixth still comes out right.
TEST_F(PictureRun, ABackupImageOfExactly130000BytesIsConverted) {
  const auto pictures = SixPictures();
  Image image = BackupImage(pictures);
  image.resize(130'000, 0x77);
  Input("backup.cat", BackupText(image));
  Output("sky.bmp");
  options.delete_temp_backup = false;
  ASSERT_EQ(Convert().outcome, RunOutcome::kDone);
  ExpectShows(dir.File("sky6.bmp"), pictures[5]);
  EXPECT_EQ(ReadBytes(dir.File("backup.tmp")).size(), 130'000u);
}

// Missing data is no refusal. Where the image is too short to give a picture its place or its
// bytes, that picture is blank, and all six white bitmaps are written with their beeps.
TEST_F(PictureRun, AnEmptyOrShortImageGivesWhiteBitmaps) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The last line is left out of the data, so in the second case the pairs after the start line
  // are not decoded and the image is empty. With 1,040 bytes the image ends at offset 1,039, the
  // high byte of the first table entry, and its low byte is missing.
  const Case cases[] = {
      {"start line last", "Data Name:Backup\r\n%Data Record\r\n"},
      {"start line last but one", "Data Name:Backup\r\n%Data Record\r\n0102030405\r\n"},
      {"three lines", "Data Name:Backup\r\n%Data Record\r\n%End"},
      {"table cut short", BackupText(Bytes(1'040, 0))},  // entry 1 without its low byte
      // Never decoded, however long and whatever it holds.
      {"a long last line", "Data Name:Backup\r\n%Data Record\r\n" + std::string(3 << 20, 'z')},
      {"a million empty data lines",
       [] {
         // The line ends alone come to 2 MiB of text and decode to nothing, so the size limit on
         // the image must not be applied to the length of the file.
         std::string text = "Data Name:Backup\r\n%Data Record\r\n";
         for (int i = 0; i < (1 << 20); ++i) text += "\r\n";
         return text + "%End";
       }()},
  };
  for (const auto& c : cases) {
    FakeServices fake;
    RunContext run{fake, files};
    Input("backup.cat", c.text);
    Output("white.bmp");
    const RunResult result = ConvertPictureFile(conversion, options, run);
    ASSERT_EQ(result.outcome, RunOutcome::kDone) << c.what;
    ASSERT_EQ(result.written.size(), 6u) << c.what;
    // A default CalcPicture has no pixel set, so this compares each bitmap with an all-white one.
    for (const auto& name : result.written) ExpectShows(name, CalcPicture{});
    EXPECT_EQ(fake.beeps, 6) << c.what;
  }
}

TEST_F(PictureRun, TwoEqualTableEntriesGiveIdenticalBitmaps) {
  auto pictures = SixPictures();
  Image image = BackupImage(pictures);
  // The table of places starts at offset 1,039 with two bytes for each picture. Picture 5 has
  // index 4 and so bytes 1,047 and 1,048; they are given the values of picture 2's, 1,041 and
  // 1,042.
  image[1'039 + 2 * 4] = image[1'039 + 2 * 1];  // picture 5 at picture 2's place
  image[1'040 + 2 * 4] = image[1'040 + 2 * 1];
  Input("backup.cat", BackupText(image));
  Output("sky.bmp");
  ASSERT_EQ(Convert().outcome, RunOutcome::kDone);
  EXPECT_EQ(ReadBytes(dir.File("sky2.bmp")), ReadBytes(dir.File("sky5.bmp")));
  // Picture 5 now shows what picture 2 does, and picture 6 after it is not shifted, so each entry
  // is looked up by itself.
  ExpectShows(dir.File("sky5.bmp"), pictures[1]);
  ExpectShows(dir.File("sky6.bmp"), pictures[5]);
}

// The third bitmap cannot be written. The first two stay, with one beep each, the remaining ones
// are not tried, and the temporary file is kept despite the option, because the run did not end
// well.
TEST_F(PictureRun, AnUnwritableBackupBitmapKeepsTheEarlierOnesAndTheTemporaryFile) {
  const auto pictures = SixPictures();
  const Image image = BackupImage(pictures);
  Input("backup.cat", BackupText(image));
  Output("sky.bmp");
  options.delete_temp_backup = true;
  files.unwritable = {dir.File("sky3.bmp")};
  const RunResult result = Convert();
  EXPECT_EQ(result.outcome, RunOutcome::kFailed);
  EXPECT_EQ(result.written, (Strings{dir.File("sky1.bmp"), dir.File("sky2.bmp")}));
  ExpectShows(dir.File("sky2.bmp"), pictures[1]);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kError);
  EXPECT_NE(services.messages[0].text.find(dir.File("sky3.bmp")), std::string::npos);
  EXPECT_EQ(services.beeps, 2);
  EXPECT_EQ(ReadBytes(dir.File("backup.tmp")), image);
  EXPECT_EQ(FilesInDir(), (Strings{"backup.cat", "backup.tmp", "sky1.bmp", "sky2.bmp"}));
}

// All six bitmaps are saved and reported before the deletion is tried. The run still counts as
// failed, with an error that names the temporary file the user is left with.
TEST_F(PictureRun, ATemporaryFileThatCannotBeDeletedIsReported) {
  Input("backup.cat", BackupText(BackupImage(SixPictures())));
  Output("sky.bmp");
  options.delete_temp_backup = true;
  files.undeletable = {dir.File("backup.tmp")};
  const RunResult result = Convert();
  EXPECT_EQ(result.outcome, RunOutcome::kFailed);
  EXPECT_EQ(result.written.size(), 6u);
  EXPECT_EQ(services.beeps, 6);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kError);
  EXPECT_NE(services.messages[0].text.find(dir.File("backup.tmp")), std::string::npos);
}

// A host that deletes the temporary file whatever the run's end (the
// console's default) deletes it on each way a backup run fails once the file
// is made; the window's options keep it there, and a run that failed before
// the file was made leaves nothing of its own.
struct FailedBackupCase {
  // Serves as the test's name and as the text printed for a failing case, so it has to be letters
  // and digits without blanks.
  const char* what;
  std::string text;
  // Plants the case's fault in a fresh file system. It gets the folder because the faults are set
  // by full path, and the path is known only once the test runs.
  std::function<void(FaultyFileSystem&, const TempDir&)> fault;
  RunOutcome outcome;
  Strings window_files;  // besides backup.cat, with the window's options
};

// Without this GoogleTest would print a failing parameter as raw bytes, since the struct has no
// output operator.
void PrintTo(const FailedBackupCase& c, std::ostream* os) { *os << c.what; }

class FailedBackup : public PictureRun, public ::testing::WithParamInterface<FailedBackupCase> {};

// Runs each failure twice, with delete_temp_backup_on_failure off and on, and compares the files
// left. The outcome and the single message must be the same in both, so removing the temporary
// file is not reported on its own.
TEST_P(FailedBackup, LeavesTheTemporaryFileOnlyWhereTheOptionsKeepIt) {
  const FailedBackupCase& c = GetParam();
  for (const bool delete_on_failure : {false, true}) {
    SCOPED_TRACE(delete_on_failure ? "deleted on failure" : "the window's options");
    // Both rounds use the same folder, so it is emptied first, or files the first round kept would
    // be counted in the second.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    FakeServices fake;
    FaultyFileSystem faulty;
    c.fault(faulty, dir);
    RunContext run{fake, faulty};
    Input("backup.cat", c.text);
    Output("sky.bmp");
    options.delete_temp_backup = true;
    options.delete_temp_backup_on_failure = delete_on_failure;
    EXPECT_EQ(ConvertPictureFile(conversion, options, run).outcome, c.outcome);
    EXPECT_EQ(fake.messages.size(), 1u);
    // With deletion on failure the expected list is the window's without "backup.tmp": for
    // "DiskFullAtPicture2" the window keeps "backup.tmp" and "sky1.bmp", the other host "sky1.bmp"
    // alone.
    Strings expected = delete_on_failure ? Strings{} : c.window_files;
    // Whatever the window keeps of the bitmaps stays in both.
    if (delete_on_failure)
      std::copy_if(c.window_files.begin(), c.window_files.end(), std::back_inserter(expected),
                   [](const std::string& name) { return name != "backup.tmp"; });
    expected.push_back("backup.cat");
    // FilesInDir gives its names sorted, so the expected ones must be sorted after the last has
    // been added.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesInDir(), expected);
  }
}

// For the cases whose text alone makes the run fail.
const auto kNoFault = [](FaultyFileSystem&, const TempDir&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedBackup,
    ::testing::Values(FailedBackupCase{"NoStartLine",
                                       "Data Name:Backup\r\n%Data Record \r\n%End\r\n",
                                       kNoFault,
                                       RunOutcome::kRefused,
                                       {"backup.tmp"}},
                      FailedBackupCase{
                          "BadPair",
                          "Data Name:Backup\r\n%Data Record\r\n0102\r\n03G1\r\n%End\r\n",
                          kNoFault,
                          RunOutcome::kRefused,
                          {"backup.tmp"}},
                      FailedBackupCase{"ImageTooBig",
                                       BackupText(Bytes(130'001, 0x5A)),
                                       kNoFault,
                                       RunOutcome::kRefused,
                                       {"backup.tmp"}},
                      FailedBackupCase{"NoOutputFolder",
                                       BackupText(BackupImage(SixPictures())),
                                       [](FaultyFileSystem& files, const TempDir& dir) {
                                         // The temporary file is complete by then, and the very
                                         // first bitmap is refused, so the window's options leave
                                         // only "backup.tmp".
                                         files.unwritable = {dir.File("sky1.bmp")};
                                       },
                                       RunOutcome::kFailed,
                                       {"backup.tmp"}},
                      FailedBackupCase{"DiskFullAtPicture2",
                                       BackupText(BackupImage(SixPictures())),
                                       [](FaultyFileSystem& files, const TempDir& dir) {
                                         // The disk takes 100 bytes of the second bitmap and then
                                         // no more. A part of a bitmap must not stay under its
                                         // name, so only "sky1.bmp" is expected.
                                         files.full_after = {{dir.File("sky2.bmp"), 100}};
                                       },
                                       RunOutcome::kFailed,
                                       {"backup.tmp", "sky1.bmp"}},
                      // Nothing was committed: the temporary name holds nothing of the run's.
                      FailedBackupCase{"DiskFullInTheTemporaryFile",
                                       BackupText(BackupImage(SixPictures())),
                                       [](FaultyFileSystem& files, const TempDir& dir) {
                                         // The image is longer than 1,000 bytes, so the writing
                                         // breaks off before the temporary file is finished.
                                         files.full_after = {{dir.File("backup.tmp"), 1'000}};
                                       },
                                       RunOutcome::kFailed,
                                       {}},
                      FailedBackupCase{"InputUnreadableWhileDecoding",
                                       BackupText(BackupImage(SixPictures())),
                                       [](FaultyFileSystem& files, const TempDir& dir) {
                                         // The failure comes while the data lines are being
                                         // decoded. The temporary file is then unfinished, so no
                                         // file of that name is expected even with the window's
                                         // options.
                                         files.read_fails_at = {{dir.File("backup.cat"), 2'000}};
                                       },
                                       RunOutcome::kFailed,
                                       {}}),
    [](const auto& info) { return std::string(info.param.what); });

// Two things go wrong: the pair "zz" is refused and the temporary file cannot be removed
// afterwards. Both are told, the refusal first, and the outcome stays kRefused instead of turning
// into kFailed, so the cause is not hidden by the clean-up.
TEST_F(PictureRun, ATemporaryFileThatCannotBeDeletedAfterAFailureIsReportedToo) {
  Input("backup.cat", "Data Name:Backup\r\n%Data Record\r\nzz\r\n%End\r\n");
  Output("sky.bmp");
  options.delete_temp_backup_on_failure = true;
  files.undeletable = {dir.File("backup.tmp")};
  const RunResult result = Convert();
  // The run's own refusal stays its result.
  EXPECT_EQ(result.outcome, RunOutcome::kRefused);
  ASSERT_EQ(services.messages.size(), 2u);
  EXPECT_EQ(services.messages[0].text, "'$zz' is not a valid integer value");
  EXPECT_EQ(services.messages[1].kind, MessageKind::kError);
  EXPECT_NE(services.messages[1].text.find(dir.File("backup.tmp")), std::string::npos);
  // The file that could not be deleted is still there, as its message says, and no bitmap was
  // made.
  EXPECT_EQ(FilesInDir(), (Strings{"backup.cat", "backup.tmp"}));
}

// An input's folder that refuses the temporary file (the fake stands in for
// a folder the user cannot write, as the tests run as root).
TEST_F(PictureRun, ARefusedTemporaryFileGoesBesideTheOutputsWhenAskedFor) {
  std::filesystem::create_directories(dir.path() / "readonly");
  std::filesystem::create_directories(dir.path() / "out");
  const auto pictures = SixPictures();
  const Image image = BackupImage(pictures);
  Input("readonly/b.cat", BackupText(image));
  Output("out/bk.bmp");
  // Only this one path is refused. The input itself can still be read, and the output folder takes
  // files as usual.
  files.unwritable = {dir.File("readonly/b.tmp")};
  options.delete_temp_backup = false;
  options.temp_backup_beside_outputs = true;
  const RunResult result = Convert();
  ASSERT_EQ(result.outcome, RunOutcome::kDone);
  EXPECT_TRUE(services.messages.empty());
  // The place beside the input is tried first and the output's folder second. The name stays the
  // input's: "b.tmp", not "bk.tmp" after the bitmaps.
  EXPECT_EQ(files.writes[0], dir.File("readonly/b.tmp"));
  EXPECT_EQ(files.writes[1], dir.File("out/b.tmp"));
  EXPECT_EQ(ReadBytes(dir.File("out/b.tmp")), image);
  ExpectShows(dir.File("out/bk6.bmp"), pictures[5]);

  // Deleted from there once the bitmaps are written.
  options.delete_temp_backup = true;
  // The same fallback is taken again, so the option must delete the file that was really used, in
  // the output's folder and not beside the input.
  ASSERT_EQ(Convert().outcome, RunOutcome::kDone);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/b.tmp")));
}

// When both places fail, the message names the second one, the last tried. Its folder does not
// exist, and the run does not create it, as the final check shows.
TEST_F(PictureRun, ATemporaryFileRefusedBesideTheOutputsTooIsReportedThere) {
  std::filesystem::create_directories(dir.path() / "readonly");
  Input("readonly/b.cat", BackupText(BackupImage(SixPictures())));
  Output("missing/bk.bmp");
  files.unwritable = {dir.File("readonly/b.tmp")};
  options.temp_backup_beside_outputs = true;
  EXPECT_EQ(Convert().outcome, RunOutcome::kFailed);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_NE(services.messages[0].text.find(dir.File("missing/b.tmp")), std::string::npos);
  // Outputs beside the input: the same folder is not tried twice.
  services.messages.clear();
  files.writes.clear();
  Output("readonly/bk.bmp");
  EXPECT_EQ(Convert().outcome, RunOutcome::kFailed);
  // With input and outputs in one folder both places are the same path, so exactly one attempt is
  // recorded.
  EXPECT_EQ(files.writes, Strings{dir.File("readonly/b.tmp")});
  EXPECT_FALSE(std::filesystem::exists(dir.File("readonly/b.tmp")));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST_F(PictureRun, TheObserverIsToldOfTheEndAfterEveryOutcome) {
  // One story per way a run can end; each starts by telling of the start.
  struct Case {
    const char* what;
    std::string text;
    // Gets the fixture once the paths are set and changes what the case needs: a file in the way,
    // an answer, a fault or the input path.
    std::function<void(PictureRun&)> setup;
    RunOutcome outcome;
  };
  const std::string picture = PictureFileText(RandomPlanes(1));
  const std::string backup = BackupText(BackupImage(SixPictures()));
  const Case cases[] = {
      {"picture", picture, [](PictureRun&) {}, RunOutcome::kDone},
      {"backup", backup, [](PictureRun&) {}, RunOutcome::kDone},
      {"no picture", "x", [](PictureRun&) {}, RunOutcome::kNoPicture},
      {"declined", picture,
       [](PictureRun& t) {
         WriteText(t.conversion.output_bitmap_path, "old");
         t.services.answers = {ConfirmAnswer::kNo};
       },
       RunOutcome::kCancelled},
      {"too big", std::string(130'001, 'x'), [](PictureRun&) {}, RunOutcome::kRefused},
      {"not a backup", "Data Name:Backup\r\n", [](PictureRun&) {}, RunOutcome::kRefused},
      {"unwritable", picture,
       [](PictureRun& t) { t.files.unwritable = {t.conversion.output_bitmap_path}; },
       RunOutcome::kFailed},
      {"missing", picture, [](PictureRun& t) { t.conversion.input_picture_path += ".gone"; },
       RunOutcome::kRefused},
  };
  for (const auto& c : cases) {
    // Assigning into the same object clears the record but keeps the context valid, as it still
    // refers to this fake. Each case thus starts with no events, no messages and no answers.
    services = FakeServices{};
    // The fault of the "unwritable" case would otherwise make the next one fail as well.
    files.unwritable.clear();
    Input("in.cat", c.text);
    Output("out.bmp");
    // Without this the bitmap of an earlier case would bring up the question in a case that has no
    // answer ready for it.
    std::filesystem::remove(conversion.output_bitmap_path);
    // Must come after Input and Output, since the setups write to, refuse or change the paths
    // these have just set.
    c.setup(*this);
    EXPECT_EQ(Convert().outcome, c.outcome) << c.what;
    EXPECT_EQ(services.events.front(), "started") << c.what;
    EXPECT_EQ(services.events.back(), "ended") << c.what;
    // Exactly one start and one end in each run, whether it was done, declined, refused or failed.
    EXPECT_EQ(services.running, (std::vector<bool>{true, false})) << c.what;
  }
}

// The second argument is the detail a message needs: the path for a missing input, the two
// characters for a bad pair, put after a '$'. Messages without a detail ignore it, as the too big
// file shows. A bad pair is shown as an error, a file without a picture as a plain message.
TEST(PictureRefusalTexts, AreTheProgramsOwnWords) {
  EXPECT_EQ(PictureRefusalMessage(PictureRefusal::kInputMissing, "C:\\Pics\\sky.cat"),
            "Input File:\rC:\\Pics\\sky.cat\rDoesn't Exist.");
  EXPECT_EQ(PictureRefusalMessage(PictureRefusal::kFileTooBig, "ignored"), kTooBig);
  EXPECT_EQ(PictureRefusalMessage(PictureRefusal::kNoPicture), kNoPicture);
  EXPECT_EQ(PictureRefusalMessage(PictureRefusal::kNotABackup), kNotABackup);
  EXPECT_EQ(PictureRefusalMessage(PictureRefusal::kBadPair, "G1"),
            "'$G1' is not a valid integer value");
  EXPECT_EQ(PictureRefusalMessage(PictureRefusal::kBackupTooBig), kImageTooBig);
  EXPECT_EQ(PictureRefusalKind(PictureRefusal::kBadPair), MessageKind::kError);
  EXPECT_EQ(PictureRefusalKind(PictureRefusal::kNoPicture), MessageKind::kPlain);
}

}  // namespace
}  // namespace pixloom
