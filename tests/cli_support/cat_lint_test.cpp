// The findings about a ".cat" file: each fault put into a text the program
// writes (a picture file, a backup), and the lines it must be found on.
#include "cli_support/cat_lint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/builders.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

namespace pixloom {

// It stands in pixloom itself, outside the unnamed namespace, so that gtest's printing can find it
// by argument-dependent lookup. The tests below rely on it to show whole findings, with their
// messages, when a comparison fails.
std::ostream& operator<<(std::ostream& os, const LintFinding& f) {
  return os << f.line << " " << LintCodeName(f.code) << ": " << f.message;
}

namespace {

using testing::BackupImage;
using testing::BackupText;
using testing::PictureFileText;
using testing::PictureText;
using testing::RandomPlanes;
using testing::ReadBytes;
using testing::SixPictures;

using Lines = std::vector<std::string>;

// A text's lines without their CR LF, and back.
Lines Split(const std::string& text) {
  // A lone CR or LF stays inside its line, since the search is for the pair. Text after the last
  // CR LF becomes a line of its own, but a text that ends in CR LF gets no empty line after it.
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}
// Gives back what Split was given when that text ended in CR LF. A last line without one gains it
// here, so cases about a cut-off ending must shorten the text itself instead of its lines.
std::string Join(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Line n, counted from 1 as the findings count.
std::string& At(Lines& lines, std::size_t n) { return lines.at(n - 1); }
// Removes lines first to last, both included: Erase(l, 15, 18) drops indexes 14 to 17, four lines.
// What followed moves up, so later findings have lower numbers than in the untouched file.
void Erase(Lines& lines, std::size_t first, std::size_t last) {
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first - 1),
              lines.begin() + static_cast<std::ptrdiff_t>(last));
}
void InsertBefore(Lines& lines, std::size_t n, const std::string& line) {
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(n - 1), line);
}

// A picture file as to-cat writes it: header 1-19, "Sheet:1" 20, colour
// blocks at 21 ("Color:1"), 87, 153 and 219, data 22-85, 88-151, 154-217,
// zeros 220-283, "%end" 284, trailer 285-287.
Lines Picture() { return Split(PictureFileText(RandomPlanes(1))); }
std::string PictureWith(const std::function<void(Lines&)>& edit) {
  Lines lines = Picture();
  edit(lines);
  return Join(lines);
}

// A backup: header 1-9 ("Data Name:Backup" on 9), "%Data Record" 10, the
// image from line 11 on, 32 bytes a line (image byte n on line 11 + n / 32),
// "%End" last.
std::vector<std::uint8_t> Image() { return BackupImage(SixPictures()); }
std::string BackupWith(const std::function<void(Lines&)>& edit) {
  Lines lines = Split(BackupText(Image()));
  edit(lines);
  return Join(lines);
}
constexpr std::size_t LineOfImageByte(std::size_t n) { return 11 + n / 32; }

// A picture file of exactly `size` bytes, its creator text making up the size.
std::string PictureFileOfSize(std::size_t size) {
  // The size with an empty creator text; each 'c' then adds one byte. A size below this base would
  // wrap the unsigned subtraction round, so callers must ask for at least base bytes.
  const std::size_t base = PictureText(RandomPlanes(1), 1, {"a@b.invalid", "1.1.2027", ""}).size();
  return PictureText(RandomPlanes(1), 1,
                     {"a@b.invalid", "1.1.2027", std::string(size - base, 'c')});
}

