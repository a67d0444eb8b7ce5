/*
 * Builds the pieces of text that the checks' messages share: quoted file content, the wording of a
 * refusal, and counts with their noun.
 */
#include "cli_support/lint_text.h"

#include "core/model/picture.h"
#include "core/runs/host_prompts.h"
#include "core/runs/picture_run.h"

namespace pixloom::lint {

std::string Quoted(std::string_view text) {
  constexpr std::size_t kMost = 40;
  std::string out = "'";
  std::size_t n = 0;
  for (const char ch : text) {
    // Counts characters of the input, not of the escaped output: 40 are shown whole, a 41st
    // becomes "...".
    if (n++ == kMost) {
      out += "...";
      break;
    }
    // Where char is signed, bytes from 0x80 up would be negative and pass the control character
    // test below.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    } else {
      out += ch;
    }
  }
  out += "'";
  return out;
}

std::string Said(PictureRefusal refusal, std::string_view detail) {
  std::string text = PictureRefusalMessage(refusal, detail);
  if (PictureRefusalKind(refusal) == MessageKind::kError) text = ErrorBoxText(text);
  // Keeps the quoted message on one line.
  std::replace(text.begin(), text.end(), '\r', ' ');
  return "\"" + text + "\"";
}

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
  return Number(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace pixloom::lint
