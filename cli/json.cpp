/*
 * Writes indented JSON piece by piece into one string. Values and keys pass through BeforeValue,
 * which places commas and line breaks from has_items_, a stack with one entry per open object or
 * array telling whether it holds anything yet. Key sets after_key_, so the value that follows
 * stays on the key's line.
 */
#include "cli/json.h"

#include "cli/visible_text.h"

namespace pixloom {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// A control character as "\u00XX".
void AppendControl(std::string& out, unsigned char c) {
  out += "\\u00";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// U+FFFD, the replacement character, in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else if (const std::size_t length = Utf8SequenceLength(text, i)) {
      i += length;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      if (const std::size_t length = Utf8SequenceLength(text, i)) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        // One replacement for each byte that starts no valid sequence; reading resumes at the very
        // next byte, so valid text after it is kept.
        out += kReplacement;
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          AppendControl(out, c);
        else
          out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
  return out;
}

void JsonWriter::NewLine() {
  out_ += '\n';
  // Two spaces for each open level: inside an array within an object, four.
  out_.append(2 * has_items_.size(), ' ');
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_items_.empty()) {
    if (has_items_.back()) out_ += ',';
    has_items_.back() = true;
    NewLine();
  }
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_ += bracket;
  has_items_.push_back(false);
}

// Needs an open object or array. The level is popped before NewLine, so the bracket lines up with
// the line that opened it; an empty one closes at once, as "[]". Closing the outermost ends the
// document with a line break.
void JsonWriter::Close(char bracket) {
  const bool items = has_items_.back();
  has_items_.pop_back();
  if (items) NewLine();
  out_ += bracket;
  if (has_items_.empty()) out_ += '\n';
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  out_ += JsonString(key);
  out_ += ": ";
  after_key_ = true;
}

// A name that is not UTF-8 loses bytes to the replacement character, so a second field keeps them
// all in hex: for key "file" and bytes 61 FF, "file_bytes" is "61ff".
void JsonWriter::NameField(std::string_view key, std::string_view name) {
  Field(key, name);
  if (IsUtf8(name)) return;
  std::string hex;
  hex.reserve(2 * name.size());
  for (const char c : name) {
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 15];
  }
  Field(std::string(key) + "_bytes", hex);
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  out_ += JsonString(text);
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

}  // namespace pixloom
