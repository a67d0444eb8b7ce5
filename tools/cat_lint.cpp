/*
 * Compares a CAT file with the text the conversions themselves would write and turns the
 * differences into findings, each with a line number, a code and a message. LintCat cuts the bytes
 * into lines, checks the line ends, and then takes one of two paths: a backup is decoded by
 * ReadBackup and judged by its image, and a file of the other kind is walked picture by picture,
 * header first, then colour blocks, then trailer. The expected header comes from BuildPictureText,
 * so the checks follow the writer. The checks share one Findings object, which limits their number
 * and is sorted by line only at the end.
 */
#include "tools/cat_lint.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "core/backup.h"
#include "core/cat_reader.h"
#include "core/picture_run.h"
#include "core/picture_text.h"
#include "core/services.h"

namespace pixloom {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

constexpr std::string_view kSheetPrefix = "Sheet:";
constexpr std::string_view kColourPrefix = "Color:";
constexpr std::string_view kDataNamePrefix = "Data Name:";
constexpr std::string_view kHeaderStart = "%Header Record";
constexpr std::string_view kEndLine = "%end";
// 64 lines of 32 digits are 2048 digits, which at two digits a byte make 1024 bytes for one plane.
constexpr std::size_t kDataLinesPerBlock = 64;
constexpr std::size_t kDigitsPerLine = 32;
constexpr std::size_t kTrailerLines = 3;

// ------------------------------------------------------------------ lines

// A line as editors count them: up to and without its LF, and without a CR
// right before that LF.
struct TextLine {
  std::size_t begin = 0;
  std::size_t end = 0;  // of its characters
  bool lf = false;      // an LF ends it
  bool crlf = false;    // a CR LF ends it
};

// Keeps a view of the text, so the text must outlive it. Lines are stored in order of their begin,
// which IndexAt needs for its binary search. "ab\r\nc" gives [0, 2) with CR LF and [4, 5) without;
// an empty text gives no lines, and an LF at the very end opens no further empty line.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    std::size_t start = 0;
    while (start < text.size()) {
      TextLine line;
      line.begin = start;
      const std::size_t lf = text.find('\n', start);
      if (lf == std::string_view::npos) {
        // A CR that ends the file without an LF stays among the line's characters, so
        // CheckLineEnds can find it.
        line.end = text.size();
        lines_.push_back(line);
        break;
      }
      line.lf = true;
      // The test against start comes first because for an LF at offset 0 the index lf - 1 would
      // wrap round.
      line.crlf = lf > start && text[lf - 1] == '\r';
      line.end = line.crlf ? lf - 1 : lf;
      lines_.push_back(line);
      start = lf + 1;
    }
  }

  std::size_t size() const { return lines_.size(); }
  const TextLine& operator[](std::size_t i) const { return lines_[i]; }
  std::string_view Text(std::size_t i) const {
    return text_.substr(lines_[i].begin, lines_[i].end - lines_[i].begin);
  }
  // The line that holds character `offset` (the last line past the end).
  std::size_t IndexAt(std::size_t offset) const {
    const auto after =
        std::upper_bound(lines_.begin(), lines_.end(), offset,
                         [](std::size_t at, const TextLine& line) { return at < line.begin; });
    return after == lines_.begin() ? 0 : static_cast<std::size_t>(after - lines_.begin()) - 1;
  }
  // Where line i begins; the text's end for the line after the last.
  std::size_t BeginOf(std::size_t i) const {
    // A colour line that ends the file has its first data line at size(), one past the last;
    // CheckBlocks still asks where that begins.
    return i < lines_.size() ? lines_[i].begin : text_.size();
  }

 private:
  std::string_view text_;
  std::vector<TextLine> lines_;
};

// ------------------------------------------------------------------ words

// A piece of the file in quotes, at most 40 characters, control characters
// written as \r, \n, \t or \xNN.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kMost = 40;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  std::size_t n = 0;
  for (const char ch : text) {
    // The limit counts characters of the input, not of the escaped output: 40 characters pass
    // whole, and the 41st is replaced by the dots.
    if (n++ == kMost) {
      out += "...";
      break;
    }
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // as unsigned they are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      // High half first: 0x1F becomes \x1F, from 1 and 15.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  out += "'";
  return out;
}

