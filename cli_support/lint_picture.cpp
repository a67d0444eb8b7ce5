// The checks of a picture file: the header before each "Color:1", the colour
// blocks, their data lines, and what follows the last picture.
#include <algorithm>
#include <array>

#include "cli_support/lint_text.h"
#include "core/model/cat_reader.h"
#include "core/model/picture_text.h"
#include "core/runs/picture_run.h"

namespace pixloom::lint {
namespace {

constexpr std::string_view kSheetPrefix = "Sheet:";
constexpr std::string_view kColourPrefix = "Color:";
constexpr std::string_view kHeaderStart = "%Header Record";
constexpr std::string_view kEndLine = "%end";
constexpr std::size_t kDataLinesPerBlock = 64;
constexpr std::size_t kDigitsPerLine = 32;
constexpr std::size_t kTrailerLines = 3;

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
  static const Layout layout = [] {
    Layout made;
    std::string text;
    BuildPictureText(text, CalcPicture{}, 1, PictureTrailer{});
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
      made.lines.push_back(text.substr(start, end - start));
    for (std::size_t i = 0; i < Layout::kHeader; ++i)
      if (made.lines[i].starts_with(kDataNamePrefix)) made.data_name = i;
    return made;
  }();
  return layout;
}

// The header record before a picture's "Color:1": lines [from, to).
void CheckHeader(const Lines& lines, std::size_t from, std::size_t to, std::size_t colour_line,
                 Findings& out) {
  const Layout& layout = WrittenLayout();
  constexpr std::size_t kExpected = Layout::kHeader;
  const auto matches = [&](std::size_t j, std::size_t i) {
    const std::string_view line = lines.Text(j);
    return line == layout.lines[i] || (i == layout.data_name && line.starts_with(kDataNamePrefix));
  };
  const auto missing = [&](std::size_t i, std::size_t k, std::size_t at) {
    if (k - i == 1)
      out.Add(at, LintCode::kHeaderLine,
              "line " + Quoted(layout.lines[i]) + " missing, which the conversions write here");
    else
      out.Add(at, LintCode::kHeaderLine,
              Number(k - i) + " lines missing, " + Quoted(layout.lines[i]) + " to " +
                  Quoted(layout.lines[k - 1]) + ", which the conversions write here");
  };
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

  std::size_t i = 0, j = from;
  while (i < kExpected && j < to) {
    if (matches(j, i)) {
      if (i == layout.data_name) data_name(j);
      ++i;
      ++j;
      continue;
    }
    std::size_t k = i + 1;
    while (k < kExpected && !matches(j, k)) ++k;
    std::size_t m = j + 1;
    while (m < to && !matches(m, i)) ++m;
    if (k < kExpected && (m == to || k - i <= m - j)) {
      missing(i, k, j);
      i = k;
    } else if (m < to) {
      extra(j, m);
      j = m;
    } else {
      out.Add(j, LintCode::kHeaderLine,
              "line " + Quoted(lines.Text(j)) + " differs from " + Quoted(layout.lines[i]) +
                  ", which the conversions write here");
      ++i;
      ++j;
    }
  }
  if (i < kExpected) missing(i, kExpected, j < to ? j : colour_line);
  if (j < to) extra(j, to);
}

bool LooksLikeData(std::string_view line) {
  if (line.empty()) return false;
  const auto digits = static_cast<std::size_t>(std::count_if(
      line.begin(), line.end(), [](char c) { return IsUpperHex(c) || IsLowerHex(c); }));
  return 2 * digits >= line.size();
}

// A line of a colour block's data: anything but a line of the layout's own
// kinds; past the 64th, only what still looks like digits.
bool IsDataLine(std::string_view line, std::size_t count) {
  if (line.starts_with('%') || line.starts_with(kSheetPrefix) || line.starts_with(kColourPrefix))
    return false;
  return count < kDataLinesPerBlock || LooksLikeData(line);
}

void CheckDataLine(const Lines& lines, std::size_t j, Findings& out) {
  const std::string_view line = lines.Text(j);
  if (line.size() != kDigitsPerLine)
    out.Add(j, LintCode::kDataLength,
            "data line of " + Plural(line.size(), "character", "characters") + ", not " +
                Number(kDigitsPerLine) +
                ": the conversions read the digits at fixed places, so those after it are "
                "read shifted",
            Read::kOtherwise);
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
    return n > 1 ? " (" + Number(n) + " in the line)" : std::string();
  };
  if (lower > 0)
    out.Add(j, LintCode::kDigitCase,
            "lower-case digit " + Quoted(line.substr(lower_at, 1)) + " (column " +
                Number(lower_at + 1) + ")" + also(lower) +
                ": the conversions read lower-case digits as 0, white",
            Read::kOtherwise);
  if (other > 0)
    out.Add(j, LintCode::kNotHex,
            Quoted(line.substr(other_at, 1)) + " (column " + Number(other_at + 1) +
                ") is no hexadecimal digit" + also(other) + ": the conversions read it as 0, white",
            Read::kOtherwise);
}

