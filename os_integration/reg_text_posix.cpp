#include "os_integration/reg_text.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "core/model/paths.h"
#include "os_integration/text.h"

namespace pixloom::reg {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kLineWidth = 80;  // where hex lists wrap, as regedit wraps them

// UTF-16LE without its byte order mark, to UTF-8; nullopt when it is not
// well-formed (an odd byte, a lone surrogate).
std::optional<std::string> FromUtf16(std::string_view bytes) {
  return Utf16leToUtf8(bytes, Utf16Errors::kStrict);
}

// ---------------------------------------------------------------------------
// Reading the text

void TrimLine(std::string_view& line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
}

// One to `most` hex digits and nothing else.
std::optional<std::uint32_t> HexNumber(std::string_view digits, std::size_t most) {
  if (digits.empty() || digits.size() > most) return std::nullopt;
  std::uint32_t number = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    number = number << 4 | static_cast<std::uint32_t>(digit);
  }
  return number;
}

bool StartsIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, start.size()), start);
}

// A quoted name or text at the start of `line`, taking it off. Only \\ and \"
// are escapes; any other backslash stands for itself, so that a path typed
// by hand as "C:\Temp" reads as written.
std::optional<std::string> TakeQuoted(std::string_view& line) {
  if (line.empty() || line.front() != '"') return std::nullopt;
  std::string text;
  for (std::size_t at = 1; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      line.remove_prefix(at + 1);
      return text;
    }
    if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '\\' || line[at + 1] == '"')) {
      text += line[++at];
    } else {
      text += c;
    }
  }
  return std::nullopt;
}

// Takes a quoted name or text off the start of `line` as TakeQuoted does,
// only checking it.
bool SkipQuoted(std::string_view& line) {
  if (line.empty() || line.front() != '"') return false;
  for (std::size_t at = 1; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      line.remove_prefix(at + 1);
      return true;
    }
    if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '\\' || line[at + 1] == '"')) ++at;
  }
  return false;
}