std::string Number(std::size_t n) { return std::to_string(n); }

// What to-bmp says when it refuses a file, in double quotes, on one line.
std::string Said(PictureRefusal refusal, std::string_view detail = {}) {
  std::string text = PictureRefusalMessage(refusal, detail);
  // Only refusals of the error kind get the error box's wording, so that the quoted text matches
  // what is shown for that kind.
  if (PictureRefusalKind(refusal) == MessageKind::kError) text = ErrorBoxText(text);
  std::replace(text.begin(), text.end(), '\r', ' ');
  return "\"" + text + "\"";
}

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
  return Number(n) + " " + std::string(n == 1 ? one : many);
}

// Takes the decimal digits too, while IsLowerHex takes letters alone. No character satisfies both,
// so CheckDataLine can sort each one into a single class.
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool IsLowerHex(char c) { return c >= 'a' && c <= 'f'; }

// The findings of one file; past kMostFindings only counted, so that a file
// of a million broken pictures is told about in bounded memory.
class Findings {
 public:
  // `index` is a line's index from 0; kNone for the file as a whole.
  void Add(std::size_t index, LintCode code, std::string message) {
    // The limit keeps findings in the order they were added, not by line, so what is dropped
    // depends on which check ran first.
    if (list_.size() == kMostFindings) {
      ++dropped_;
      return;
    }
    // Reported lines count from 1, which leaves 0 free for findings about the whole file.
    list_.push_back({index == kNone ? 0 : index + 1, code, std::move(message)});
  }
  // Moves the list out, so it can be called only on an rvalue and ends the object's use.
  std::vector<LintFinding> Sorted() && {
    std::stable_sort(list_.begin(), list_.end(),
                     [](const LintFinding& a, const LintFinding& b) { return a.line < b.line; });
    // Something was dropped only if the list is full. The closing note takes the last finding's
    // line, which keeps the list in order, and comes on top of kMostFindings.
    if (dropped_ > 0)
      list_.push_back({list_.back().line, LintCode::kMoreFindings,
                       "and " + std::to_string(dropped_) + " more findings after these"});
    return std::move(list_);
  }

 private:
  std::vector<LintFinding> list_;
  std::size_t dropped_ = 0;
};

// ------------------------------------------------------------------ layout

// The lines the conversions write, from the writer itself: 19 header lines,
// four colour blocks of a "Sheet:1" line, a colour line and 64 data lines
// each, then "%end".
struct Layout {
  std::vector<std::string> lines;
  std::size_t data_name = 0;                  // the header's "Data Name:" line
  static constexpr std::size_t kHeader = 20;  // the header record and block 1's "Sheet:1"
  const std::string& zero_line() const { return lines[kHeader + 1]; }
};

const Layout& WrittenLayout() {
  // Built on the first call and shared by later ones; the initialisation of a local static is safe
  // between threads.
  static const Layout layout = [] {
    Layout made;
    std::string text;
    BuildPictureText(text, CalcPicture{}, 1, PictureTrailer{});
    // Each line is taken without its CR LF, just as Lines gives a file's lines, so the two can be
    // compared directly. Text after the last CR LF would be left out.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
      made.lines.push_back(text.substr(start, end - start));
    // Indexes without a size check, so the writer must give at least 20 lines.
    for (std::size_t i = 0; i < Layout::kHeader; ++i)
      if (made.lines[i].starts_with(kDataNamePrefix)) made.data_name = i;
    return made;
  }();
  return layout;
}

// ------------------------------------------------------------------ whole file

void CheckLineEnds(const Lines& lines, std::string_view text, Findings& out) {
  // Each kind of line end is told once, at the first line that has it, with the number of the
  // others, so a file saved with LF alone gives one finding rather than one a line.
  std::size_t lf_only = 0, lf_first = kNone, lone_cr = 0, cr_first = kNone;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The count rises only after both tests on the line have held, and it is 0 just for the first
    // such line.
    if (lines[i].lf && !lines[i].crlf && lf_only++ == 0) lf_first = i;
    const std::string_view chars = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    // The CR of a CR LF is outside the line's characters, so a CR found here is a stray one.
    // "a\r\r\n" leaves "a\r" and is counted.
    if (chars.find('\r') != std::string_view::npos && lone_cr++ == 0) cr_first = i;
  }
  const auto more = [](std::size_t n) {
    // Names the others besides the first: 3 lines give "so do 2 more lines".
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
  if (lines.size() > 0 && !lines[lines.size() - 1].lf)
    out.Add(lines.size() - 1, LintCode::kLineEnd,
            "the last line has no CR LF after it, which the conversions write after every line");
}