struct Block {
  std::size_t sheet = kNone;  // its "Sheet:" line, if one comes right before its colour line
  std::size_t colour = 0;     // its "Color:" line
  std::string_view number;    // what follows "Color:"
  std::size_t first_data = 0;
  std::size_t data_count = 0;
};

// The number 1 to 4 of a colour line's text, else 0.
int BlockNumber(std::string_view number) {
  return number.size() == 1 && number[0] >= '1' && number[0] <= '4' ? number[0] - '0' : 0;
}

// The colour blocks from line `first` on, each a colour line, the "Sheet:"
// line right before it and the data lines after it; lines from `bound` on
// belong to the next picture.
struct Blocks {
  std::vector<Block> list;
  std::size_t after = 0;  // the first line that is no block's
};

Blocks CollectBlocks(const Lines& lines, std::size_t first, std::size_t bound) {
  Blocks blocks;
  std::size_t j = first;
  while (j < bound) {
    std::size_t sheet = kNone;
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
    blocks.list.push_back(block);
  }
  blocks.after = j;
  return blocks;
}

// The "%end" after the blocks, at line `j`. Returns the line after it, or
// where the blocks stopped.
std::size_t CheckEndLine(const Lines& lines, std::size_t j, std::size_t bound, Findings& out) {
  if (j < bound && lines.Text(j) == kEndLine) return j + 1;
  if (j < lines.size()) {
    out.Add(j, LintCode::kBlockLines,
            "line " + Quoted(lines.Text(j)) + " where " + Quoted(kEndLine) +
                " belongs, after the fourth colour block");
    // Another "%" line stands in its place; the trailer follows it.
    if (j < bound && lines.Text(j).starts_with('%') && !lines.Text(j).starts_with(kHeaderStart))
      return j + 1;
  } else {
    out.Add(lines.size() - 1, LintCode::kBlockLines,
            Quoted(kEndLine) + " missing after the fourth colour block");
  }
  return j;
}

// The blocks' numbers: the conversions take the planes by place, not by number.
void CheckBlockNumbers(const Lines& lines, const Blocks& blocks, Findings& out) {
  // The planes come from the first three blocks: read otherwise unless the
  // second and the third are blocks 2 and 3.
  const Read read = blocks.list.size() >= 3 && BlockNumber(blocks.list[1].number) == 2 &&
                            BlockNumber(blocks.list[2].number) == 3
                        ? Read::kAsMeant
                        : Read::kOtherwise;
  std::array<bool, 5> seen{};
  seen[1] = true;
  int highest = 1;
  bool order_told = false;
  for (std::size_t idx = 1; idx < blocks.list.size(); ++idx) {
    const Block& block = blocks.list[idx];
    const int n = BlockNumber(block.number);
    if (n == 0) {
      out.Add(block.colour, LintCode::kBlockOrder,
              "colour block " + Quoted(lines.Text(block.colour)) + " is none of 1 to 4", read);
    } else if (seen[static_cast<std::size_t>(n)]) {
      out.Add(block.colour, LintCode::kBlockOrder,
              "colour block " + Number(static_cast<std::size_t>(n)) + " a second time", read);
    } else {
      seen[static_cast<std::size_t>(n)] = true;
      if (n < highest && !order_told) {
        out.Add(block.colour, LintCode::kBlockOrder,
                "colour block " + Number(static_cast<std::size_t>(n)) + " after block " +
                    Number(static_cast<std::size_t>(highest)) +
                    ": the conversions take the planes by their place (red, blue, green), "
                    "not by number",
                read);
        order_told = true;
      }
      highest = std::max(highest, n);
    }
  }
  for (std::size_t m = 2; m <= 4; ++m) {
    if (seen[m]) continue;
    const std::size_t at = m - 1 < blocks.list.size() ? blocks.list[m - 1].colour
                                                      : std::min(blocks.after, lines.size() - 1);
    out.Add(at, LintCode::kBlockOrder, "colour block " + Number(m) + " missing", read);
  }
}

