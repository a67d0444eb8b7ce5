// Any bytes as the command line's picture memory number: the parser must give
// what a plain reading of the rules gives, digit strings of any length
// included, and a number it gives must read back from its own digits.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/reference_lines.h"
#include "os_integration/command_line.h"

namespace {

using pixloom::ParseWholeNumber;
using pixloom::fuzzing::Check;

bool AllOf(std::string_view text, std::string_view set) {
  return !text.empty() && text.find_first_not_of(set) == std::string_view::npos;
}

// Digits without their leading zeros ("0" for zero).
std::string_view Significant(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// The rules read slowly: leading spaces; then "0x", "0X", "$", "x" or "X" and
// hexadecimal digits worth at most 32 bits, taken as signed; or an optional
// sign and decimal digits within the signed 32-bit range. Limits are checked
// on the digit strings themselves, so no digit string is too long for it.
std::optional<std::int32_t> Reference(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::string_view hex;
  bool is_hex = true;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    hex = text.substr(2);
  } else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
    hex = text.substr(1);
  } else {
    is_hex = false;
  }
  if (is_hex) {
    if (!AllOf(hex, "0123456789abcdefABCDEF")) return std::nullopt;
    const std::string_view digits = Significant(hex);
    if (digits.size() > 8) return std::nullopt;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, 16)));
  }
  bool negative = false;
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!AllOf(text, "0123456789")) return std::nullopt;
  const std::string_view digits = Significant(text);
  const std::string_view limit = negative ? "2147483648" : "2147483647";
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
    return std::nullopt;
  const long long value = std::stoll(std::string(digits));
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> number = ParseWholeNumber(text);
  Check(number == Reference(text));
  if (number) Check(ParseWholeNumber(std::to_string(*number)) == number);
  return 0;
}