// A line that starts like the backup marker but does not make the file one.
void CheckMarkerLines(const Lines& lines, Findings& out) {
  // Runs only when KindOf has not found a backup, so a line that starts like the marker cannot be
  // a valid one. The first is told and the rest are left.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines.Text(i).starts_with(kBackupMarkerLine)) continue;
    out.Add(i, LintCode::kMarkerLine,
            "this line does not make the file a backup: that takes a line of exactly " +
                Quoted(kBackupMarkerLine) + ", ending in CR LF, among the first " +
                Number(kBackupMarkerLines));
    return;
  }
}

// ------------------------------------------------------------------ picture files

// The header record before a picture's "Color:1": lines [from, to).
void CheckHeader(const Lines& lines, std::size_t from, std::size_t to, std::size_t colour_line,
                 Findings& out) {
  const Layout& layout = WrittenLayout();
  constexpr std::size_t kExpected = Layout::kHeader;
  // A line with any "Data Name:" text counts as being in its place; whether the name is good is
  // left to data_name, so a wrong name gives one finding and does not upset the comparison.
  const auto matches = [&](std::size_t j, std::size_t i) {
    const std::string_view line = lines.Text(j);
    return line == layout.lines[i] || (i == layout.data_name && line.starts_with(kDataNamePrefix));
  };
  // Expected lines [i, k) are absent; the finding goes to file line `at`, where they should have
  // stood.
  const auto missing = [&](std::size_t i, std::size_t k, std::size_t at) {
    if (k - i == 1)
      out.Add(at, LintCode::kHeaderLine,
              "line " + Quoted(layout.lines[i]) + " missing, which the conversions write here");
    else
      out.Add(at, LintCode::kHeaderLine,
              Number(k - i) + " lines missing, " + Quoted(layout.lines[i]) + " to " +
                  Quoted(layout.lines[k - 1]) + ", which the conversions write here");
  };
  // File lines [j, m) are surplus; one finding at the first covers them all.
  const auto extra = [&](std::size_t j, std::size_t m) {
    out.Add(j, LintCode::kHeaderLine,
            "line " + Quoted(lines.Text(j)) + " is not in the layout the conversions write" +
                (m - j > 1 ? " (nor " + Plural(m - j - 1, "line", "lines") + " after it)"
                           : std::string()));
  };
  const auto data_name = [&](std::size_t j) {
    const std::string_view name = lines.Text(j).substr(kDataNamePrefix.size());
    if (PictureMemoryNamed(name)) return;
    out.Add(j, LintCode::kHeaderLine,
            Quoted(lines.Text(j)) +
                " names no picture memory: the conversions write 'Data Name:Picture1' to "
                "'Data Name:Picture6'");
  };

  // Here i walks the expected lines and j the file's. On a mismatch both sides are searched ahead
  // for the nearest line that fits again, so one missing or added line does not make every later
  // line a finding.
  std::size_t i = 0, j = from;
  while (i < kExpected && j < to) {
    if (matches(j, i)) {
      if (i == layout.data_name) data_name(j);
      ++i;
      ++j;
      continue;
    }
    // k is the next expected line that file line j would fit; m, below, is the next file line that
    // would fit expected line i.
    std::size_t k = i + 1;
    while (k < kExpected && !matches(j, k)) ++k;
    std::size_t m = j + 1;
    while (m < to && !matches(m, i)) ++m;
    // The shorter skip wins, and a tie counts as missing lines. If the file has A, C where A, B, C
    // is expected, then at C k is one step ahead and m runs to the end, so B is told as missing
    // and C matches next.
    if (k < kExpected && (m == to || k - i <= m - j)) {
      missing(i, k, j);
      i = k;
    } else if (m < to) {
      extra(j, m);
      j = m;
    } else {
      // Neither side fits again, so the two lines are taken as a pair, one changed into the other,
      // and both sides move on.
      out.Add(j, LintCode::kHeaderLine,
              "line " + Quoted(lines.Text(j)) + " differs from " + Quoted(layout.lines[i]) +
                  ", which the conversions write here");
      ++i;
      ++j;
    }
  }
  // Expected lines are left over only when the file's header lines have run out, so the finding
  // goes to the colour line. A file that begins after one blank line has 19 or 20 such lines to
  // account for; one with no header lines at all gets "20 lines missing".
  if (i < kExpected) missing(i, kExpected, j < to ? j : colour_line);
  if (j < to) extra(j, to);
}