// Each block's lines: its "Sheet:1", 64 data lines of 32 digits in the
// places the conversions read them (the picture's "Color:1" at character
// `c`), and a fourth block of zeros.
void CheckBlockLines(const Lines& lines, const Blocks& blocks, std::size_t c, Findings& out) {
  const Layout& layout = WrittenLayout();
  std::ptrdiff_t told_shift = 0;
  bool in_order = true;
  for (std::size_t idx = 0; idx < blocks.list.size(); ++idx) {
    const Block& block = blocks.list[idx];
    const std::string name = Quoted(lines.Text(block.colour));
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
                  Number(kDataLinesPerBlock),
              idx < 3 ? Read::kOtherwise : Read::kAsMeant);
    if (idx < 3) {
      for (std::size_t d = 0; d < block.data_count; ++d)
        CheckDataLine(lines, block.first_data + d, out);
      // Where the plane's digits are, against where its window looks.
      in_order = in_order && (idx == 0 || BlockNumber(block.number) == static_cast<int>(idx) + 1);
      if (!in_order) continue;
      const std::size_t digits = lines.BeginOf(block.first_data);
      const std::size_t expected = c + kPlaneWindowOffsets[0] + kColourBlockLength * idx;
      const auto shift =
          static_cast<std::ptrdiff_t>(digits) - static_cast<std::ptrdiff_t>(expected);
      if (shift != 0 && shift != told_shift) {
        const auto by = static_cast<std::size_t>(shift < 0 ? -shift : shift);
        out.Add(block.colour, LintCode::kShifted,
                "the digits of colour block " + name + " start " +
                    Plural(by, "character", "characters") + (shift < 0 ? " earlier" : " later") +
                    " than the conversions read them: its plane, and any after it, is read "
                    "shifted",
                Read::kOtherwise);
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
}

// The colour blocks of the picture whose "Color:1" starts line `first` at
// character `c`, up to "%end"; lines from `bound` on belong to the next
// picture. Returns the line after "%end", or where the blocks stopped.
std::size_t CheckBlocks(const Lines& lines, std::size_t first, std::size_t bound, std::size_t c,
                        Findings& out) {
  const Blocks blocks = CollectBlocks(lines, first, bound);
  const std::size_t end = CheckEndLine(lines, blocks.after, bound, out);
  CheckBlockNumbers(lines, blocks, out);
  CheckBlockLines(lines, blocks, c, out);
  return end;
}

}  // namespace

void LintPictureFile(std::span<const std::uint8_t> bytes, std::string_view text, const Lines& lines,
                     Findings& out) {
  if (bytes.size() > kCatFileLimit)
    out.Add(kNone, LintCode::kTooBig,
            "the file has " + Number(bytes.size()) + " bytes, more than " + Number(kCatFileLimit) +
                ": to-bmp refuses it, saying " + Said(PictureRefusal::kFileTooBig));
  if (text.starts_with(kPictureMark))
    out.Add(0, LintCode::kPictureMark,
            "the 'Color:1' at the very start of the file is never read: the conversions look "
            "for it from the second character on",
            Read::kOtherwise);

  // Every "Color:1" makes a picture; those that start a line are walked.
  struct Start {
    std::size_t c, line;
  };
  std::vector<Start> starts;
  for (std::size_t c = FindPicture(bytes, 1); c != std::string_view::npos;
       c = FindPicture(bytes, c + 1)) {
    const std::size_t line = lines.IndexAt(c);
    if (c != lines[line].begin) {
      out.Add(line, LintCode::kPictureMark,
              "'Color:1' inside the line (column " + Number(c - lines[line].begin + 1) +
                  "): the conversions take every 'Color:1' as the start of a picture",
              Read::kOtherwise);
      continue;
    }
    if (lines.Text(line) != kPictureMark)
      out.Add(line, LintCode::kPictureMark,
              "line " + Quoted(lines.Text(line)) +
                  " starts with 'Color:1', so the conversions take it as a picture's first "
                  "colour block; the layout has 'Color:1' alone");
    starts.push_back({c, line});
  }
  if (starts.empty()) return;

  std::size_t next = 0;  // the first line no picture has taken yet
  for (std::size_t p = 0; p < starts.size(); ++p) {
    const std::size_t bound = p + 1 < starts.size() ? starts[p + 1].line : lines.size();
    CheckHeader(lines, next, starts[p].line, starts[p].line, out);
    std::size_t end = CheckBlocks(lines, starts[p].line, bound, starts[p].c, out);
    // The trailer: up to three lines, unless the next picture's header starts.
    for (std::size_t t = 0;
         t < kTrailerLines && end < bound && !lines.Text(end).starts_with(kHeaderStart); ++t)
      ++end;
    next = std::max(end, starts[p].line + 1);
  }
  if (next < lines.size())
    out.Add(next, LintCode::kTrailingData,
            Plural(lines.size() - next, "line", "lines") +
                " after the last picture's '%end' and its three trailer lines: the conversions "
                "ignore them");
}

}  // namespace pixloom::lint
