#include "os_integration/command_line.h"

#include <cstdint>
#include <iterator>

#include "core/bytes.h"
#include "core/model/output_names.h"

namespace pixloom {
namespace {

// The one word that turns the second argument from a picture memory number
// into the picture-file-to-bitmap conversion; compared case by case.
constexpr std::string_view kToBitmapWord = "2bmp";

// One text an error, in the order of CommandLineError.
constexpr std::string_view kErrorTexts[] = {
    "Invalid parameter: File does not exist.",
    "Invalid 2nd parameter: Not a integer.",
};
static_assert(std::size(kErrorTexts) == static_cast<std::size_t>(CommandLineError::kCount),
              "one text for each error");

// One or more hexadecimal digits and nothing else, at most 32 bits of value
// (leading zeros do not count); the bits are taken as a signed number.
std::optional<std::int32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// An optional sign, then one or more decimal digits and nothing else, within
// the signed 32-bit range.
std::optional<std::int32_t> ParseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  // Leading blanks are space characters only; a tab or a line break is not a
  // blank here and makes the text no number.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.starts_with("0x") || text.starts_with("0X")) return ParseHex(text.substr(2));
  if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
    return ParseHex(text.substr(1));
  return ParseDecimal(text);
}

std::string_view CommandLineErrorMessage(CommandLineError error) {
  return kErrorTexts[static_cast<std::size_t>(error)];
}

Result<bool, CommandLineError> ProcessCommandLine(std::span<const std::string> args,
                                                  std::string_view current_dir,
                                                  CommandLineHost& host) {
  if (args.empty()) return true;

  const std::string path = LongFullPath(args[0], current_dir);
  if (!host.FileExists(path)) {
    return Fail(CommandLineError::kFileDoesNotExist);
  }

  if (args.size() == 1) {
    host.LoadBitmap(path);
    return true;
  }
  // Nothing is loaded: an input path without its bitmap loaded would let the
  // convert button run on a file that was never accepted.
  if (args.size() > 2) return true;

  if (args[1] == kToBitmapWord) {
    host.SetDisplayProgress(false);
    host.ConvertPictureFile(path, BitmapPathFor(path));
    host.ShowWindow();
    host.RequestEnd();
    return false;
  }

  const std::optional<std::int32_t> memory = ParseWholeNumber(args[1]);
  if (!memory) {
    return Fail(CommandLineError::kNotAnInteger);
  }
  if (!host.LoadBitmap(path).done()) {
    host.RequestEnd();
    return false;
  }
  host.SetPictureMemory(*memory);
  host.ConvertBitmap();
  host.RequestEnd();
  return false;
}

}  // namespace pixloom
