// The bitmap conversion, told as the user's stories: a bitmap is loaded or
// refused, the questions are answered, the progress moves, and a picture
// file is written, kept or left alone.
#include "core/runs/bitmap_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/model/bitmap_input.h"
#include "core/model/picture_text.h"
#include "core/system/build_info.h"
#include "tests/support/builders.h"
#include "tests/support/fake_services.h"
#include "tests/support/picture_cells.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

namespace pixloom {
namespace {

using testing::SetPixelColour;

using pixloom::testing::PictureText;

using pixloom::testing::Bitmap16;
using pixloom::testing::FakeServices;
using pixloom::testing::FaultyFileSystem;
using pixloom::testing::ReadText;
using pixloom::testing::TempDir;
using pixloom::testing::WriteBytes;
using pixloom::testing::WriteText;

// The carriage returns are the line breaks of the dialog text. Tests compare the message character
// by character, so changed wording or a changed break fails them.
constexpr char kInvalidColourQuestion[] =
    "This bitmap contains one or more invalid colors.\rTry using an other palette in the setup "
    "tab.\r- Choose 'ignore' to convert these colors to white.";
constexpr char kCannotCreate[] =
    "Can't create outputfile,\rpossible cause:\rThe Folder doesn't exist";
constexpr char kFakeDate[] = "15.12.2026 10:30:00";  // the fake clock's default moment

// The picture a bitmap should become, pixel by pixel through the table.
CalcPicture ReferencePicture(const Bitmap16& bitmap, const BitmapOptions& options) {
  // The table is built from the options passed in, so the same bitmap gives another picture once
  // the palette options change. Tests with invalid indices don't come through here: they build the
  // expected picture by hand, with white where the index has no colour.
  const ColourTable table = PaletteColours(options.casio_palette, options.black_to_blue);
  CalcPicture picture;
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      SetPixelColour(picture, x, y, table[static_cast<std::size_t>(bitmap.Index(x, y))]);
  return picture;
}

// Both ends are included: Range(1, 3) gives 1, 2, 3, and a start above the end gives an empty
// list.
std::vector<int> Range(int from, int to) {
  std::vector<int> values;
  for (int v = from; v <= to; ++v) values.push_back(v);
  return values;
}

// A finished run shows 1 to 99 without gaps or repeats and then the 0 of the reset, which makes
// 100 values. The bar never shows 100.
std::vector<int> FullProgress() {
  std::vector<int> values = Range(1, 99);
  values.push_back(0);
  return values;
}

// GoogleTest builds a new fixture object for each test, so no state passes from one test to the
// next. Both contexts report to the same services, so messages and questions are recorded in one
// place whichever file system a test uses. Members are initialised in declaration order, so
// services and faulty must stay above the contexts built from them.
class BitmapRunTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeServices services;
  FaultyFileSystem faulty;  // the real file system, failing where told
  RunContext run{services, RealFileSystem()};
  RunContext faulty_run{services, faulty};
  BitmapConversion conversion;
  BitmapOptions options;

  std::string Save(const std::string& name, const Bitmap16& bitmap) {
    const std::string path = dir.File(name);
    WriteBytes(path, bitmap.bytes());
    return path;
  }

  // Loads `path` as a user's choice, expecting it accepted.
  void Load(const std::string& path, RunContext& context) {
    conversion.input_bitmap_path = path;
    // ASSERT_TRUE needs a function returning void, and a failure leaves this helper but not the
    // test that called it. The messages shown are printed on failure, because they tell why the
    // bitmap was refused.
    ASSERT_TRUE(LoadBitmap(conversion, context).done())
        << ::testing::PrintToString(services.MessageTexts());
  }
  void Load(const std::string& path) { Load(path, run); }

  // Picture memory `memory` chosen by the user.
  void SetMemory(int memory) {
    // The stored number and the displayed one are set together, as after a choice on screen. The
    // reset checks can then see each of them go back to 1.
    conversion.picture_memory = memory;
    services.shown_memory = memory;
  }

  // The creator is read from the options at the moment of the call, so call this while the options
  // still hold what the run used. The date defaults to the fake clock's moment; a test that sets
  // its own clock passes the date it expects.
  std::string ExpectedText(const CalcPicture& picture, int memory,
                           const std::string& date = kFakeDate) {
    return PictureText(picture, memory, {FeedbackAddress(), date, options.creator});
  }
  // Maps the bitmap through the palette options in force now, then builds the text as above.
  std::string ExpectedText(const Bitmap16& bitmap, int memory = 1) {
    return ExpectedText(ReferencePicture(bitmap, options), memory);
  }

  // Checks the stored conversion and the display together, since a reset has to clear both. The
  // elapsed time is left out on purpose of scope: it outlives the reset, as the abort and midnight
  // tests check.
  void ExpectConversionReset() {
    EXPECT_EQ(conversion.input_bitmap_path, "");
    EXPECT_EQ(conversion.output_picture_path, "");
    EXPECT_EQ(services.shown_input, "");
    EXPECT_EQ(services.shown_output, "");
    EXPECT_EQ(services.shown_bitmap, "");
    EXPECT_EQ(conversion.picture_memory, 1);
    EXPECT_EQ(services.shown_memory, 1);
    EXPECT_EQ(conversion.progress, 0);
    EXPECT_EQ(conversion.picture_text, "");
  }

