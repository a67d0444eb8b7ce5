// What a ".cat" file is and holds: read whole through the run's readers,
// the answer must be the run's own. Each input goes through both, and the
// pictures read are drawn and compared with the bitmaps the run wrote.
#include "cli_support/cat_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/model/bmp_writer.h"
#include "core/runs/picture_run.h"
#include "tests/support/builders.h"
#include "tests/support/fake_services.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

namespace pixloom {
namespace {

using testing::BackupImage;
using testing::BackupText;
using testing::FakeServices;
using testing::PictureFileText;
using testing::PictureText;
using testing::RandomPlanes;
using testing::ReadBytes;
using testing::SixPictures;
using testing::TempDir;
using testing::WriteText;

// The readers under test take bytes, while the builders here make text.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Changes the first match only. A missing `from` fails the test, so a case cannot quietly run on
// unchanged text. It is an EXPECT because gtest's ASSERT cannot be used in a function that returns
// a value.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The span has a fixed length, so the buffer must have exactly kOutputBitmapSize bytes before it
// is wrapped.
std::vector<std::uint8_t> BitmapOf(const CalcPicture& picture) {
  std::vector<std::uint8_t> file(kOutputBitmapSize);
  EncodePictureInto(picture, std::span<std::uint8_t, kOutputBitmapSize>(file));
  return file;
}

// ---------------------------------------------------------------- the run agrees

struct AgreeCase {
  // The text is a function, so an input is built when its test runs and not while the table is set
  // up. `backup` is the one answer written by hand; the rest is taken from the run.
  const char* name;
  bool backup;
  std::function<std::string()> text;
};

void PrintTo(const AgreeCase& c, std::ostream* os) { *os << c.name; }

std::string TwoPictures() {
  return PictureText(RandomPlanes(3), 3, {"a@b.invalid", "1.1.2027", "x"}) +
         PictureText(RandomPlanes(4), 5, {"a@b.invalid", "1.1.2027", "y"});
}

std::string SixPictureBackup() { return BackupText(BackupImage(SixPictures())); }

// A picture file of exactly `size` bytes, its creator text making up the size.
std::string PictureFileOfSize(std::size_t size) {
  // Measures the file with an empty creator, then adds one 'c' per missing byte. `size` must not
  // be below that base, or the unsigned subtraction wraps round.
  const PictureTrailer trailer{"a@b.invalid", "1.1.2027", ""};
  const std::size_t base = PictureText(RandomPlanes(7), 1, trailer).size();
  return PictureText(RandomPlanes(7), 1,
                     {"a@b.invalid", "1.1.2027", std::string(size - base, 'c')});
}

// The table gives the expected kind but not whether an input is refused; RunAgrees learns that
// from the run. Sizes 130,000 and 130,001 lie on either side of the limit, counted in text bytes
// for a picture file and in image bytes for a backup.
const AgreeCase kAgreeCases[] = {
    {"OnePicture", false, [] { return PictureFileText(RandomPlanes(1)); }},
    {"TwoPictures", false, TwoPictures},
    {"LowerCaseDigits", false,
     [] {
       std::string text = PictureFileText(RandomPlanes(2));
       // Adding 32 turns an ASCII capital into its small letter: 'A' is 65 and 'a' is 97. The
       // range starts at 300 to leave the start of the header as it is.
       std::transform(text.begin() + 300, text.begin() + 2'000, text.begin() + 300,
                      [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c; });
       return text;
     }},
    {"ShortDataLine", false,
     [] {
       // Takes out the single character at offset 640, so the rest of the text moves up by one.
       std::string text = PictureFileText(RandomPlanes(5));
       return text.erase(300 + 34 * 10, 1);
     }},
    {"CutShort", false, [] { return PictureFileText(RandomPlanes(6)).substr(0, 5'000); }},
    {"PictureFileOfTheLimit", false, [] { return PictureFileOfSize(130'000); }},
    {"PictureFileOverTheLimit", false, [] { return PictureFileOfSize(130'001); }},
    {"NoPicture", false, [] { return std::string("%Header Record\r\nColors:4\r\n"); }},
    {"MarkerOnLine22IsAPictureFile", false,
     [] {
       std::string text;
       for (int line = 0; line < 21; ++line) text += "Format:TXT\r\n";
       return text + "Data Name:Backup\r\n" + PictureFileText(RandomPlanes(8));
     }},
    {"Backup", true, SixPictureBackup},
    {"BackupWithBadPair", true, [] { return Replaced(SixPictureBackup(), "\r\n00", "\r\n0G"); }},
    {"BackupWithoutDataRecord", true,
     [] { return Replaced(SixPictureBackup(), "%Data Record", "%Data"); }},
    {"BackupWithOddLines", true,
     [] {
       // Puts one extra digit at the end of a line about every 3,000 characters, giving those
       // lines an odd length. The loop also ends when find returns npos, which is larger than any
       // size, and the bound keeps it off the line breaks around the closing %End.
       std::string text = SixPictureBackup();
       for (std::size_t at = text.find("\r\n", 400); at < text.size() - 10;
            at = text.find("\r\n", at + 3000))
         text.insert(at, "7");
       return text;
     }},
    {"BackupTableOutsideTheImage", true,
     [] {
       // The table holds two bytes per picture, high byte first, from byte 1,039 on, so picture 6
       // has bytes 1,049 and 1,050. Only high bytes are changed here; 0xFF alone already means
       // 65,280.
       std::vector<std::uint8_t> image = BackupImage(SixPictures());
       image[1'039] = 0xFF;  // picture 1 at 65,xxx
       image[1'049] = 0x4B;  // picture 6 runs past the end
       return BackupText(image);
     }},
    {"BackupImageTooShortForTheTable", true,
     [] { return BackupText(std::vector<std::uint8_t>(1'045, 9)); }},
    {"BackupImageOfTheLimit", true,
     [] { return BackupText(std::vector<std::uint8_t>(130'000, 0x11)); }},
    {"BackupImageOverTheLimit", true,
     [] { return BackupText(std::vector<std::uint8_t>(130'001, 0x11)); }},
    {"BackupWithoutLastLine", true,
     [] {
       const std::string text = SixPictureBackup();
       return text.substr(0, text.size() - 6);  // "%End\r\n"
     }},
};

class RunAgrees : public ::testing::TestWithParam<AgreeCase> {};

// The same text goes to ConvertPictureFile as a file and to ReadCat as bytes. The run's result is
// the standard that the reading is held to.
TEST_P(RunAgrees, OnKindRefusalAndEveryPicture) {
  const std::string text = GetParam().text();
  TempDir dir;
  const std::string input = dir.File("in.cat");
  WriteText(input, text);
  FakeServices services;
  services.wants_pictures = false;
  testing::FaultyFileSystem files;
  RunContext context{services, files};
  PictureConversion conversion;
  conversion.input_picture_path = input;
  conversion.output_bitmap_path = dir.File("out.bmp");
  const RunResult result = ConvertPictureFile(conversion, PictureOptions{}, context);

  const CatReading reading = ReadCat(Bytes(text));
  EXPECT_EQ(reading.kind, GetParam().backup ? CatKind::kBackup : CatKind::kPictureFile);
  // The refusal is a variant, so its type is asserted before std::get. A refusal does not end the
  // test: pictures written before it are still compared below.
  if (result.refusal) {
    ASSERT_TRUE(std::holds_alternative<PictureRefusal>(*result.refusal));
    EXPECT_EQ(reading.refusal, std::get<PictureRefusal>(*result.refusal));
  } else {
    EXPECT_EQ(reading.refusal, std::nullopt);
  }
  // The reading keeps a picture file's entries and a backup's memories in separate lists, while
  // the run has one list of written files. Joining the two gives a list to compare by position.
  std::vector<CalcPicture> pictures;
  for (const auto& entry : reading.pictures) pictures.push_back(entry.picture);
  for (const auto& memory : reading.memories) pictures.push_back(memory.picture);
  // Must stop the test on a mismatch, as the loop below uses the same index for both lists.
  ASSERT_EQ(pictures.size(), result.written.size());
  for (std::size_t i = 0; i < pictures.size(); ++i)
    EXPECT_EQ(BitmapOf(pictures[i]), ReadBytes(result.written[i])) << result.written[i];
}

INSTANTIATE_TEST_SUITE_P(CatInfo, RunAgrees, ::testing::ValuesIn(kAgreeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- what it says

TEST(CatInfo, NamesEachPicturesDataNameAndMemory) {
  // Three headers in one text: a name with a memory number, a name without one, and no name at
  // all.
  const std::string text =
      PictureText(RandomPlanes(1), 3, {"a@b.invalid", "1.1.2027", "x"}) +
      Replaced(PictureFileText(RandomPlanes(2)), "Data Name:Picture1", "Data Name:Sky") +
      Replaced(PictureFileText(RandomPlanes(3)), "Data Name:Picture1\r\n", "");
  const std::vector<PictureFileEntry> pictures = ReadPictureFile(Bytes(text));
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0].data_name, "Picture3");
  EXPECT_EQ(pictures[0].memory, 3);
  EXPECT_EQ(pictures[0].position, 291u);
  EXPECT_EQ(pictures[1].data_name, "Sky");
  EXPECT_EQ(pictures[1].memory, std::nullopt);
  // The third picture's header has none; the second's is not taken for it.
  EXPECT_EQ(pictures[2].data_name, std::nullopt);
  // A missing name must not cost the picture: its pixels are read all the same.
  EXPECT_EQ(pictures[2].picture, RandomPlanes(3));
}

TEST(CatInfo, CountsEachPlaneAndTheColoursDrawn) {
  CalcPicture picture;
  picture.Plane(kRed).SetPixel(0, 0, true);  // red
  picture.Plane(kRed).SetPixel(1, 0, true);  // red under blue: blue
  picture.Plane(kBlue).SetPixel(1, 0, true);
  picture.Plane(kBlue).SetPixel(2, 0, true);  // blue under green: green
  picture.Plane(kGreen).SetPixel(2, 0, true);
  picture.Plane(kGreen).SetPixel(127, 63, true);
  picture.Plane(kRed).SetPixel(127, 63, true);  // all three: green
  picture.Plane(kBlue).SetPixel(127, 63, true);
  const PlaneCounts counts = CountPlanes(picture);
  // Planes are counted separately, so a pixel set in several counts in each: green has (2, 0) and
  // (127, 63), hence the 2 at the end.
  EXPECT_EQ(counts.set, (std::array<int, 3>{3, 3, 2}));
  // Here each pixel counts once, under the colour that shows, so the four numbers add up to
  // kPictureCells. Four pixels are set, which leaves kPictureCells - 4 blank.
  EXPECT_EQ(counts.drawn, (std::array<int, 4>{kPictureCells - 4, 1, 1, 2}));
  // The overlap counts pixels, not extra planes: (1, 0), (2, 0) and (127, 63) make 3, although the
  // last is set in three planes.
  EXPECT_EQ(counts.overlap, 3);
  EXPECT_FALSE(counts.empty());
  EXPECT_TRUE(CountPlanes(CalcPicture{}).empty());
}

TEST(CatInfo, PlacesEachBackupMemoryFromTheTable) {
  std::vector<std::uint8_t> image = BackupImage(SixPictures());
  image[1'049] = 0xFF;  // picture 6 at 0xFF00 + its low byte: past the end
  // Copies both bytes of picture 1's table entry over picture 2's, high byte first.
  image[1'041] = image[1'039];
  image[1'042] = image[1'040];  // picture 2 where picture 1 is
  const auto memories = BackupMemories(image);
  EXPECT_EQ(memories[0].position, 1'051u);
  EXPECT_EQ(memories[1].position, 1'051u);
  // Two entries may name the same place, and both memories then give the same picture.
  EXPECT_EQ(memories[1].picture, SixPictures()[0]);
  EXPECT_TRUE(memories[0].complete);
  // A place past the end is no failure: the memory is still listed, marked incomplete, with a
  // blank picture.
  EXPECT_FALSE(memories[5].complete);
  EXPECT_TRUE(CountPlanes(memories[5].picture).empty());
  // The number comes from the place in the table, so memory 2 stays 2 even when it points at
  // picture 1.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(memories[static_cast<std::size_t>(k)].memory, k + 1);
}

// The backup starts without data, so the three added lines are the whole image and offsets count
// from 0.
TEST(CatInfo, TellsEachBackupLineAsItIsDecoded) {
  // 31 bytes and an odd character, 32 bytes, a bad pair.
  const std::string text =
      Replaced(BackupText({}), "%End",
               std::string(63, 'C') + "\r\n" + std::string(64, 'D') + "\r\nAXAB\r\n%End");
  std::vector<std::pair<std::size_t, std::size_t>> seen;  // (image begin, bytes)
  std::vector<bool> stopped;
  // The callback runs during ReadBackup, once for each data line, and copies out what it needs.
  const BackupReading reading = ReadBackup(Bytes(text), [&](const BackupLineDecoded& line) {
    seen.emplace_back(line.image_begin, line.bytes);
    stopped.push_back(line.stopped);
  });
  // 63 digits make 31 bytes and the odd one is dropped, not joined to the next line, so the second
  // line begins at 31 and the third at 31 + 32 = 63. The third gives no bytes: its first pair is
  // bad, and the good AB after it is not read.
  EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 31}, {31, 32}, {63, 0}}));
  EXPECT_EQ(stopped, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(reading.bad_pair, "AX");
  // Bytes decoded before the bad pair stay in the image, even though the reading as a whole is
  // refused.
  EXPECT_EQ(reading.image.size(), 63u);
  EXPECT_EQ(reading.refusal(), PictureRefusal::kBadPair);
}

}  // namespace
}  // namespace pixloom
