#include "core/model/picture_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pixloom {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPictureName = "Picture";
constexpr std::string_view kMemoryLine = "Data Name:Picture";
constexpr std::string_view kZeroLine = "00000000000000000000000000000000";
constexpr std::string_view kCreatedWith = "This CatFile is created with Varnholt's 'Pixloom'.";
constexpr std::string_view kTimeAndDate = "Time and date of conversion: ";

constexpr std::array<std::string_view, 19> kHeaderLines = {
    "%Header Record {info at end of document.}",
    "Format:IMG",
    "Communication SW:0",
    "Data Type:PC",
    "Height:64",
    "Width:128",
    kMemoryLine,  // the picture memory digit follows
    "Group Name:",
    "Start Position:DR",
    "Direction:U",
    "Byte Direction:W",
    "Bit Weight:F",
    "Colors:4",
    "Sheets:1",
    "Option1:",
    "Option2:",
    "Option3:",
    "Option4:",
    "%Data Record",
};

// Where the picture memory digit stands: the end of line 7.
constexpr std::size_t MemoryDigitPosition() {
  std::size_t position = 0;
  for (std::size_t i = 0; i < 6; ++i) position += kHeaderLines[i].size() + kLineEnd.size();
  return position + kMemoryLine.size();
}

// Everything up to "%end" CR LF with all data lines zero and memory 1: a
// picture's text is this with its digits written in place.
std::string MakeFixedText() {
  std::string text;
  text.reserve(kPictureTextFixedLength);
  for (std::string_view line : kHeaderLines) {
    text += line;
    if (line == kMemoryLine) text += '1';
    text += kLineEnd;
  }
  for (char block = '1'; block <= '4'; ++block) {
    text += "Sheet:1";
    text += kLineEnd;
    text += "Color:";
    text += block;
    text += kLineEnd;
    for (int line = 0; line < 64; ++line) {
      text += kZeroLine;
      text += kLineEnd;
    }
  }
  text += "%end";
  text += kLineEnd;
  return text;
}

const std::string& FixedText() {
  static const std::string text = MakeFixedText();
  return text;
}

// The two hexadecimal digits of every byte, high digit first.
constexpr std::array<std::array<char, 2>, 256> MakeHexPairs() {
  std::array<std::array<char, 2>, 256> pairs{};
  for (unsigned b = 0; b < 256; ++b) pairs[b] = {kHexDigits[b >> 4], kHexDigits[b & 15]};
  return pairs;
}
constexpr auto kHexPairs = MakeHexPairs();

// The four data lines of one byte column: line 1 for rows 63 down to 48,
// line 2 for 47 to 32, line 3 for 31 to 16, line 4 for 15 to 0. The plane's
// packed bytes run bottom row first, so packed row r = 63 - y counts up.
void WriteByteColumn(char* block_data, const ColourPlane& plane, int byte_column) {
  const auto& bytes = plane.bytes();
  char* line = block_data + kDataLineLength * 4 * static_cast<std::size_t>(15 - byte_column);
  for (int quarter = 0; quarter < 4; ++quarter, line += kDataLineLength) {
    char* out = line;
    for (int r = 16 * quarter; r < 16 * quarter + 16; ++r, out += 2)
      std::memcpy(
          out, kHexPairs[bytes[static_cast<std::size_t>(kRowBytes * r + byte_column)]].data(), 2);
  }
}

void AppendLine(std::string& text, std::string_view a, std::string_view b = {},
                std::string_view c = {}) {
  text += a;
  text += b;
  text += c;
  text += kLineEnd;
}

}  // namespace

std::optional<int> PictureMemoryNamed(std::string_view data_name) {
  if (data_name.size() != kPictureName.size() + 1 || !data_name.starts_with(kPictureName))
    return std::nullopt;
  const int number = data_name.back() - '0';
  if (!IsPictureMemory(number)) return std::nullopt;
  return number;
}

void BuildPictureText(std::string& text, const CalcPicture& picture, int picture_memory,
                      const PictureTrailer& trailer, const ByteColumnHook& on_byte_column) {
  const std::size_t trailer_length = kCreatedWith.size() + 1 + trailer.feedback_address.size() +
                                     kTimeAndDate.size() + trailer.date_time.size() +
                                     trailer.creator.size() + 3 * kLineEnd.size();
  text.clear();
  text.reserve(kPictureTextFixedLength + trailer_length);
  text = FixedText();
  text[MemoryDigitPosition()] =
      static_cast<char>('0' + std::clamp(picture_memory, kFirstPictureMemory, kLastPictureMemory));

  for (int c = 1; c <= 3; ++c) {
    char* block_data = text.data() + DataPosition(c);
    for (int byte_column = 15; byte_column >= 0; --byte_column) {
      if (on_byte_column) on_byte_column();
      WriteByteColumn(block_data, picture.Plane(c), byte_column);
    }
  }

  AppendLine(text, kCreatedWith, " ", trailer.feedback_address);
  AppendLine(text, kTimeAndDate, trailer.date_time);
  AppendLine(text, trailer.creator);
}

}  // namespace pixloom