std::string WithLfAlone(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

struct Expected {
  std::uint64_t line;
  LintCode code;
  friend bool operator==(const Expected&, const Expected&) = default;
  friend bool operator<(const Expected& a, const Expected& b) {
    return a.line != b.line ? a.line < b.line : a.code < b.code;
  }
  friend std::ostream& operator<<(std::ostream& os, const Expected& e) {
    return os << e.line << " " << LintCodeName(e.code);
  }
};

struct LintCase {
  const char* name;
  // A function and not a string, so the file is built when its test runs and not while the tables
  // are being initialised.
  std::function<std::string()> text;
  std::vector<Expected> findings;
  // Some finding says that to-bmp reads the file otherwise than its writer
  // meant (LintFinding::misread): what pixloom-cli to-bmp warns of.
  bool misread = false;
};

void PrintTo(const LintCase& c, std::ostream* os) { *os << c.name; }

using C = LintCode;

const LintCase kPictureFileCases[] = {
    {"AsWritten", [] { return PictureFileText(RandomPlanes(1)); }, {}},
    {"TwoPicturesAsWritten",
     [] {
       return PictureText(RandomPlanes(2), 2, {"a@b.invalid", "1.1.2027", "x"}) +
              PictureText(RandomPlanes(3), 6, {"a@b.invalid", "1.1.2027", ""});
     },
     {}},
    {"LineEndsInLfAlone",
     [] { return PictureWith([](Lines& l) { At(l, 4) += "\n" + At(l, 5), Erase(l, 5, 5); }); },
     {{4, C::kLineEnd}}},
    {"CrInsideALine",
     [] { return PictureWith([](Lines& l) { At(l, 287) += "\rmore"; }); },
     {{287, C::kLineEnd}}},
    {"LastLineWithoutCrLf",
     [] {
       const std::string text = PictureFileText(RandomPlanes(1));
       return text.substr(0, text.size() - 2);
     },
     {{287, C::kLineEnd}}},
    {"EveryLineEndsInLfAlone",
     [] { return WithLfAlone(PictureFileText(RandomPlanes(1))); },
     // Each block's digits lie one character earlier per LF before them.
     {{1, C::kLineEnd}, {21, C::kShifted}, {87, C::kShifted}, {153, C::kShifted}},
     true},
    {"HeaderLineDiffers",
     [] { return PictureWith([](Lines& l) { At(l, 5) = "Height:65"; }); },
     {{5, C::kHeaderLine}}},
    {"HeaderLineMissing",
     [] { return PictureWith([](Lines& l) { Erase(l, 8, 8); }); },
     {{8, C::kHeaderLine}}},
    {"FourHeaderLinesMissing",
     [] { return PictureWith([](Lines& l) { Erase(l, 15, 18); }); },
     {{15, C::kHeaderLine}}},
    {"HeaderLineAdded",
     [] { return PictureWith([](Lines& l) { InsertBefore(l, 4, "Comment:sky"); }); },
     {{4, C::kHeaderLine}}},
    {"DataNameOfNoMemory",
     [] { return PictureWith([](Lines& l) { At(l, 7) = "Data Name:Picture7"; }); },
     {{7, C::kHeaderLine}}},
    {"ByteOrderMark",
     [] { return PictureWith([](Lines& l) { At(l, 1) = "\xEF\xBB\xBF" + At(l, 1); }); },
     {{1, C::kHeaderLine}}},
    {"DataLineOneShort",
     [] { return PictureWith([](Lines& l) { At(l, 30).pop_back(); }); },
     {{30, C::kDataLength}, {87, C::kShifted}},
     true},
    {"DataLineOneLong",
     [] { return PictureWith([](Lines& l) { At(l, 100) += "0"; }); },
     {{100, C::kDataLength}, {153, C::kShifted}},
     true},
    {"DataLineWithTrailingBlank",
     [] { return PictureWith([](Lines& l) { At(l, 50) += " "; }); },
     {{50, C::kDataLength}, {50, C::kNotHex}, {87, C::kShifted}},
     true},
    {"LowerCaseDigit",
     [] { return PictureWith([](Lines& l) { At(l, 22)[0] = 'a'; }); },
     {{22, C::kDigitCase}},
     true},
    {"NoHexadecimalDigit",
     [] { return PictureWith([](Lines& l) { At(l, 160)[5] = 'G'; }); },
     {{160, C::kNotHex}},
     true},
    {"BlocksTwoAndThreeSwapped",
     [] {
       return PictureWith(
           [](Lines& l) { std::swap_ranges(l.begin() + 85, l.begin() + 151, l.begin() + 151); });
     },
     {{153, C::kBlockOrder}},
     true},
    {"BlockTwoMissing",
     [] { return PictureWith([](Lines& l) { Erase(l, 86, 151); }); },
     {{87, C::kBlockOrder}},
     true},
    {"BlockOfSixtyThreeDataLines",
     [] { return PictureWith([](Lines& l) { Erase(l, 100, 100); }); },
     {{87, C::kBlockLines}, {152, C::kShifted}},
     true},
    {"SheetLineOtherThanOne",
     [] { return PictureWith([](Lines& l) { At(l, 86) = "Sheet:2"; }); },
     {{86, C::kBlockLines}}},
    {"SheetLineMissing",
     [] { return PictureWith([](Lines& l) { Erase(l, 152, 152); }); },
     {{152, C::kBlockLines}, {152, C::kShifted}},
     true},
    {"EndLineOtherwise",
     [] { return PictureWith([](Lines& l) { At(l, 284) = "%END"; }); },
     {{284, C::kBlockLines}}},
    {"FourthBlockNotZeros",
     [] { return PictureWith([](Lines& l) { At(l, 230)[31] = '1'; }); },
     {{230, C::kFourthBlock}}},
    {"LinesAfterTheTrailer",
     [] { return PictureWith([](Lines& l) { l.push_back("more"), l.push_back(""); }); },
     {{288, C::kTrailingData}}},
    {"ColourMarkInsideALine",
     [] { return PictureWith([](Lines& l) { At(l, 17) = "Option3:Color:1"; }); },
     {{17, C::kPictureMark}, {17, C::kHeaderLine}},
     true},
    {"ColourMarkAtTheVeryStart",
     [] { return PictureWith([](Lines& l) { InsertBefore(l, 1, "Color:1"); }); },
     {{1, C::kPictureMark}, {1, C::kHeaderLine}},
     true},
    {"ColourLineWithABlank",
     [] { return PictureWith([](Lines& l) { At(l, 21) = "Color:1 "; }); },
     {{21, C::kPictureMark}, {21, C::kShifted}},
     true},
    {"BackupMarkerWithABlank",
     [] { return PictureWith([](Lines& l) { At(l, 7) = "Data Name:Backup "; }); },
     {{7, C::kMarkerLine}, {7, C::kHeaderLine}},
     true},
    // Cut short in a plane's block: its digits run out; in the fourth block,
    // nothing to-bmp reads is missing.
    {"CutShortInBlockThree",
     [] {
       const std::string text = PictureFileText(RandomPlanes(1));
       return text.substr(0, text.find("Color:3") + 500);
     },
     {{153, C::kBlockLines},
      {168, C::kLineEnd},
      {168, C::kDataLength},
      {168, C::kBlockOrder},
      {168, C::kBlockLines}},
     true},
    {"CutShortInBlockFour",
     [] {
       const std::string text = PictureFileText(RandomPlanes(1));
       return text.substr(0, text.find("Color:4") + 500);
     },
     {{219, C::kBlockLines}, {234, C::kLineEnd}, {234, C::kBlockLines}, {234, C::kFourthBlock}}},
    {"NeitherPictureNorBackup", [] { return std::string("hello\r\n"); }, {{0, C::kNotACatFile}}},
    {"OverTheSizeLimit", [] { return PictureFileOfSize(130'001); }, {{0, C::kTooBig}}},
    {"OfTheSizeLimit", [] { return PictureFileOfSize(130'000); }, {}},
};

// A bad pair stops to-bmp with an error, so those cases don't count as misread; an odd last
// character or data on the last line is dropped and the reading goes on, so they do.
const LintCase kBackupCases[] = {
    {"AsWritten", [] { return BackupText(Image()); }, {}},
    {"BadPair",
     [] { return BackupWith([](Lines& l) { At(l, 20)[10] = 'G'; }); },
     {{20, C::kBadPair}}},
    {"BlankBetweenPairs",
     [] { return BackupWith([](Lines& l) { At(l, 15)[2] = ' '; }); },
     {{15, C::kBadPair}}},
    {"SecondDataRecordLine",
     [] { return BackupWith([](Lines& l) { InsertBefore(l, 31, "%Data Record"); }); },
     {{31, C::kBadPair}}},
    {"OddCharacterAtALinesEnd",
     [] { return BackupWith([](Lines& l) { At(l, 25) += "7"; }); },
     {{25, C::kOddCharacter}},
     true},
    {"LastLineHoldsData",
     [] { return BackupWith([](Lines& l) { l.pop_back(); }); },
     // Its bytes are lost, and picture 6 then runs past the image's end.
     {{LineOfImageByte(1'049), C::kPictureTable}, {LineOfImageByte(19'482), C::kLastLineData}},
     true},
    {"NoDataRecordLine",
     [] { return BackupWith([](Lines& l) { At(l, 10) = "%Data"; }); },
     {{0, C::kNoDataRecord}}},
    {"TableEntryPastTheImage",
     [] {
       std::vector<std::uint8_t> image = Image();
       // Both bytes of entry 6, the last in the table (1,039 + 2 * 5 = 1,049): position 65,535
       // lies far beyond an image of fewer than 20,000 bytes.
       image[1'049] = image[1'050] = 0xFF;
       return BackupText(image);
     },
     {{LineOfImageByte(1'049), C::kPictureTable}},
     true},
    {"ImageShorterThanTheTable",
     [] { return BackupText(std::vector<std::uint8_t>(1'000, 0)); },
     {{LineOfImageByte(999), C::kPictureTable}},
     true},
    {"ImageOverTheLimit",
     [] { return BackupText(std::vector<std::uint8_t>(130'001, 0)); },
     {{LineOfImageByte(130'000), C::kTooBig}}},
    {"ImageOfTheLimit",
     [] {
       std::vector<std::uint8_t> image(130'000, 0);
       image[1'039] = 0x04;  // every picture at 1,024
       // These are the high bytes of entries 2 to 6, so each reads 0x0400. A picture takes 3,072
       // bytes and ends before 4,096, inside the image; that the six coincide draws no finding.
       image[1'041] = image[1'043] = image[1'045] = image[1'047] = image[1'049] = 0x04;
       return BackupText(image);
     },
     {}},
    {"EveryLineEndsInLfAlone",
     [] { return WithLfAlone(BackupText(Image())); },
     // Without CR LF there is no marker line: the file is no backup.
     {{0, C::kNotACatFile}, {1, C::kLineEnd}, {9, C::kMarkerLine}},
     true},
};

// The plain TESTs of this name below don't use this fixture. gtest allows that because the
// instantiated suites carry a prefix, as in "PictureFile/LintFindings".
class LintFindings : public ::testing::TestWithParam<LintCase> {};

TEST_P(LintFindings, AreOnTheirLines) {
  const std::string text = GetParam().text();
  const LintReport report =
      LintCat(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::vector<Expected> found;
  for (const LintFinding& f : report.findings) found.push_back({f.line, f.code});
  std::vector<Expected> expected = GetParam().findings;
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected) << ::testing::PrintToString(report.findings);
  EXPECT_EQ(report.FirstMisreading() != nullptr, GetParam().misread)
      << ::testing::PrintToString(report.findings);
  // Findings come in the order of their lines.
  EXPECT_TRUE(std::is_sorted(report.findings.begin(), report.findings.end(),
                             [](const auto& a, const auto& b) { return a.line < b.line; }));
}

// The case names become parts of the test names, so they must be unique within a table and made of
// letters and digits. The two tables may share "AsWritten" because their prefixes differ.
INSTANTIATE_TEST_SUITE_P(PictureFile, LintFindings, ::testing::ValuesIn(kPictureFileCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Backup, LintFindings, ::testing::ValuesIn(kBackupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LintFindings, TheProjectsOwnFilesAreClean) {
  for (const char* name : {"corners.cat", "backup.cat"}) {
    const std::vector<std::uint8_t> bytes =
        ReadBytes(std::string(PIXLOOM_TEST_DATA) + "/cat/" + name);
    EXPECT_EQ(LintCat(bytes).findings, std::vector<LintFinding>{}) << name;
  }
}

// A file of a great many broken pictures: the first findings, then a count.
TEST(LintFindings, PastTheMostAreCounted) {
  // The "x" line gives the first "Color:1" a CR LF before it, like the 1,999 after it.
  std::string text = "x\r\n";
  for (int i = 0; i < 2'000; ++i) text += "Color:1\r\n";
  const LintReport report =
      LintCat(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // Asserted, not just expected, because back() on an empty list would be undefined. The extra one
  // is the closing entry that counts the findings left out.
  ASSERT_EQ(report.findings.size(), kMostFindings + 1);
  EXPECT_EQ(report.findings.back().code, LintCode::kMoreFindings);
  EXPECT_TRUE(report.findings.back().message.starts_with("and "));
  EXPECT_TRUE(report.findings.back().message.ends_with(" more findings after these"));
}

// The words say where and what the conversions do.
TEST(LintFindings, SayWhatTheConversionsDo) {
  // Returns the first finding's message, or an empty text if there is none, so a missing finding
  // fails the comparison instead of calling front() on an empty list.
  const auto message = [](const std::string& text) {
    const LintReport report =
        LintCat(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return report.findings.empty() ? std::string() : report.findings.front().message;
  };
  // Index 11 is the second digit of the pair at indexes 10 and 11; the column named is the pair's
  // first, counted from 1. The '0' comes from the image, so the expected text depends on what
  // SixPictures holds there.
  EXPECT_EQ(message(BackupWith([](Lines& l) { At(l, 20)[11] = 'g'; })),
            "'0g' (column 11) is no pair of hexadecimal digits: to-bmp stops the backup here, "
            "saying \"'$0g' is not a valid integer value.\"");
  // A picture file has 287 lines: the first is reported and the other 286 are just counted.
  EXPECT_EQ(message(WithLfAlone(PictureFileText(RandomPlanes(1)))),
            "line ends in LF alone, not CR LF (so do 286 more lines): the conversions break "
            "lines only at CR LF");
  EXPECT_EQ(message(PictureWith([](Lines& l) { At(l, 22)[3] = 'c', At(l, 22)[9] = 'e'; })),
            "lower-case digit 'c' (column 4) (2 in the line): the conversions read lower-case "
            "digits as 0, white");
}

}  // namespace
}  // namespace pixloom
