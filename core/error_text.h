// An error's text from its table: each "{}" in the table's text is filled
// with the error's words in order; a text without words is used as it is.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pixloom {

inline std::string FillText(std::string_view text, std::span<const std::string> words = {}) {
  std::string filled;
  std::size_t word = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "{}") == 0 && word < words.size()) {
      filled += words[word++];
      ++at;
    } else {
      filled += text[at];
    }
  }
  return filled;
}

}  // namespace pixloom