  // The state after a declined or failed run: the bitmap and both paths stay, stored and shown, so
  // the user can try again. Progress isn't checked here because it depends on how far the run got:
  // a failed final write leaves it at 99.
  void ExpectBitmapStillLoaded(const std::string& bitmap, const std::string& output) {
    EXPECT_EQ(conversion.input_bitmap_path, bitmap);
    EXPECT_EQ(conversion.output_picture_path, output);
    EXPECT_EQ(services.shown_input, bitmap);
    EXPECT_EQ(services.shown_output, output);
    EXPECT_EQ(services.shown_bitmap, bitmap);
  }

  // Counts the direct entries of the folder without descending into subfolders. With one bitmap
  // and its picture file the answer is 2, so a forgotten temporary file would make it 3.
  std::size_t FilesInDir() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                  std::filesystem::directory_iterator()));
  }
};

// ---------------------------------------------------------------- LoadBitmap

struct RefusalCase {
  // Also becomes the last part of the test's name, so it has to be unique in the list and made of
  // letters and digits.
  const char* name;
  // Makes the refused file in `dir` and returns its path.
  std::string (*make)(const TempDir& dir);
  BitmapRefusal refusal;
  // The whole text expected, compared exactly, including the measured size where the message
  // reports one.
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failure would print the bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

std::string SaveBytes(const TempDir& dir, const Bitmap16& bitmap) {
  const std::string path = dir.File("refused.bmp");
  WriteBytes(path, bitmap.bytes());
  return path;
}

// Stops right before the measured size, which the caller appends: a width of 256 gives "256 X 64."
// at the end.
const char kSizePrefix[] =
    "InputFile has not the right image size.\rSize must be 128 X 64.\rCurrent size: ";

class BitmapRefusals : public BitmapRunTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BitmapRefusals, ShowTheMessageAndResetTheConversion) {
  // A good bitmap is loaded and picture memory 4 chosen when the next
  // file is chosen.
  Load(Save("good.bmp", Bitmap16().Pixel(0, 0, 9)));
  // A number other than 1 is needed here, or the reset check couldn't tell a memory that was put
  // back from one that was never touched.
  SetMemory(4);
  // The refused file is made after the good one was loaded, so the conversion still holds a valid
  // bitmap and its paths when the refusal comes.
  const std::string path = GetParam().make(dir);
  conversion.input_bitmap_path = path;

  const RunResult result = LoadBitmap(conversion, run);

  EXPECT_EQ(result.outcome, RunOutcome::kRefused);
  EXPECT_EQ(result.refusal, Refusal(GetParam().refusal));
  // Exactly one message proves two things: loading the good bitmap showed none, and the refusal
  // stops at the first fault found.
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kPlain);
  EXPECT_EQ(services.messages[0].text, GetParam().message);
  // A refusal doesn't fall back to the good bitmap: its paths are cleared too.
  ExpectConversionReset();
}