// The bytes of a hex list into `bytes`, or, without it, only checked.
bool HexBytes(std::string_view list, std::vector<std::uint8_t>* bytes) {
  TrimLine(list);
  if (list.empty()) return true;
  while (true) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    TrimLine(item);
    const std::optional<std::uint32_t> byte = HexNumber(item, 2);
    if (!byte) return false;
    if (bytes) bytes->push_back(static_cast<std::uint8_t>(*byte));
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

class Parser {
 public:
  // Reads `text` from `from` on.
  explicit Parser(std::string_view text, std::size_t from = 0) : text_(text), at_(from) {}

  // The whole file, its values checked and left where they are: each key
  // notes where its sections' values begin, to be read when it is first
  // asked for (Tree::Read).
  // Into `tree`, whose text() it reads; false when the text is no store file.
  bool Parse(Tree& tree) {
    build_ = false;
    tree.Reserve(static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '[')));
    std::string_view header;
    do {
      if (!NextLine(header)) return true;  // an empty file: an empty registry
    } while (Blank(header));
    TrimLine(header);
    if (header != kHeader) return false;

    Key* section = nullptr;
    for (std::string_view line; NextLine(line);) {
      TrimLine(line);
      if (line.empty()) {
        section = nullptr;
      } else if (line.front() == ';') {
        continue;
      } else if (line.front() == '[') {
        if (line.back() != ']') return false;
        std::string_view inner = line.substr(1, line.size() - 2);
        const bool remove = !inner.empty() && inner.front() == '-';
        if (remove) inner.remove_prefix(1);
        const std::size_t slash = inner.find('\\');
        const std::optional<RegistryRoot> root = RootNamed(inner.substr(0, slash));
        if (!root) return false;
        const std::string_view written =
            slash == std::string_view::npos ? std::string_view() : inner.substr(slash + 1);
        // Mostly it is normal as written, and is taken from the text as it is.
        std::string normal;
        std::string_view path = written;
        if (written.starts_with('\\') || written.ends_with('\\') ||
            written.find("\\\\") != std::string_view::npos) {
          normal = NormalisedKeyPath(written);
          path = normal;
        }
        if (remove) {
          tree.Remove(*root, path);
          section = nullptr;
        } else {
          section = &tree.ParsedSection(*root, path, at_);
        }
      } else if (line.front() == '"' || line.front() == '@') {
        if (!section || !ValueLine(line, nullptr)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // The values of one section of a file Parse took, into `key`.
  void Values(Key& key) {
    for (std::string_view line; NextLine(line);) {
      TrimLine(line);
      if (line.empty() || line.front() == '[') return;
      if (line.front() != ';') ValueLine(line, &key);
    }
  }

 private:
  bool NextLine(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at_ = end + 1;
    return true;
  }

  static bool Blank(std::string_view line) {
    TrimLine(line);
    return line.empty();
  }

  // A value line; into `key` when there is one, else only checked.
  bool ValueLine(std::string_view line, Key* key) {
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (!build_) {
      if (!SkipQuoted(line)) return false;
    } else {
      std::optional<std::string> quoted = TakeQuoted(line);
      if (!quoted) return false;
      name = std::move(*quoted);
    }
    TrimLine(line);
    if (line.empty() || line.front() != '=') return false;
    line.remove_prefix(1);
    TrimLine(line);

    if (line == "-") {
      if (key) Tree::Unset(*key, name);
      return true;
    }
    std::optional<RegistryValue> value = Data(line);
    if (!value) return false;
    if (key) Tree::Set(*key, name, *value);
    return true;
  }

  // The value; only checked, an empty one, while the file is parsed.
  std::optional<RegistryValue> Data(std::string_view line) {
    if (!line.empty() && line.front() == '"') {
      if (!build_) {
        if (!SkipQuoted(line) || !line.empty()) return std::nullopt;
        return RegistryValue{};
      }
      std::optional<std::string> text = TakeQuoted(line);
      if (!text || !line.empty()) return std::nullopt;
      return TextValue(*text, kRegSz);
    }
    if (StartsIgnoringCase(line, "dword:")) {
      const std::optional<std::uint32_t> number = HexNumber(line.substr(6), 8);
      if (!number) return std::nullopt;
      return build_ ? DwordValue(*number) : RegistryValue{};
    }
    if (!StartsIgnoringCase(line, "hex")) return std::nullopt;
    line.remove_prefix(3);
    RegistryValue value;
    value.kind = kRegBinary;
    if (!line.empty() && line.front() == '(') {
      const std::size_t close = line.find(')');
      if (close == std::string_view::npos) return std::nullopt;
      const std::optional<std::uint32_t> kind = HexNumber(line.substr(1, close - 1), 8);
      if (!kind) return std::nullopt;
      value.kind = *kind;
      line.remove_prefix(close + 1);
    }
    if (line.empty() || line.front() != ':') return std::nullopt;
    line.remove_prefix(1);

    // A list that ends in "\" goes on on the next line.
    std::string list(line);
    while (!list.empty() && list.back() == '\\') {
      list.pop_back();
      std::string_view more;
      if (!NextLine(more)) return std::nullopt;
      TrimLine(more);
      list += more;
    }
    if (!HexBytes(list, build_ ? &value.data : nullptr)) return std::nullopt;
    return value;
  }

  std::string_view text_;
  std::size_t at_;
  bool build_ = true;  // values made, not only checked
};

// A section's values, read when its key is first asked for.
void ReadSectionValues(std::string_view text, std::size_t from, Key& into) {
  Parser(text, from).Values(into);
}

// The file's bytes as UTF-8 text: a UTF-8 byte order mark is dropped, UTF-16LE
// with its mark is converted. Nullopt when it is neither clean UTF-8 nor
// clean UTF-16LE.
std::optional<std::string> DecodeFile(std::string_view bytes) {
  std::optional<std::string> text;
  if (bytes.starts_with("\xFF\xFE")) {
    text = FromUtf16(bytes.substr(2));
  } else {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    text = std::string(bytes);
  }
  if (!text || !CleanUtf8(*text)) return std::nullopt;
  return text;
}

// ---------------------------------------------------------------------------
// Writing the text

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A REG_SZ is written as "text" when that reads back as the same bytes: one
// line of text ending with its NUL and holding no other.
std::optional<std::string> PlainText(const RegistryValue& value) {
  if (value.kind != kRegSz) return std::nullopt;
  std::optional<std::string> text = TextOf(value);
  if (!text || text->find_first_of("\r\n") != std::string::npos) return std::nullopt;
  if (TextValue(*text, kRegSz) != value) return std::nullopt;
  return text;
}

void AppendValueLine(std::string& out, const StoredValue& stored) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line = stored.name.empty() ? "@" : Quoted(stored.name);
  line += '=';
  const RegistryValue& value = stored.value;
  if (std::optional<std::string> text = PlainText(value)) {
    out += line + Quoted(*text) + std::string(kLineEnd);
    return;
  }
  if (value.kind == kRegDword && value.data.size() == 4) {
    char digits[9];
    const auto number = static_cast<std::uint32_t>(ReadInt32LE(value.data, 0));
    std::snprintf(digits, sizeof digits, "%08x", number);
    out += line + "dword:" + digits + std::string(kLineEnd);
    return;
  }
  if (value.kind == kRegBinary) {
    line += "hex:";
  } else {
    char kind[9];
    std::snprintf(kind, sizeof kind, "%x", value.kind);
    line += std::string("hex(") + kind + "):";
  }
  // Wrapped as regedit wraps: no line past the width, the "\" included, and
  // each following line indented by two blanks.
  bool byte_on_line = false;
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    std::string item{kDigits[value.data[i] >> 4], kDigits[value.data[i] & 0xF]};
    if (i + 1 < value.data.size()) item += ',';
    if (byte_on_line && line.size() + item.size() + 1 > kLineWidth) {
      out += line + "\\" + std::string(kLineEnd);
      line = "  ";
    }
    line += item;
    byte_on_line = true;
  }
  out += line + std::string(kLineEnd);
}

}  // namespace