bool LooksLikeData(std::string_view line) {
  if (line.empty()) return false;
  const auto digits = static_cast<std::size_t>(std::count_if(
      line.begin(), line.end(), [](char c) { return IsUpperHex(c) || IsLowerHex(c); }));
  // At least half the characters must be hexadecimal digits of either case, so a damaged data line
  // still counts. "%end" passes as well, with e and d out of four, which is why IsDataLine rules
  // out '%' before asking.
  return 2 * digits >= line.size();
}

// A line of a colour block's data: anything but a line of the layout's own
// kinds; past the 64th, only what still looks like digits.
bool IsDataLine(std::string_view line, std::size_t count) {
  if (line.starts_with('%') || line.starts_with(kSheetPrefix) || line.starts_with(kColourPrefix))
    return false;
  // Up to the 64th line even an empty or garbled one belongs to the block, so that CheckDataLine
  // can name its fault and the following blocks keep their places. Beyond that, surplus digits are
  // still counted, but other text ends the block.
  return count < kDataLinesPerBlock || LooksLikeData(line);
}

void CheckDataLine(const Lines& lines, std::size_t j, Findings& out) {
  const std::string_view line = lines.Text(j);
  // A wrong length does not end the check; the characters are still examined below.
  if (line.size() != kDigitsPerLine)
    out.Add(j, LintCode::kDataLength,
            "data line of " + Plural(line.size(), "character", "characters") + ", not " +
                Number(kDigitsPerLine) +
                ": the conversions read the digits at fixed places, so those after it are "
                "read shifted");
  // Each kind of bad character gives one finding a line, with the column of the first.
  std::size_t lower = 0, lower_at = 0, other = 0, other_at = 0;
  for (std::size_t col = 0; col < line.size(); ++col) {
    const char c = line[col];
    if (IsUpperHex(c) || c == '\r') continue;  // a lone CR is a line-end finding
    if (IsLowerHex(c)) {
      if (lower++ == 0) lower_at = col;
    } else if (other++ == 0) {
      other_at = col;
    }
  }
  const auto also = [](std::size_t n) {
    // Unlike the note in CheckLineEnds this gives the total, the first included.
    return n > 1 ? " (" + Number(n) + " in the line)" : std::string();
  };
  if (lower > 0)
    out.Add(j, LintCode::kDigitCase,
            "lower-case digit " + Quoted(line.substr(lower_at, 1)) + " (column " +
                Number(lower_at + 1) + ")" + also(lower) +
                ": the conversions read lower-case digits as 0, white");
  if (other > 0)
    out.Add(j, LintCode::kNotHex,
            Quoted(line.substr(other_at, 1)) + " (column " + Number(other_at + 1) +
                ") is no hexadecimal digit" + also(other) +
                ": the conversions read it as 0, white");
}

struct Block {
  std::size_t sheet = kNone;  // its "Sheet:" line, if one comes right before its colour line
  std::size_t colour = 0;     // its "Color:" line
  // A view into the file's text, valid as long as that is.
  std::string_view number;    // what follows "Color:"
  std::size_t first_data = 0;
  std::size_t data_count = 0;
};

// The number 1 to 4 of a colour line's text, else 0.
int BlockNumber(std::string_view number) {
  // Exactly one character is accepted, so "Color:12" and "Color:1 " both give 0.
  return number.size() == 1 && number[0] >= '1' && number[0] <= '4' ? number[0] - '0' : 0;
}