// The sizes sit on the limits. 50,001 bytes is one more than the largest accepted file. 4,213 is
// one less than the 4,214 needed: 118 bytes before the pixels plus 64 rows of 64 bytes, two pixels
// to a byte. A height of -64 is compared with its sign and refused. The 10-byte file reports 0 X
// 0, so header bytes that are missing count as zero, and the size is judged before the length.
INSTANTIATE_TEST_SUITE_P(
    InOrder, BitmapRefusals,
    ::testing::Values(
        RefusalCase{"Missing", [](const TempDir& d) { return d.File("missing.bmp"); },
                    BitmapRefusal::kNoFile, "Inputfile doesn't exist."},
        RefusalCase{"EmptyPath", [](const TempDir&) { return std::string(); },
                    BitmapRefusal::kNoFile, "Inputfile doesn't exist."},
        RefusalCase{"Folder",
                    [](const TempDir& d) {
                      // The path exists but is a folder, and it gets the same answer as a missing
                      // file.
                      std::filesystem::create_directory(d.File("folder.bmp"));
                      return d.File("folder.bmp");
                    },
                    BitmapRefusal::kNoFile, "Inputfile doesn't exist."},
        RefusalCase{"OneByteOverTheBuffer",
                    [](const TempDir& d) { return SaveBytes(d, Bitmap16().Size(50'001)); },
                    BitmapRefusal::kTooBig, "Can't open file:\rIt exeeds buffer.\r(File to big)"},
        RefusalCase{"NotABitmap",
                    [](const TempDir& d) { return SaveBytes(d, Bitmap16().Byte(0, 'P')); },
                    BitmapRefusal::kNotABitmap, "Inputfile is not a valid windows bitmap."},
        RefusalCase{"RunLengthBeforeSizeAndDepth",
                    [](const TempDir& d) {
                      // Three faults at once: run-length compression, a width of 300 and 8 bits
                      // per pixel. The compression message is expected, which pins that check
                      // before the other two.
                      return SaveBytes(d, Bitmap16().Compression(2).Width(300).BitsPerPixel(8));
                    },
                    BitmapRefusal::kCompressed,
                    "Can't read compressed Bitmaps.\rPlease use RGB encoding."},
        RefusalCase{
            "TwoHundredFiftySixColours",
            [](const TempDir& d) { return SaveBytes(d, Bitmap16().BitsPerPixel(8)); },
            BitmapRefusal::kWrongDepth,
            "InputFile has not the right color depth.\rColor depth must 4 bit. (16 colors)"},
        RefusalCase{"TooWide", [](const TempDir& d) { return SaveBytes(d, Bitmap16().Width(284)); },
                    BitmapRefusal::kWrongSize,
                    "InputFile has not the right image size.\rSize must be 128 X 64.\r"
                    "Current size: 284 X 64."},
        RefusalCase{"TopDown",
                    [](const TempDir& d) { return SaveBytes(d, Bitmap16().Height(-64)); },
                    BitmapRefusal::kWrongSize,
                    "InputFile has not the right image size.\rSize must be 128 X 64.\r"
                    "Current size: 128 X -64."},
        RefusalCase{"PixelsCutShort",
                    [](const TempDir& d) { return SaveBytes(d, Bitmap16().Size(4'213)); },
                    BitmapRefusal::kTooShort,
                    "Inputfile is too short.\rA 128 X 64 bitmap with 16 colors needs 4214 bytes."},
        // The good bitmap loaded before was 128 X 64: none of its bytes may
        // stand in for the ones this file lacks.
        RefusalCase{"SignatureOnly",
                    [](const TempDir& d) { return SaveBytes(d, Bitmap16().Size(10)); },
                    BitmapRefusal::kWrongSize,
                    "InputFile has not the right image size.\rSize must be 128 X 64.\r"
                    "Current size: 0 X 0."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapRunTest, UnreadableFileShowsAnErrorNamingItAndResetsTheConversion) {
  const std::string good = Save("good.bmp", Bitmap16());
  // Loaded through the real file system first, so there are paths and a shown bitmap for the
  // failure to clear.
  Load(good);
  const std::string locked = Save("locked.bmp", Bitmap16());
  // The file exists and is a valid bitmap; just the reading fails. That is why the outcome is
  // kFailed with an error naming the path, and not one of the refusals.
  faulty.unreadable = {locked};
  conversion.input_bitmap_path = locked;

  const RunResult result = LoadBitmap(conversion, faulty_run);

  EXPECT_EQ(result.outcome, RunOutcome::kFailed);
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->path, locked);

  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kError);
  EXPECT_NE(services.messages[0].text.find(locked), std::string::npos);
  ExpectConversionReset();
}

TEST_F(BitmapRunTest, AcceptedBitmapIsShownWithItsPictureFile) {
  // 50,000 bytes is the largest size accepted. The bytes after the 4,214 that the picture needs do
  // no harm.
  const std::string path = Save("logo.bmp", Bitmap16().Size(50'000));
  conversion.input_bitmap_path = path;

  EXPECT_TRUE(LoadBitmap(conversion, run).done());

  EXPECT_TRUE(services.messages.empty());
  ExpectBitmapStillLoaded(path, dir.File("logo.Cat"));
}

TEST_F(BitmapRunTest, BitmapWithoutExtensionGetsCatAppended) {
  const std::string path = Save("my.pics", Bitmap16());
  // The dots in the folder name are the trap. Cutting the whole path at its last dot would turn
  // "my.pics.d/logo" into "my.pics.Cat", so the extension has to be looked for in the file name
  // alone.
  std::filesystem::create_directory(dir.File("my.pics.d"));
  const std::string inner = dir.File("my.pics.d/logo");
  WriteBytes(inner, Bitmap16().bytes());
  Load(inner);
  EXPECT_EQ(conversion.output_picture_path, dir.File("my.pics.d/logo.Cat"));
  // Here ".pics" is the extension and is replaced, giving "my.Cat". Neither file ends in .bmp, so
  // the name plays no part in whether a bitmap is accepted.
  Load(path);
  EXPECT_EQ(conversion.output_picture_path, dir.File("my.Cat"));
}

TEST_F(BitmapRunTest, AGivenOutputPathIsWrittenAndReported) {
  const Bitmap16 bitmap = Bitmap16().Pixel(1, 2, 12);
  conversion.input_bitmap_path = Save("logo.bmp", bitmap);
  const std::string out = dir.File("elsewhere.cat");

  // The third argument replaces the name that would come from the bitmap's own path, so the Load
  // helper, which doesn't pass one, can't be used.
  ASSERT_TRUE(LoadBitmap(conversion, run, out).done());
  EXPECT_EQ(services.shown_output, out);
  const RunResult result = ConvertBitmap(conversion, options, run);

  EXPECT_EQ(result.outcome, RunOutcome::kDone);
  EXPECT_EQ(result.written, std::vector<std::string>{out});
  EXPECT_EQ(ReadText(out), ExpectedText(bitmap));
  // The given path is used instead of the derived one, not in addition to it.
  EXPECT_FALSE(std::filesystem::exists(dir.File("logo.Cat")));
}

TEST_F(BitmapRunTest, ShortFileLeavesNoBytesOfTheEarlierOneInTheBuffer) {
  // Index 9 in every pixel gives pixel bytes of 0x99. Any byte left over from this file would
  // therefore show up as non-zero in the check below.
  Load(Save("red.bmp", Bitmap16(9)));
  const std::string shorter = Save("short.bmp", Bitmap16(9).Size(300));
  conversion.input_bitmap_path = shorter;

  EXPECT_EQ(LoadBitmap(conversion, run).refusal, Refusal(BitmapRefusal::kTooShort));

  // The short file fills bytes 0 to 299. The rest of the buffer has to be zero although the load
  // was refused, or a later short file could borrow pixels from an earlier bitmap.
  EXPECT_TRUE(std::all_of(conversion.buffer.begin() + 300, conversion.buffer.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

TEST_F(BitmapRunTest, ABitmapThatCannotBeShownIsClearedAndStillConverts) {
  // A name is put on display first, so that the empty string below proves a clearing and not
  // merely that nothing was ever shown.
  services.shown_bitmap = "earlier.bmp";
  // Showing the bitmap fails, but that is no refusal: Load still expects the file accepted, and
  // the run converts it from the buffer.
  services.bitmap_shows = false;
  const Bitmap16 bitmap = Bitmap16().Pixel(3, 3, 9);
  const std::string path = Save("odd.bmp", bitmap);
  Load(path);
  EXPECT_EQ(services.shown_bitmap, "");
  EXPECT_EQ(services.shown_input, path);

  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kDone);
  EXPECT_EQ(ReadText(dir.File("odd.Cat")), ExpectedText(bitmap));
}

// ------------------------------------------------------------- ConvertBitmap

TEST_F(BitmapRunTest, NewFileIsWrittenWithoutAQuestion) {
  // Pixels in opposite corners and one off the middle, in three colours, so a picture that is
  // flipped, mirrored or has its colours swapped can't match.
  const Bitmap16 bitmap = Bitmap16().Pixel(127, 63, 9).Pixel(0, 0, 12).Pixel(5, 40, 2);
  Load(Save("pic.bmp", bitmap));

  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kDone);

  EXPECT_TRUE(services.questions.empty());
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(ReadText(dir.File("pic.Cat")), ExpectedText(bitmap));
  EXPECT_EQ(services.beeps, 1);
  ExpectConversionReset();
}

TEST_F(BitmapRunTest, BeepComesAfterTheWriteAndTheLastElapsedTimeAfterTheReset) {
  Load(Save("pic.bmp", Bitmap16()));
  ConvertBitmap(conversion, options, run);
  // ... progress 99, beep, elapsed, reset (progress 0), elapsed.
  const std::vector<std::string> tail = {"progress", "beep", "elapsed", "progress", "elapsed"};
  ASSERT_GE(services.events.size(), tail.size());
  // Compares the last five events. The first "progress" is the 99 that ends the writing, the
  // second the 0 of the reset. The beep before the first elapsed time shows that it belongs to the
  // finished write.
  EXPECT_EQ(std::vector<std::string>(services.events.end() - 5, services.events.end()), tail);
  EXPECT_EQ(services.progress.back(), 0);
  // One time is taken after the write and one after the reset; the second replaces the first in
  // the conversion.
  EXPECT_EQ(services.elapsed.size(), 2u);
}

TEST_F(BitmapRunTest, ExistingFileAnswerNoLeavesItAndTheConversion) {
  const std::string bitmap = Save("pic.bmp", Bitmap16());
  Load(bitmap);
  const std::string out = dir.File("pic.Cat");
  WriteText(out, "old picture");
  services.answers = {ConfirmAnswer::kNo};

  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kCancelled);

  ASSERT_EQ(services.questions.size(), 1u);
  EXPECT_EQ(services.questions[0].buttons, ConfirmButtons::kYesNo);
  // The question names the full output path, so the user sees which file is at stake.
  EXPECT_EQ(services.questions[0].text, "CatFile: '" + out + "'\ralready exist, Overwrite?");
  EXPECT_EQ(ReadText(out), "old picture");
  ExpectBitmapStillLoaded(bitmap, out);
  EXPECT_EQ(services.beeps, 0);
  // Empty progress shows that the question comes before the first pixel is mapped, so answering No
  // costs no work. The elapsed time keeps its starting "?" for the same reason.
  EXPECT_TRUE(services.progress.empty());
  EXPECT_TRUE(services.elapsed.empty());
  EXPECT_EQ(conversion.elapsed, "?");
}

// A fixture takes one parameter type, so each parameterised group of tests has its own class on
// top of BitmapRunTest.
class OverwriteAnswers : public BitmapRunTest,
                         public ::testing::WithParamInterface<ConfirmAnswer> {};

// Only No declines: any other way of closing the question replaces the file.
TEST_P(OverwriteAnswers, ReplaceTheFileWithOnePicture) {
  const Bitmap16 bitmap = Bitmap16().Pixel(1, 1, 2);
  Load(Save("pic.bmp", bitmap));
  const std::string out = dir.File("pic.Cat");
  WriteText(out, "old picture that is longer than nothing");
  services.answers = {GetParam()};

  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kDone);

  // The whole file is compared, so neither a rest of the old text nor a second picture appended to
  // it could pass.
  EXPECT_EQ(ReadText(out), ExpectedText(bitmap));
  EXPECT_EQ(FilesInDir(), 2u);  // no temporary file left beside it
  ExpectConversionReset();
}

INSTANTIATE_TEST_SUITE_P(YesOrClosed, OverwriteAnswers,
                         ::testing::Values(ConfirmAnswer::kYes, ConfirmAnswer::kClosed));

TEST_F(BitmapRunTest, AnswersYesThenAbortTheOldFileIsUnchanged) {
  Load(Save("pic.bmp", Bitmap16().Pixel(64, 32, 1)));  // index 1 has no colour
  const std::string out = dir.File("pic.Cat");
  WriteText(out, "old picture");
  // The answers are used in the order the questions come: Yes to overwriting, then Abort to the
  // invalid colour. Agreeing to overwrite must not touch the old file yet, since the run can still
  // be aborted.
  services.answers = {ConfirmAnswer::kYes, ConfirmAnswer::kAbort};

  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kAborted);

  EXPECT_EQ(ReadText(out), "old picture");
  EXPECT_EQ(FilesInDir(), 2u);
  EXPECT_EQ(services.beeps, 0);
  // An aborted run reports its time once, where a finished run does so twice. That value stays in
  // the conversion after the reset.
  ASSERT_EQ(services.elapsed.size(), 1u);
  EXPECT_EQ(conversion.elapsed, services.elapsed[0]);
  ExpectConversionReset();
}

TEST_F(BitmapRunTest, AbortWithoutAnOldFileWritesNothing) {
  // Every pixel has index 3, which has no colour in the default palette, so the question comes at
  // the very first byte.
  Load(Save("pic.bmp", Bitmap16(3)));
  services.answers = {ConfirmAnswer::kAbort};
  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kAborted);
  EXPECT_FALSE(std::filesystem::exists(dir.File("pic.Cat")));
  ExpectConversionReset();
}

TEST_F(BitmapRunTest, OutputThatCannotBeReplacedKeepsTheBitmapAndThePaths) {
  const std::string bitmap = Save("pic.bmp", Bitmap16());
  Load(bitmap, faulty_run);
  const std::string out = dir.File("pic.Cat");
  WriteText(out, "old picture");
  // Set after loading, so that the output is what fails. The old file can still be read and
  // compared afterwards.
  faulty.unwritable = {out};
  services.answers = {ConfirmAnswer::kYes};

  EXPECT_EQ(ConvertBitmap(conversion, options, faulty_run).outcome, RunOutcome::kFailed);

  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kPlain);
  EXPECT_EQ(services.messages[0].text, kCannotCreate);
  EXPECT_EQ(ReadText(out), "old picture");
  // No write was attempted and no progress shown: the output is tested right after the Yes, before
  // any mapping. This early failure gets the plain "Can't create" message, while a failing final
  // write gets an error that names the file.
  EXPECT_TRUE(faulty.writes.empty());
  ExpectBitmapStillLoaded(bitmap, out);
  EXPECT_TRUE(services.progress.empty());
  EXPECT_EQ(conversion.elapsed, "?");
}

TEST_F(BitmapRunTest, FinalWriteFailingNamesTheFileAndKeepsTheConversion) {
  const Bitmap16 bitmap = Bitmap16().Pixel(9, 9, 12);
  const std::string path = Save("pic.bmp", bitmap);
  Load(path);
  const std::string nowhere = dir.File("no such folder/pic.Cat");
  // There is no old file in a folder that doesn't exist, so no question is asked and the fault
  // comes to light at the final write, after all the mapping is done.
  conversion.output_picture_path = nowhere;  // edited by the user
  services.shown_output = nowhere;

  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kFailed);

  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kError);
  EXPECT_NE(services.messages[0].text.find(nowhere), std::string::npos);
  EXPECT_EQ(services.beeps, 0);
  EXPECT_TRUE(services.elapsed.empty());
  EXPECT_EQ(conversion.elapsed, "?");
  ExpectBitmapStillLoaded(path, nowhere);
  // The text is dropped although the conversion is kept. If it stayed, the next run could add its
  // picture to the old one.
  EXPECT_EQ(conversion.picture_text, "");
  // The bar stays where the failure happened, because the return to 0 belongs to the reset, which
  // this outcome skips.
  EXPECT_EQ(conversion.progress, 99);
  EXPECT_EQ(services.progress.back(), 99);

  // The user corrects the path: the next run writes exactly one picture.
  conversion.output_picture_path = dir.File("pic.Cat");
  // No new load is needed: the bitmap is still in the buffer, and correcting the path is enough.
  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kDone);
  EXPECT_EQ(ReadText(dir.File("pic.Cat")), ExpectedText(bitmap));
}

// Replacing fails after the old file was found writable: the disk fills up
// halfway through the picture text.
TEST_F(BitmapRunTest, FinalWriteFailingLeavesTheOldFileUnchanged) {
  Load(Save("pic.bmp", Bitmap16()), faulty_run);
  const std::string out = dir.File("pic.Cat");
  WriteText(out, "old picture");
  // The disk takes 4,000 characters of the new text and then reports that it is full. Any way of
  // saving that first empties the old file would lose it here.
  faulty.full_after[out] = 4'000;
  services.answers = {ConfirmAnswer::kYes};

  const RunResult result = ConvertBitmap(conversion, options, faulty_run);

  EXPECT_EQ(result.outcome, RunOutcome::kFailed);
  EXPECT_TRUE(result.written.empty());
  // The attempt is recorded, unlike in the unwritable case above. So the early test passed and it
  // was the real write that failed.
  EXPECT_EQ(faulty.writes, std::vector<std::string>{out});
  EXPECT_EQ(ReadText(out), "old picture");
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text,
            "Cannot write file \"" + out + "\": No space left on device");
}

