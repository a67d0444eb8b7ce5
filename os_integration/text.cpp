/*
 * Tidies registry key paths and converts text one code point at a time. Utf16leToUtf8 joins
 * surrogate pairs and passes each code point to AppendUtf8, which encodes what it is given without
 * checking it; NextUtf8 decodes UTF-8 and does check. The functions share no state.
 */
#include "os_integration/text.h"

#include <cstdint>
#include <span>

#include "core/bytes.h"

namespace pixloom {

std::string NormalisedKeyPath(std::string_view path) {
  std::string out;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('\\', at);
    if (end == std::string_view::npos) end = path.size();
    // A leading, trailing or doubled backslash gives end == at and adds nothing. For "\a", the
    // pass at 0 is skipped, the one at 1 adds "a", and at becomes 3, past the size of 2.
    if (end > at) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(at, end - at));
    }
    at = end + 1;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Needs at < text.size(): the lead byte is read without a check.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int more = 0;
  char32_t c = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    more = 1, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // The scan runs on its own index, so a failure leaves `at` just past the lead byte. E2 82 AC
  // gives c = 2, then 0x82, then 0x20AC.
  std::size_t end = at;
  for (int i = 0; i < more; ++i, ++end) {
    if (end >= text.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(text[end]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  // `least` catches overlong forms: C0 80 decodes to 0, below 0x80.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at = end;
  return c;
}

std::optional<std::string> Utf16leToUtf8(std::string_view bytes, Utf16Errors errors) {
  const bool strict = errors == Utf16Errors::kStrict;
  if (strict && bytes.size() % 2 != 0) return std::nullopt;
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  const auto unit_at = [data](std::size_t i) {
    return static_cast<char16_t>(ReadUintLE(data, 2 * i, 2));
  };
  const auto is_low = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string text;
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = unit_at(i);
    if (unit == 0 && !strict) break;
    // A pair carries ten bits in each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && is_low(unit_at(i + 1))) {
      const char16_t low = unit_at(++i);
      AppendUtf8(text, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {  // a lone surrogate
      if (strict) return std::nullopt;
      AppendUtf8(text, kReplacementCharacter);
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

}  // namespace pixloom
