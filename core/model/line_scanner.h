// The lines of a ".cat" file, found as its bytes go by, in chunks of any size,
// so that a file of any length is read in a small buffer.
//
// A line is the text between two line breaks, and a line break is CR LF; a
// lone CR or LF is a character of its line. The break after the last line
// starts no new line: "a\r\n" is one line, "a\r\n\r\n" two ("a" and an empty
// one), an empty text none.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace pixloom {

struct ScannedLine {
  // The most of a line's text that is kept: enough to tell the lines the
  // program looks for.
  static constexpr std::size_t kHeadSize = 24;

  std::uint64_t index = 0;   // from 0
  std::uint64_t begin = 0;   // the offset of its first character
  std::uint64_t length = 0;  // its characters, without the CR LF that ends it
  bool last = false;         // no line follows it
  std::array<char, kHeadSize> head_chars{};

  // Its first characters, at most kHeadSize of them.
  std::string_view head() const {
    return {head_chars.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(length, kHeadSize))};
  }
  // True when the whole line is `text`, which has at most kHeadSize characters.
  bool Is(std::string_view text) const { return length == text.size() && head() == text; }
  // The offset just past the CR LF that ends it.
  std::uint64_t next() const { return begin + length + 2; }
};

// Where a text's last line begins is found from its end: just past the last
// CR LF before the one that ends the text, if one does, or 0 when there is
// none. The text can be searched backwards a window at a time.
//
// The part of a text of `size` characters that holds the break before its
// last line: all of it, less a CR LF that ends it.
constexpr std::uint64_t LastBreakSearchEnd(std::uint64_t size, bool ends_with_crlf) {
  return ends_with_crlf ? size - 2 : size;
}

// The offset just past the last CR LF lying wholly in `window`; 0 when it
// holds none (a window that starts at the text's start then shows the last
// line to start at 0).
inline std::size_t LastBreakEnd(std::span<const std::uint8_t> window) {
  for (std::size_t at = window.size(); at-- > 1;)
    if (window[at] == '\n' && window[at - 1] == '\r') return at + 1;
  return 0;
}

// The offset where the last line of a whole text in memory begins.
inline std::uint64_t LastLineBegin(std::span<const std::uint8_t> text) {
  const bool crlf = text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n';
  return LastBreakEnd(text.first(static_cast<std::size_t>(LastBreakSearchEnd(text.size(), crlf))));
}

class LineScanner {
 public:
  // Takes the text's next bytes. Calls on_line(const ScannedLine&) for each
  // line as soon as it is known whether another line follows it; on_line
  // returns false to stop the scan. Returns false once the scan has stopped;
  // later calls then do nothing.
  template <typename OnLine>
  bool Feed(std::span<const std::uint8_t> bytes, OnLine&& on_line) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p != end && !stopped_) {
      // A byte follows the line that ended: it is not the last.
      if (ended_) {
        ended_ = false;
        if (!Report(ended_line_, false, on_line)) break;
      }
      if (cr_) {
        cr_ = false;
        if (*p == '\n') {  // the CR counted in the line was its break
          --current_.length;
          ++p;
          ++offset_;
          ended_line_ = current_;
          ended_ = true;
          current_ = ScannedLine{};
          current_.index = ended_line_.index + 1;
          current_.begin = offset_;
          continue;
        }
      }
      const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
      const std::uint8_t* const stop = cr ? static_cast<const std::uint8_t*>(cr) + 1 : end;
      Append(p, stop);
      cr_ = cr != nullptr;
      offset_ += static_cast<std::uint64_t>(stop - p);
      p = stop;
    }
    return !stopped_;
  }

  // The text has ended: reports the last line.
  template <typename OnLine>
  void Finish(OnLine&& on_line) {
    if (stopped_) return;
    const bool more = current_.length > 0;  // text after the last break
    if (ended_) {
      ended_ = false;
      if (!Report(ended_line_, !more, on_line)) return;
    }
    if (more) Report(current_, true, on_line);
    stopped_ = true;
  }

 private:
  void Append(const std::uint8_t* from, const std::uint8_t* to) {
    const auto count = static_cast<std::size_t>(to - from);
    const std::uint64_t kept = std::min<std::uint64_t>(current_.length, ScannedLine::kHeadSize);
    const std::size_t room = ScannedLine::kHeadSize - static_cast<std::size_t>(kept);
    std::memcpy(current_.head_chars.data() + kept, from, std::min(room, count));
    current_.length += count;
  }

  template <typename OnLine>
  bool Report(ScannedLine& line, bool last, OnLine& on_line) {
    line.last = last;
    if (!on_line(static_cast<const ScannedLine&>(line))) stopped_ = true;
    return !stopped_;
  }

  ScannedLine current_;     // the line being read
  ScannedLine ended_line_;  // a line whose break has been read...
  bool ended_ = false;      // ...waiting to learn whether it is the last
  bool cr_ = false;         // current_ ends in a CR that may start its break
  bool stopped_ = false;
  std::uint64_t offset_ = 0;
};

}  // namespace pixloom