TEST_F(BitmapRunTest, MemoryNumberIsLineSevenAndReturnsToOne) {
  Load(Save("pic.bmp", Bitmap16()));
  SetMemory(4);

  ConvertBitmap(conversion, options, run);

  const std::string text = ReadText(dir.File("pic.Cat"));
  // The first six lines take 111 characters. The seventh is 20 long: 18 for "Data Name:Picture4"
  // and 2 for the line end.
  EXPECT_EQ(text.substr(111, 20), "Data Name:Picture4\r\n");
  EXPECT_EQ(text, ExpectedText(Bitmap16(), 4));
  // The number goes back to 1 after the run, so a second picture needs its memory chosen again.
  EXPECT_EQ(services.shown_memory, 1);
  EXPECT_EQ(conversion.picture_memory, 1);
}

TEST_F(BitmapRunTest, TwoRunsWriteTwoFilesOfOnePictureEach) {
  // One fixture converts both, with the same conversion object, so whatever the first run leaves
  // behind would reach the second.
  const Bitmap16 red(9), green(2);
  Load(Save("red.bmp", red));
  ConvertBitmap(conversion, options, run);
  Load(Save("green.bmp", green));
  ConvertBitmap(conversion, options, run);

  const std::string first = ReadText(dir.File("red.Cat"));
  const std::string second = ReadText(dir.File("green.Cat"));
  EXPECT_EQ(first, ExpectedText(red));
  EXPECT_EQ(second, ExpectedText(green));
  // The first file's red plane is all ones; none of it reaches the second.
  EXPECT_NE(first.find(std::string(32, 'F')), std::string::npos);
  EXPECT_EQ(second.substr(DataPosition(1), 2176).find('F'), std::string::npos);
  // The first and the last place found are the same, so the header occurs once and the file holds
  // one picture.
  EXPECT_EQ(second.find("%Header Record"), second.rfind("%Header Record"));
}

