/*
 * Turns the bytes of a ".cat" file into findings sorted by line. LintCat splits the text into
 * lines and hands one shared collector to the checks by reference. Line ends are checked for
 * either kind of file; then a backup goes to LintBackup, anything else to the marker check and
 * LintPictureFile. Sorting comes last, so the checks may add their findings in whatever order they
 * meet them.
 */
#include "cli_support/cat_lint.h"

#include <string>

#include "cli_support/lint_text.h"
#include "core/model/backup.h"
#include "core/model/cat_reader.h"
#include "core/runs/picture_run.h"

namespace pixloom {
namespace {

using lint::Findings;
using lint::kNone;
using lint::Lines;
using lint::Number;
using lint::Plural;
using lint::Quoted;
using lint::Read;
using lint::Said;

// Tells each kind of fault once, at its first line, and counts the rest: LF-only lines at indexes
// 2, 5 and 9 give one finding at index 2 with "(so do 2 more lines)".
void CheckLineEnds(const Lines& lines, std::string_view text, Findings& out) {
  std::size_t lf_only = 0, lf_first = kNone, lone_cr = 0, cr_first = kNone;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The post-increment counts each such line but equals 0 just once, so the index kept is that
    // of the first.
    if (lines[i].lf && !lines[i].crlf && lf_only++ == 0) lf_first = i;
    const std::string_view chars = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    // Counts lines, not characters: a line with several CRs adds one.
    if (chars.find('\r') != std::string_view::npos && lone_cr++ == 0) cr_first = i;
  }
  const auto more = [](std::size_t n) {
    return n > 1 ? " (so do " + Plural(n - 1, "more line", "more lines") + ")" : std::string();
  };
  if (lf_only > 0)
    out.Add(lf_first, LintCode::kLineEnd,
            "line ends in LF alone, not CR LF" + more(lf_only) +
                ": the conversions break lines only at CR LF");
  if (lone_cr > 0)
    out.Add(cr_first, LintCode::kLineEnd,
            "CR without LF inside the line" + more(lone_cr) +
                ": the conversions take it as a character of the line");
  // The size test comes first because size() - 1 would wrap around for an empty file.
  if (lines.size() > 0 && !lines[lines.size() - 1].lf)
    out.Add(lines.size() - 1, LintCode::kLineEnd,
            "the last line has no CR LF after it, which the conversions write after every line");
}

// A line that starts like the backup marker but does not make the file one.
void CheckMarkerLines(const Lines& lines, Findings& out) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Tests the prefix, not equality, so it catches both a marker with more text after it and an
    // exact one that stands too far down to count.
    if (!lines.Text(i).starts_with(kBackupMarkerLine)) continue;
    out.Add(i, LintCode::kMarkerLine,
            "this line does not make the file a backup: that takes a line of exactly " +
                Quoted(kBackupMarkerLine) + ", ending in CR LF, among the first " +
                Number(kBackupMarkerLines),
            Read::kOtherwise);
    // One finding is enough for the file; later marker lines are not told.
    return;
  }
}

}  // namespace

std::string_view LintCodeName(LintCode code) {
  switch (code) {
    case LintCode::kNotACatFile:
      return "not-a-cat-file";
    case LintCode::kTooBig:
      return "too-big";
    case LintCode::kLineEnd:
      return "line-end";
    case LintCode::kMarkerLine:
      return "marker-line";
    case LintCode::kPictureMark:
      return "picture-mark";
    case LintCode::kHeaderLine:
      return "header-line";
    case LintCode::kBlockOrder:
      return "block-order";
    case LintCode::kBlockLines:
      return "block-lines";
    case LintCode::kDataLength:
      return "data-length";
    case LintCode::kDigitCase:
      return "digit-case";
    case LintCode::kNotHex:
      return "not-hex";
    case LintCode::kShifted:
      return "shifted";
    case LintCode::kFourthBlock:
      return "fourth-block";
    case LintCode::kTrailingData:
      return "trailing-data";
    case LintCode::kNoDataRecord:
      return "no-data-record";
    case LintCode::kBadPair:
      return "bad-pair";
    case LintCode::kOddCharacter:
      return "odd-character";
    case LintCode::kLastLineData:
      return "last-line-data";
    case LintCode::kPictureTable:
      return "picture-table";
    case LintCode::kMoreFindings:
      return "more-findings";
  }
  return "unknown";
}

LintReport LintCat(std::span<const std::uint8_t> bytes) {
  // A view, not a copy: the caller's bytes must stay alive during the call. The report may outlive
  // them, since its messages are strings of their own.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const Lines lines(text);
  Findings out;
  LintReport report;
  report.kind = KindOf(bytes);
  CheckLineEnds(lines, text, out);
  if (report.kind == CatKind::kBackup) {
    // Set even if LintBackup goes on to find that the backup is refused.
    report.picture_found = true;
    lint::LintBackup(bytes, lines, out);
  } else {
    // The search starts at offset 1, so a "Color:1" at the very start of the file does not count
    // as a picture.
    report.picture_found = FindPicture(bytes, 1) != std::string_view::npos;
    if (!report.picture_found)
      out.Add(kNone, LintCode::kNotACatFile,
              "no 'Color:1' and no line 'Data Name:Backup' among the first " +
                  Number(kBackupMarkerLines) + " lines: to-bmp refuses the file, saying " +
                  Said(PictureRefusal::kNoPicture));
    CheckMarkerLines(lines, out);
    lint::LintPictureFile(bytes, text, lines, out);
  }
  report.findings = std::move(out).Sorted();
  return report;
}

}  // namespace pixloom