bool CleanUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // Most of a store file is ASCII.
    if (const auto byte = static_cast<unsigned char>(text[at]); byte != 0 && byte < 0x80) {
      ++at;
      continue;
    }
    const std::optional<char32_t> c = NextUtf8(text, at);
    if (!c || *c == 0) return false;
  }
  return true;
}

bool Storable(std::string_view name) {
  return CleanUtf8(name) && name.find_first_of("\r\n") == std::string_view::npos;
}

std::optional<Tree> ParseText(FileText bytes) {
  // UTF-8 is parsed where it lies; only UTF-16LE needs a text of its own.
  if (!std::string_view(bytes).starts_with("\xFF\xFE")) {
    if (std::string_view(bytes).starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    if (!CleanUtf8(bytes)) return std::nullopt;
  } else if (std::optional<std::string> text = DecodeFile(bytes)) {
    bytes.assign(text->begin(), text->end());
  } else {
    return std::nullopt;
  }
  Tree tree;
  tree.Adopt(std::move(bytes), ReadSectionValues);
  if (!Parser(tree.text()).Parse(tree)) return std::nullopt;
  return tree;
}

std::string WriteText(const Tree& tree) {
  std::string out = std::string(kHeader) + std::string(kLineEnd) + std::string(kLineEnd);
  Key unread{};
  for (std::size_t at = 0; at < tree.keys().size(); ++at) {
    const Key& key = tree.keys()[at];
    if (key.removed) continue;
    out += '[';
    out += RootName(key.root);
    if (const std::string_view path = tree.PathOf(key); !path.empty()) {
      out += '\\';
      out += path;
    }
    out += "]" + std::string(kLineEnd);
    const Key* read = &key;
    if (key.unread != kNoPlace) {
      // Read for the writing only.
      unread.values.clear();
      unread.by_name.reset();
      tree.ReadValues(at, unread);
      read = &unread;
    }
    for (const StoredValue& value : read->values) AppendValueLine(out, value);
    out += kLineEnd;
  }
  return out;
}

}  // namespace pixloom::reg
