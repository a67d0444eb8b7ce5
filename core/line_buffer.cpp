/*
 * Gathers lines into one string and a list of begin and end offsets into it. Split copies its
 * input whole, breaks included, and marks the spans between them, while Append joins lines with no
 * break. Equal lines can thus rest on different text, so equality compares line by line instead of
 * comparing text_ and spans_.
 */
#include "core/line_buffer.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace pixloom {

LineBuffer::LineBuffer(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) Append(line);
}

LineBuffer::LineBuffer(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Append(line);
}

void LineBuffer::Append(std::string_view line) {
  const std::size_t begin = text_.size();
  text_ += line;
  // Offsets stay right when text_ grows and moves its characters; views into it would not.
  spans_.emplace_back(begin, text_.size());
}

LineBuffer LineBuffer::Split(std::span<const std::uint8_t> bytes) {
  LineBuffer lines;
  lines.text_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const char* const text = lines.text_.data();
  const std::size_t size = lines.text_.size();
  // The next CR and the next LF, each found with memchr and looked for again
  // only once passed: lines of a backup are short and many.
  auto next = [&](char c, std::size_t from) {
    // Not found gives size, which is above begin throughout the loop, so a missing CR or LF is
    // searched for just once.
    const void* at = from < size ? std::memchr(text + from, c, size - from) : nullptr;
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text) : size;
  };
  std::size_t cr = next('\r', 0), lf = next('\n', 0);
  std::size_t begin = 0;
  while (begin < size) {
    if (cr < begin) cr = next('\r', begin);
    if (lf < begin) lf = next('\n', begin);
    // For "a\r\nb", cr is 1 and lf is 2: the span is (0, 1) and begin moves on to 3.
    const std::size_t end = std::min(cr, lf);
    lines.spans_.emplace_back(begin, end);
    if (end == size) break;
    // CR LF is one break; a lone CR or LF is one too.
    begin = end + ((cr == end && lf == end + 1) ? 2 : 1);
  }
  return lines;
}

std::vector<std::string> LineBuffer::ToStrings() const {
  std::vector<std::string> strings;
  strings.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) strings.emplace_back((*this)[i]);
  return strings;
}

bool operator==(const LineBuffer& a, const LineBuffer& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool operator==(const LineBuffer& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

std::ostream& operator<<(std::ostream& out, const LineBuffer& lines) {
  out << '{';
  for (std::size_t i = 0; i < lines.size(); ++i) out << (i ? ", \"" : "\"") << lines[i] << '"';
  return out << '}';
}

}  // namespace pixloom