// The colour blocks of the picture whose "Color:1" starts line `first` at
// character `c`, up to "%end"; lines from `bound` on belong to the next
// picture. Returns the line after "%end", or where the blocks stopped.
std::size_t CheckBlocks(const Lines& lines, std::size_t first, std::size_t bound, std::size_t c,
                        Findings& out) {
  // The caller passes a line that starts with "Color:1" and lies before `bound`, so the loop
  // collects at least one block and blocks[0] exists.
  std::vector<Block> blocks;
  std::size_t j = first;
  while (j < bound) {
    std::size_t sheet = kNone;
    // A "Sheet:" line is taken only together with the colour line right after it; alone it ends
    // the walk and is told as standing where "%end" belongs.
    if (lines.Text(j).starts_with(kSheetPrefix) && j + 1 < bound &&
        lines.Text(j + 1).starts_with(kColourPrefix))
      sheet = j++;
    if (!lines.Text(j).starts_with(kColourPrefix)) break;
    Block block{sheet, j, lines.Text(j).substr(kColourPrefix.size()), j + 1, 0};
    ++j;
    while (j < bound && IsDataLine(lines.Text(j), block.data_count)) {
      ++block.data_count;
      ++j;
    }
    blocks.push_back(block);
  }

  std::size_t end = j;
  if (j < bound && lines.Text(j) == kEndLine) {
    end = j + 1;
  } else if (j < lines.size()) {
    out.Add(j, LintCode::kBlockLines,
            "line " + Quoted(lines.Text(j)) + " where " + Quoted(kEndLine) +
                " belongs, after the fourth colour block");
    // Another "%" line stands in its place; the trailer follows it.
    if (j < bound && lines.Text(j).starts_with('%') && !lines.Text(j).starts_with(kHeaderStart))
      end = j + 1;
  } else {
    out.Add(lines.size() - 1, LintCode::kBlockLines,
            Quoted(kEndLine) + " missing after the fourth colour block");
  }

  // Their numbers: the conversions take the planes by place, not by number.
  std::array<bool, 5> seen{};
  // The first block is number 1 because the picture was found by its "Color:1", so the loop starts
  // at the second. Slot 0 is unused, which lets the numbers index directly.
  seen[1] = true;
  int highest = 1;
  bool order_told = false;
  for (std::size_t idx = 1; idx < blocks.size(); ++idx) {
    const Block& block = blocks[idx];
    const int n = BlockNumber(block.number);
    if (n == 0) {
      out.Add(block.colour, LintCode::kBlockOrder,
              "colour block " + Quoted(lines.Text(block.colour)) + " is none of 1 to 4");
    } else if (seen[static_cast<std::size_t>(n)]) {
      out.Add(block.colour, LintCode::kBlockOrder,
              "colour block " + Number(static_cast<std::size_t>(n)) + " a second time");
    } else {
      seen[static_cast<std::size_t>(n)] = true;
      // Blocks 1, 3, 2, 4 give one finding, at 2, because 3 is the highest by then. Further steps
      // back in the same picture are not told again.
      if (n < highest && !order_told) {
        out.Add(block.colour, LintCode::kBlockOrder,
                "colour block " + Number(static_cast<std::size_t>(n)) + " after block " +
                    Number(static_cast<std::size_t>(highest)) +
                    ": the conversions take the planes by their place (red, blue, green), "
                    "not by number");
        order_told = true;
      }
      highest = std::max(highest, n);
    }
  }
  for (std::size_t m = 2; m <= 4; ++m) {
    if (seen[m]) continue;
    // A missing block is told at the block standing in its place: for 1, 3, 4 the missing 2 goes
    // to the "Color:3" line. Without such a block it goes to where the walk stopped, held to the
    // file's last line.
    const std::size_t at =
        m - 1 < blocks.size() ? blocks[m - 1].colour : std::min(j, lines.size() - 1);
    out.Add(at, LintCode::kBlockOrder, "colour block " + Number(m) + " missing");
  }

  const Layout& layout = WrittenLayout();
  // The shift of the block before. Only a change is told, so one slip does not give a finding for
  // every block behind it.
  std::ptrdiff_t told_shift = 0;
  bool in_order = true;
  for (std::size_t idx = 0; idx < blocks.size(); ++idx) {
    const Block& block = blocks[idx];
    const std::string name = Quoted(lines.Text(block.colour));
    // The first block's "Sheet:1" line is the last of the 20 header lines and is checked by
    // CheckHeader.
    if (idx > 0) {
      if (block.sheet == kNone)
        out.Add(block.colour, LintCode::kBlockLines, "no 'Sheet:1' line before " + name);
      else if (lines.Text(block.sheet) != "Sheet:1")
        out.Add(block.sheet, LintCode::kBlockLines,
                "line " + Quoted(lines.Text(block.sheet)) +
                    " differs from 'Sheet:1', which the conversions write here");
    }
    if (block.data_count != kDataLinesPerBlock)
      out.Add(block.colour, LintCode::kBlockLines,
              "colour block " + name + " has " +
                  Plural(block.data_count, "data line", "data lines") + ", not " +
                  Number(kDataLinesPerBlock));
    if (idx < 3) {
      for (std::size_t d = 0; d < block.data_count; ++d)
        CheckDataLine(lines, block.first_data + d, out);
      // Where the plane's digits are, against where its window looks.
      in_order = in_order && (idx == 0 || BlockNumber(block.number) == static_cast<int>(idx) + 1);
      // Once a block is out of order this stays false for the rest of the picture, since a
      // position computed by place says nothing useful about a block of another number.
      if (!in_order) continue;
      const std::size_t digits = lines.BeginOf(block.first_data);
      // Counted in characters from the picture's "Color:1", with one fixed block length for each
      // earlier plane. If block 1 lacks one digit and all else is as written, block 1 has shift 0,
      // block 2 has -1 and is told as "1 character earlier", and block 3 has -1 again and stays
      // silent.
      const std::size_t expected = c + kPlaneWindowOffsets[0] + kColourBlockLength * idx;
      const auto shift =
          static_cast<std::ptrdiff_t>(digits) - static_cast<std::ptrdiff_t>(expected);
      if (shift != 0 && shift != told_shift) {
        // The sign is taken off because Plural counts in an unsigned type; the direction goes into
        // the words.
        const auto by = static_cast<std::size_t>(shift < 0 ? -shift : shift);
        out.Add(block.colour, LintCode::kShifted,
                "the digits of colour block " + name + " start " +
                    Plural(by, "character", "characters") + (shift < 0 ? " earlier" : " later") +
                    " than the conversions read them: its plane, and any after it, is read "
                    "shifted");
      }
      told_shift = shift;
    } else if (idx == 3) {
      for (std::size_t d = 0; d < block.data_count; ++d) {
        if (lines.Text(block.first_data + d) == layout.zero_line()) continue;
        out.Add(block.first_data + d, LintCode::kFourthBlock,
                "the fourth colour block differs from the 64 lines of 32 zeros the "
                "conversions write (they never read it)");
        break;
      }
    }
  }
  return end;
}

