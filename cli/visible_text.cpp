/*
 * Builds a printable copy of a text, passing ordinary characters through and spelling control
 * characters as escapes. VisibleText walks the bytes and asks Utf8SequenceLength, at each byte of
 * 0x80 or more, how many belong together, so that a continuation byte inside a valid character is
 * not taken for a control.
 */
#include "cli/visible_text.h"

namespace pixloom {
namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t length;
  unsigned min;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  // Keeps the payload bits of the first byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
  // 4.
  unsigned code = c & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3Fu);
  }
  // The minimum refuses overlong forms: E0 80 80 gives 0, below 0x800.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string VisibleText(std::string_view text, bool keep_line_breaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        // A byte that is no UTF-8: in an 8-bit character set 0x80 to 0x9F
        // are the C1 controls.
        if (c <= 0x9F)
          AppendEscaped(out, c);
        else
          out += static_cast<char>(c);
        // Only this byte is passed over, so an ESC right after a broken sequence is still seen and
        // escaped.
        ++i;
      } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        AppendEscaped(out, c);  // U+0080 to U+009F
        AppendEscaped(out, static_cast<unsigned char>(text[i + 1]));
        i += 2;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    if ((c < 0x20 || c == 0x7F) && !(c == '\n' && keep_line_breaks))
      AppendEscaped(out, c);
    else
      out += static_cast<char>(c);
    ++i;
  }
  return out;
}

}  // namespace pixloom
