// Text helpers the registry and its store file share: key paths, and the
// UTF-8 and UTF-16LE the program and the registry speak.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pixloom {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// A key path with its empty components dropped: "a\\b\" is "a\b".
std::string NormalisedKeyPath(std::string_view path);

void AppendUtf8(std::string& out, char32_t c);

// The next character of UTF-8 text at `at`, moving past it; nullopt, with
// `at` moved past the first byte only, when no well-formed sequence starts
// there (overlong, a surrogate, past U+10FFFF, cut short).
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at);

// UTF-16LE to UTF-8.
enum class Utf16Errors {
  kStrict,   // an odd byte or a lone surrogate: nullopt
  kReplace,  // an odd last byte is ignored, a lone surrogate is U+FFFD, a NUL ends the text
};
std::optional<std::string> Utf16leToUtf8(std::string_view bytes, Utf16Errors errors);

}  // namespace pixloom