TEST_F(BitmapRunTest, CreatorTextEndsTheFile) {
  options.creator = "";
  Load(Save("pic.bmp", Bitmap16()));
  ConvertBitmap(conversion, options, run);
  const std::string text = ReadText(dir.File("pic.Cat"));
  // The creator stands on a line of its own. When it is empty that line is still written, so two
  // line ends follow each other at the end.
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
  options.creator = "Made by me";
  Load(Save("mine.bmp", Bitmap16()));
  ConvertBitmap(conversion, options, run);
  EXPECT_EQ(ReadText(dir.File("mine.Cat")), ExpectedText(Bitmap16()));
}

// The creator comes in UTF-8, as typed; the file carries it in the system's
// 8-bit encoding (the ANSI code page, 1252 under Wine; UTF-8 elsewhere).
TEST_F(BitmapRunTest, CreatorTextIsWrittenInTheSystemEncoding) {
  // A hex escape runs on as long as hex digits follow. Here the "l" ends it; with a letter from a
  // to f next, the literal would have to be split.
  options.creator = "M\xC3\xBCller";
  Load(Save("pic.bmp", Bitmap16()));
  ConvertBitmap(conversion, options, run);
  const std::string text = ReadText(dir.File("pic.Cat"));
#ifdef _WIN32
  // In code page 1252 the letter is the single byte FC, so the expected ending is one byte shorter
  // than on other systems.
  const std::string written = "\r\nM\xFCller\r\n";
#else
  const std::string written = "\r\nM\xC3\xBCller\r\n";
#endif
  EXPECT_EQ(text.substr(text.size() - written.size()), written);
}

