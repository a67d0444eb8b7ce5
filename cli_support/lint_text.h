// What the checks of cli_support/cat_lint.h share: a file's lines as editors count
// them, the findings told about one file, and the words they are told in.
// The picture-file checks are in cli_support/lint_picture.cpp, the backup checks in
// cli_support/lint_backup.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli_support/cat_lint.h"
#include "core/runs/run_result.h"

namespace pixloom::lint {

// A line's index for a finding about the file as a whole.
inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A line as editors count them: up to and without its LF, and without a CR
// right before that LF.
struct TextLine {
  std::size_t begin = 0;
  std::size_t end = 0;  // of its characters
  bool lf = false;      // an LF ends it
  bool crlf = false;    // a CR LF ends it
};

class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    std::size_t start = 0;
    while (start < text.size()) {
      TextLine line;
      line.begin = start;
      const std::size_t lf = text.find('\n', start);
      if (lf == std::string_view::npos) {
        line.end = text.size();
        lines_.push_back(line);
        break;
      }
      line.lf = true;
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
    return i < lines_.size() ? lines_[i].begin : text_.size();
  }

 private:
  std::string_view text_;
  std::vector<TextLine> lines_;
};

// A piece of the file in quotes, at most 40 characters, control characters
// written as \r, \n, \t or \xNN.
std::string Quoted(std::string_view text);

inline std::string Number(std::size_t n) { return std::to_string(n); }

// What to-bmp says when it refuses a file, in double quotes, on one line.
std::string Said(PictureRefusal refusal, std::string_view detail = {});

std::string Plural(std::size_t n, std::string_view one, std::string_view many);

inline bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
inline bool IsLowerHex(char c) { return c >= 'a' && c <= 'f'; }

// How to-bmp reads what a finding is about (LintFinding::misread).
enum class Read { kAsMeant, kOtherwise };

// The findings of one file; past kMostFindings only counted, so that a file
// of a million broken pictures is told about in bounded memory.
class Findings {
 public:
  // `index` is a line's index from 0; kNone for the file as a whole.
  void Add(std::size_t index, LintCode code, std::string message, Read read = Read::kAsMeant) {
    if (list_.size() == kMostFindings) {
      ++dropped_;
      return;
    }
    list_.push_back(
        {index == kNone ? 0 : index + 1, code, std::move(message), read == Read::kOtherwise});
  }
  std::vector<LintFinding> Sorted() && {
    std::stable_sort(list_.begin(), list_.end(),
                     [](const LintFinding& a, const LintFinding& b) { return a.line < b.line; });
    if (dropped_ > 0)
      list_.push_back({list_.back().line, LintCode::kMoreFindings,
                       "and " + std::to_string(dropped_) + " more findings after these"});
    return std::move(list_);
  }

 private:
  std::vector<LintFinding> list_;
  std::size_t dropped_ = 0;
};

// The findings about a picture file's pictures: header, colour blocks, data
// lines, what follows them.
void LintPictureFile(std::span<const std::uint8_t> bytes, std::string_view text, const Lines& lines,
                     Findings& out);

// The findings about a backup: its data lines, its image and picture table.
void LintBackup(std::span<const std::uint8_t> bytes, const Lines& lines, Findings& out);

}  // namespace pixloom::lint
