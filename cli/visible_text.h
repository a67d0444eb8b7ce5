// Text from outside the program (file names, what a file holds) as it is
// printed on the console: a name holding a terminal's escape sequence shows
// the sequence rather than running it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pixloom {

// The length of the valid UTF-8 sequence of two to four bytes at `text[i]`,
// or 0 (also for a plain ASCII byte).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// `text` with each control character written as "\x" and two lower-case hex
// digits a byte: the C0 controls (ESC among them), DEL, and the C1 controls,
// both U+0080 to U+009F in UTF-8 and bytes 0x80 to 0x9F that are no UTF-8.
// "\n" stays a line break when `keep_line_breaks`. Everything else is kept
// byte for byte.
std::string VisibleText(std::string_view text, bool keep_line_breaks = false);

}  // namespace pixloom