TEST_F(BitmapRunTest, PaletteEntriesDoNotCountOnlyIndices) {
  Bitmap16 standard = Bitmap16().Pixel(0, 0, 9).Pixel(50, 20, 2).Pixel(127, 63, 12);
  Bitmap16 repainted = standard;
  std::mt19937 random(11);
  // Bytes 54 to 117 are the palette: 16 entries of 4 bytes, between the headers and the first
  // pixel byte at 118. The fixed seed gives the same bytes in each run, so a failure can be
  // repeated.
  for (std::size_t at = 54; at < 118; ++at) repainted.Byte(at, static_cast<std::uint8_t>(random()));

  Load(Save("standard.bmp", standard));
  ConvertBitmap(conversion, options, run);
  Load(Save("repainted.bmp", repainted));
  ConvertBitmap(conversion, options, run);

  // The files can be compared whole because the fake clock gives both the same date.
  EXPECT_EQ(ReadText(dir.File("repainted.Cat")), ReadText(dir.File("standard.Cat")));
  EXPECT_EQ(ReadText(dir.File("standard.Cat")), ExpectedText(standard));
}

// ------------------------------------------------------ palettes in the run

struct PaletteRunCase {
  const char* name;
  bool casio, black_to_blue;
  // The pixel value tested, from 0 to 15. The same index can differ between palettes: 9 is red in
  // one and blue in the other.
  int index;
  bool asks;   // the invalid-colour question
  int colour;  // what the pixels become
};

void PrintTo(const PaletteRunCase& c, std::ostream* os) { *os << c.name; }

class PaletteRuns : public BitmapRunTest, public ::testing::WithParamInterface<PaletteRunCase> {};

TEST_P(PaletteRuns, IndexBecomesItsColourOrRaisesTheQuestion) {
  const PaletteRunCase& c = GetParam();
  options.casio_palette = c.casio;
  options.black_to_blue = c.black_to_blue;
  // The background has to follow the palette. Index 0 raises the question in the Windows palette,
  // and so does 15 in the Casio one, so a fixed background would ask for every case of one
  // palette.
  Bitmap16 bitmap(c.casio ? 0 : 15);  // white in either palette
  bitmap.Pixel(0, 0, c.index).Pixel(77, 31, c.index).Pixel(127, 63, c.index);
  Load(Save("pic.bmp", bitmap));
  // Where no question is expected no answer is prepared; the count of questions below then has to
  // be 0.
  if (c.asks) services.answers = {ConfirmAnswer::kIgnore};

  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kDone);

  EXPECT_EQ(services.questions.size(), c.asks ? 1u : 0u);
  // A new picture is white all over, so just the three pixels need setting. For the cases answered
  // with Ignore, setting white changes nothing.
  CalcPicture expected;
  for (auto [x, y] : {std::pair{0, 0}, {77, 31}, {127, 63}})
    SetPixelColour(expected, x, y, c.colour);
  EXPECT_EQ(ReadText(dir.File("pic.Cat")), ExpectedText(expected, 1));
}