void LintPictureFile(std::span<const std::uint8_t> bytes, std::string_view text, const Lines& lines,
                     Findings& out) {
  // Being too big does not end the check: the pictures are still walked.
  if (bytes.size() > kCatFileLimit)
    out.Add(kNone, LintCode::kTooBig,
            "the file has " + Number(bytes.size()) + " bytes, more than " + Number(kCatFileLimit) +
                ": to-bmp refuses it, saying " + Said(PictureRefusal::kFileTooBig));
  if (text.starts_with(kPictureMark))
    out.Add(0, LintCode::kPictureMark,
            "the 'Color:1' at the very start of the file is never read: the conversions look "
            "for it from the second character on");

  // Every "Color:1" makes a picture; those that start a line are walked.
  struct Start {
    std::size_t c, line;
  };
  std::vector<Start> starts;
  // Each search goes on one character after the last hit, not after the whole picture, so a
  // "Color:1" within a picture's lines is found too.
  for (std::size_t c = FindPicture(bytes, 1); c != std::string_view::npos;
       c = FindPicture(bytes, c + 1)) {
    const std::size_t line = lines.IndexAt(c);
    // The header and block checks work on whole lines, so a mark inside a line is told but not
    // walked.
    if (c != lines[line].begin) {
      out.Add(line, LintCode::kPictureMark,
              "'Color:1' inside the line (column " + Number(c - lines[line].begin + 1) +
                  "): the conversions take every 'Color:1' as the start of a picture");
      continue;
    }
    if (lines.Text(line) != kPictureMark)
      out.Add(line, LintCode::kPictureMark,
              "line " + Quoted(lines.Text(line)) +
                  " starts with 'Color:1', so the conversions take it as a picture's first "
                  "colour block; the layout has 'Color:1' alone");
    starts.push_back({c, line});
  }
  // Without a picture to measure from, neither the header nor the lines after the end can be
  // judged.
  if (starts.empty()) return;

  std::size_t next = 0;  // the first line no picture has taken yet
  for (std::size_t p = 0; p < starts.size(); ++p) {
    // The bound is the next picture's colour line, not its header, so that header still lies
    // inside the range; the block walk and the trailer loop have to stop before it.
    const std::size_t bound = p + 1 < starts.size() ? starts[p + 1].line : lines.size();
    CheckHeader(lines, next, starts[p].line, starts[p].line, out);
    std::size_t end = CheckBlocks(lines, starts[p].line, bound, starts[p].c, out);
    // The trailer: up to three lines, unless the next picture's header starts.
    for (std::size_t t = 0;
         t < kTrailerLines && end < bound && !lines.Text(end).starts_with(kHeaderStart); ++t)
      ++end;
    // Moves past this picture's colour line in any case, so no line is handed to two header
    // checks.
    next = std::max(end, starts[p].line + 1);
  }
  if (next < lines.size())
    out.Add(next, LintCode::kTrailingData,
            Plural(lines.size() - next, "line", "lines") +
                " after the last picture's '%end' and its three trailer lines: the conversions "
                "ignore them");
}

