// The lines of a ".cat" file as read into the picture page: one copy of the
// text and where each line starts and ends, so that a backup of thousands of
// short lines is read without a string per line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pixloom {

class LineBuffer {
 public:
  LineBuffer() = default;
  LineBuffer(std::initializer_list<std::string_view> lines);
  LineBuffer(const std::vector<std::string>& lines);  // NOLINT: lines convert freely

  // A line ends at CR LF, and also at a lone LF or a lone CR, so that files
  // edited on other systems read the same. The break after the last line
  // starts no new line: "a\r\n" is one line, "a\r\n\r\n" two ("a" and an
  // empty one), an empty text none.
  static LineBuffer Split(std::span<const std::uint8_t> text);

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  // Line `index` (from 0); it must exist.
  std::string_view operator[](std::size_t index) const {
    const auto [begin, end] = spans_[index];
    return std::string_view(text_).substr(begin, end - begin);
  }
  // Line `index`, or an empty line beyond the last one.
  std::string_view Line(std::size_t index) const {
    return index < size() ? (*this)[index] : std::string_view();
  }
  std::vector<std::string> ToStrings() const;

  friend bool operator==(const LineBuffer& a, const LineBuffer& b);
  friend bool operator==(const LineBuffer& a, const std::vector<std::string>& b);

 private:
  void Append(std::string_view line);

  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

// For test failure messages.
std::ostream& operator<<(std::ostream& out, const LineBuffer& lines);

}  // namespace pixloom