// The black-to-blue option rescues few indices: 0 in the Windows palette, 8 and 15 in the Casio
// one. Others without a colour, such as 1 and 8 in the first or 3 in the second, still ask with it
// switched on.
INSTANTIATE_TEST_SUITE_P(
    Tables, PaletteRuns,
    ::testing::Values(PaletteRunCase{"WindowsBlackAsks", false, false, 0, true, kWhite},
                      PaletteRunCase{"WindowsBlackToBlue", false, true, 0, false, kBlue},
                      PaletteRunCase{"WindowsDarkGreen", false, false, 2, false, kGreen},
                      PaletteRunCase{"WindowsRed", false, false, 9, false, kRed},
                      PaletteRunCase{"WindowsBlue", false, false, 12, false, kBlue},
                      PaletteRunCase{"WindowsMaroonAsks", false, true, 1, true, kWhite},
                      PaletteRunCase{"WindowsGreyAsks", false, true, 8, true, kWhite},
                      PaletteRunCase{"CasioZeroIsWhite", true, false, 0, false, kWhite},
                      PaletteRunCase{"CasioEightAsks", true, false, 8, true, kWhite},
                      PaletteRunCase{"CasioFifteenAsks", true, false, 15, true, kWhite},
                      PaletteRunCase{"CasioEightToBlue", true, true, 8, false, kBlue},
                      PaletteRunCase{"CasioFifteenToBlue", true, true, 15, false, kBlue},
                      PaletteRunCase{"CasioNineBlue", true, false, 9, false, kBlue},
                      PaletteRunCase{"CasioTenGreen", true, false, 10, false, kGreen},
                      PaletteRunCase{"CasioFourRed", true, false, 4, false, kRed},
                      PaletteRunCase{"CasioThreeAsks", true, true, 3, true, kWhite}),
    [](const auto& info) { return std::string(info.param.name); });

class IgnoreAnswers : public BitmapRunTest, public ::testing::WithParamInterface<ConfirmAnswer> {};

// Ignore, or closing the question: asked once, every invalid pixel white.
TEST_P(IgnoreAnswers, SeveralInvalidIndicesAskOnceAndComeOutWhite) {
  Bitmap16 bitmap;
  // Five pixels have no colour. The red one at (10, 10) shares its byte with the invalid one at
  // (11, 10), so whitening one half of a byte must leave the other half alone.
  bitmap.Pixel(0, 63, 1).Pixel(1, 63, 3).Pixel(64, 30, 5).Pixel(127, 0, 7).Pixel(10, 10, 9).Pixel(
      11, 10, 14);
  Load(Save("pic.bmp", bitmap));
  services.answers = {GetParam()};

  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kDone);

  ASSERT_EQ(services.questions.size(), 1u);
  EXPECT_EQ(services.questions[0].buttons, ConfirmButtons::kAbortIgnore);
  EXPECT_EQ(services.questions[0].text, kInvalidColourQuestion);
  CalcPicture expected;
  SetPixelColour(expected, 10, 10, kRed);
  EXPECT_EQ(ReadText(dir.File("pic.Cat")), ExpectedText(expected, 1));
  // The question neither skips a step of the bar nor repeats one.
  EXPECT_EQ(services.progress, FullProgress());
}

INSTANTIATE_TEST_SUITE_P(IgnoreOrClosed, IgnoreAnswers,
                         ::testing::Values(ConfirmAnswer::kIgnore, ConfirmAnswer::kClosed));

TEST_F(BitmapRunTest, QuestionIsAskedAgainInTheNextRun) {
  for (const char* name : {"first.bmp", "second.bmp"}) {
    // Two invalid pixels in each bitmap, yet two questions in all and not four: the answer holds
    // for the rest of its run and is forgotten before the next.
    Load(Save(name, Bitmap16().Pixel(5, 5, 1).Pixel(6, 5, 1)));
    services.answers.push_back(ConfirmAnswer::kIgnore);
    ConvertBitmap(conversion, options, run);
  }
  EXPECT_EQ(services.questions.size(), 2u);
}

// ------------------------------------------------------------- progress bar

TEST_F(BitmapRunTest, ProgressRunsThroughMappingThenWritingThenBackToZero) {
  Load(Save("pic.bmp", Bitmap16()));
  ConvertBitmap(conversion, options, run);
  EXPECT_EQ(services.progress, FullProgress());
  EXPECT_EQ(conversion.progress, 0);
}

// A pixel and the bar value expected there. Bitmap rows are stored bottom first, two pixels to a
// byte, so the pixel's byte is 118 + (63 - y) * 64 + x / 2. For (91, 63) that is 118 + 0 + 45 =
// 163, for (127, 0) it is 118 + 4,032 + 63 = 4,213.
struct QuestionAt {
  const char* name;
  int x, y;
  int progress;  // the bar's value when the question comes
};

void PrintTo(const QuestionAt& c, std::ostream* os) { *os << c.name; }

class QuestionProgress : public BitmapRunTest, public ::testing::WithParamInterface<QuestionAt> {};

TEST_P(QuestionProgress, BarStandsAtTheInvalidPixelsByte) {
  const QuestionAt& c = GetParam();
  // Index 4 has no colour in the default palette and the rest of the bitmap is white, so the
  // question can come from this pixel alone.
  Load(Save("pic.bmp", Bitmap16().Pixel(c.x, c.y, 4)));
  services.answers = {ConfirmAnswer::kAbort};

  ConvertBitmap(conversion, options, run);

  const auto confirm = std::find(services.events.begin(), services.events.end(), "confirm");
  ASSERT_NE(confirm, services.events.end());
  // The event list holds names and the progress list holds values. Counting the "progress" events
  // before the question tells how many of the values had been shown by then.
  const auto shown = static_cast<std::size_t>(
      std::count(services.events.begin(), confirm, std::string("progress")));
  std::vector<int> before = Range(1, c.progress);
  EXPECT_EQ(std::vector<int>(services.progress.begin(),
                             services.progress.begin() + static_cast<std::ptrdiff_t>(shown)),
            before);
  EXPECT_EQ(services.progress.back(), 0);  // the reset after Abort
}