// ------------------------------------------------------------------ backups

void LintBackup(std::span<const std::uint8_t> bytes, const Lines& lines, Findings& out) {
  // Where each data line's bytes start in the image, to name the line of a byte.
  struct Piece {
    std::size_t image_begin, text_begin;
  };
  // Filled by the callback in the order the lines are decoded; the search in line_of_image_byte
  // needs image_begin to rise.
  std::vector<Piece> pieces;
  // The callback tells the faults of single lines while ReadBackup decodes; checks that need the
  // whole image wait until it returns.
  const BackupReading reading = ReadBackup(bytes, [&](const BackupLineDecoded& decoded) {
    const auto begin = static_cast<std::size_t>(decoded.line.begin);
    const std::size_t at = lines.IndexAt(begin);
    pieces.push_back({decoded.image_begin, begin});
    if (decoded.stopped) {
      // Two characters make a byte, so after 5 good bytes the bad pair starts at offset 10 and is
      // told as column 11.
      const std::size_t column = 2 * decoded.bytes;
      const std::string pair(reinterpret_cast<const char*>(bytes.data()) + begin + column, 2);
      // Looked up anew rather than taken from `at`: the conversions break lines only at CR LF, so
      // the pair may lie on a later line as editors count them.
      out.Add(lines.IndexAt(begin + column), LintCode::kBadPair,
              Quoted(pair) + " (column " + Number(column + 1) +
                  ") is no pair of hexadecimal digits: to-bmp stops the backup here, saying " +
                  Said(PictureRefusal::kBadPair, pair));
    } else if (decoded.line.length % 2 != 0) {
      const char last = static_cast<char>(bytes[begin + decoded.line.length - 1]);
      out.Add(at, LintCode::kOddCharacter,
              "data line of an odd number of characters (" + Number(decoded.line.length) +
                  "): the last, " + Quoted(std::string_view(&last, 1)) + ", is ignored");
    }
  });
  const auto line_of_image_byte = [&](std::size_t n) {
    // The piece before the first one that starts after byte n holds it: with pieces at 0, 16 and
    // 32, byte 20 gives the one at 16. A byte past the end gives the last piece.
    auto after =
        std::upper_bound(pieces.begin(), pieces.end(), n,
                         [](std::size_t at, const Piece& p) { return at < p.image_begin; });
    if (after != pieces.begin()) --after;
    return lines.IndexAt(after == pieces.end() ? 0 : after->text_begin);
  };

  if (!reading.found_start) {
    out.Add(kNone, LintCode::kNoDataRecord,
            "no line '%Data Record': to-bmp refuses the backup, saying " +
                Said(PictureRefusal::kNotABackup));
    return;
  }
  // Only a line after the data record line can hold lost data.
  if (reading.last && reading.last->index > reading.start_line) {
    const ScannedLine& last = *reading.last;
    const std::string_view chars(reinterpret_cast<const char*>(bytes.data()) + last.begin,
                                 static_cast<std::size_t>(last.length));
    // The empty case is excluded because all_of is true for no characters.
    const bool digits = !chars.empty() && std::all_of(chars.begin(), chars.end(), [](char c) {
      return IsUpperHex(c) || IsLowerHex(c);
    });
    if (digits)
      out.Add(lines.IndexAt(static_cast<std::size_t>(last.begin)), LintCode::kLastLineData,
              "the backup's last line is never decoded: its " +
                  Plural(chars.size() / 2, "byte is", "bytes are") +
                  " lost (a line such as '%End' after the data keeps them)");
  }
  // The bad pair was told by the callback, and the image stops there, so the size and table checks
  // below would only repeat its effect.
  if (!reading.bad_pair.empty()) return;

  const std::size_t size = reading.image.size();
  if (size > kBackupImageLimit) {
    // Bytes count from 0, so the byte with the limit's own number is the first one too many.
    out.Add(line_of_image_byte(kBackupImageLimit), LintCode::kTooBig,
            "the image passes " + Number(kBackupImageLimit) + " bytes in this line (" +
                Number(size) + " in all): to-bmp refuses the backup, saying " +
                Said(PictureRefusal::kBackupTooBig));
    return;
  }
  constexpr std::size_t kTableEnd = kPictureTableEntry1 + 2 * kBackupPictures;
  if (size < kTableEnd) {
    out.Add(pieces.empty() ? kNone : line_of_image_byte(size), LintCode::kPictureTable,
            "the image ends after " + Plural(size, "byte", "bytes") +
                ", before the end of the picture table (bytes 1039 to 1050): the missing "
                "entries read as 0");
  }
  for (int k = 1; k <= kBackupPictures; ++k) {
    const std::size_t entry = kPictureTableEntry1 + 2 * static_cast<std::size_t>(k - 1);
    // Entries not wholly inside the image are covered by the finding about the table's end.
    if (entry + 2 > size) break;
    const std::size_t position = PicturePosition(reading.image, k);
    // Comparing the position first keeps size - position from wrapping. In an image of 5000 bytes
    // position 1928 leaves exactly 3072 and passes, while 1929 is told.
    if (position <= size && size - position >= std::size_t{3} * kPlaneBytes) continue;
    out.Add(line_of_image_byte(entry), LintCode::kPictureTable,
            "picture table entry " + Number(static_cast<std::size_t>(k)) + " points at byte " +
                Number(position) + ": picture " + Number(static_cast<std::size_t>(k)) +
                "'s 3072 bytes run past the image's end (" + Plural(size, "byte", "bytes") +
                "); the missing bytes draw white");
  }
}

}  // namespace

// A value that matches no case falls out of the switch to "unknown".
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
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Holds a view into the caller's bytes, which must last for this call; the findings own their
  // messages.
  const Lines lines(text);
  Findings out;
  LintReport report;
  report.kind = KindOf(bytes);
  // Runs before either path, so on a shared line its findings come ahead of the others after the
  // stable sort.
  CheckLineEnds(lines, text, out);
  if (report.kind == CatKind::kBackup) {
    report.picture_found = true;
    LintBackup(bytes, lines, out);
  } else {
    // The search starts at the second character, so a file whose only "Color:1" is at its very
    // start counts as having no picture, yet LintPictureFile still runs and explains why.
    report.picture_found = FindPicture(bytes, 1) != std::string_view::npos;
    if (!report.picture_found)
      out.Add(kNone, LintCode::kNotACatFile,
              "no 'Color:1' and no line 'Data Name:Backup' among the first " +
                  Number(kBackupMarkerLines) + " lines: to-bmp refuses the file, saying " +
                  Said(PictureRefusal::kNoPicture));
    CheckMarkerLines(lines, out);
    LintPictureFile(bytes, text, lines, out);
  }
  report.findings = std::move(out).Sorted();
  return report;
}

}  // namespace pixloom