// The pair at bytes 163 and 164 shows that the bar moves before the byte is examined: the question
// at 164 already finds 2. LastByte gives 51, so the mapping takes about the first half of the bar
// and the writing the rest.
INSTANTIATE_TEST_SUITE_P(
    Bytes, QuestionProgress,
    ::testing::Values(QuestionAt{"FirstByte", 0, 63, 1},    // byte 118
                      QuestionAt{"Byte163", 91, 63, 1},     // last byte at 1 percent
                      QuestionAt{"Byte164", 92, 63, 2},     // first byte at 2, same group of four
                      QuestionAt{"LastByte", 127, 0, 51}),  // byte 4,213
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ clock and time

TEST_F(BitmapRunTest, ElapsedTimeAcrossMidnight) {
  // The readings are used up in this order, one for each time the run looks at the clock. Loading
  // takes none, as it comes after the list is set and the first moment still serves as the start.
  services.clock = {
      LocalDateTime{2026, 12, 31, 23, 59, 59, 500},  // start
      LocalDateTime{2027, 1, 1, 0, 0, 0, 250},       // the trailer's date
      LocalDateTime{2027, 1, 1, 0, 0, 0, 750},       // written
      LocalDateTime{2027, 1, 1, 0, 0, 1, 0},         // after the reset
  };
  Load(Save("pic.bmp", Bitmap16()));

  ConvertBitmap(conversion, options, run);

  // From 23:59:59.500 to 00:00:00.750 is 1.25 seconds, and to 00:00:01.000 it is 1.5. The date has
  // to take part in the difference, or the time would come out negative. Zeros at the end are
  // dropped.
  EXPECT_EQ(services.elapsed, (std::vector<std::string>{"1.25", "1.5"}));
  EXPECT_EQ(conversion.elapsed, "1.5");
  // Midnight to the second: the date alone.
  EXPECT_EQ(ReadText(dir.File("pic.Cat")), ExpectedText(CalcPicture{}, 1, "01.01.2027"));
}

TEST_F(BitmapRunTest, ElapsedTimeUsesTheDecimalSeparator) {
  services.decimal_separator = ',';
  // Two readings are enough for an aborted run: no text is finished, so no date is asked for. The
  // 47 milliseconds between them must keep their leading zero, giving 0,047 and not 0,47.
  services.clock = {LocalDateTime{2026, 12, 15, 10, 30, 0, 0},
                    LocalDateTime{2026, 12, 15, 10, 30, 0, 47}};
  Load(Save("pic.bmp", Bitmap16(6)));
  services.answers = {ConfirmAnswer::kAbort};

  ConvertBitmap(conversion, options, run);

  EXPECT_EQ(services.elapsed, std::vector<std::string>{"0,047"});
}

// ----------------------------------------------------- no bitmap loaded yet

TEST_F(BitmapRunTest, NoBitmapCancellingTheChoiceChangesNothing) {
  // An empty choice stands for a file dialog closed without a file.
  services.file_choices = {std::nullopt};
  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kCancelled);
  // The request is the one event of the run: no message, beep, progress or elapsed time follows
  // it.
  EXPECT_EQ(services.events, std::vector<std::string>{"bitmap-request"});
  EXPECT_EQ(conversion.input_bitmap_path, "");
  EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(BitmapRunTest, NoBitmapChoosingOneConvertsItAtOnce) {
  const Bitmap16 bitmap = Bitmap16().Pixel(8, 8, 12);
  // The chosen file goes through loading and conversion in a single call, so the picture's name
  // comes from it in the usual way.
  services.file_choices = {Save("chosen.bmp", bitmap)};
  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kDone);
  EXPECT_EQ(ReadText(dir.File("chosen.Cat")), ExpectedText(bitmap));
  ExpectConversionReset();
}

TEST_F(BitmapRunTest, NoBitmapChoosingOneAsksBeforeReplacingItsPicture) {
  services.file_choices = {Save("chosen.bmp", Bitmap16())};
  WriteText(dir.File("chosen.Cat"), "old");
  // The question about overwriting also protects a picture whose path became known during the run
  // itself.
  services.answers = {ConfirmAnswer::kNo};
  EXPECT_EQ(ConvertBitmap(conversion, options, run).outcome, RunOutcome::kCancelled);
  EXPECT_EQ(ReadText(dir.File("chosen.Cat")), "old");
}

TEST_F(BitmapRunTest, NoBitmapChoosingARefusedOneEndsTheRun) {
  services.file_choices = {Save("wide.bmp", Bitmap16().Width(256))};
  const RunResult result = ConvertBitmap(conversion, options, run);
  // The refusal from loading is handed on as the result of the whole run, with its message shown
  // once and nothing written.
  EXPECT_EQ(result.outcome, RunOutcome::kRefused);
  EXPECT_EQ(result.refusal, Refusal(BitmapRefusal::kWrongSize));
  EXPECT_EQ(services.MessageTexts(),
            std::vector<std::string>{std::string(kSizePrefix) + "256 X 64."});
  EXPECT_FALSE(std::filesystem::exists(dir.File("wide.Cat")));
  ExpectConversionReset();
}

}  // namespace
}  // namespace pixloom
