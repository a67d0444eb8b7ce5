#include "desktop/registry.h"

#include <array>
#include <utility>

namespace pixloom {
namespace {

constexpr std::array<std::pair<RegistryRoot, std::string_view>, 5> kRoots{{
    {RegistryRoot::kClassesRoot, "HKEY_CLASSES_ROOT"},
    {RegistryRoot::kCurrentUser, "HKEY_CURRENT_USER"},
    {RegistryRoot::kLocalMachine, "HKEY_LOCAL_MACHINE"},
    {RegistryRoot::kUsers, "HKEY_USERS"},
    {RegistryRoot::kCurrentConfig, "HKEY_CURRENT_CONFIG"},
}};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

constexpr char32_t kReplacement = 0xFFFD;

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

void AppendUtf16(std::vector<std::uint8_t>& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// The next character of UTF-8 text at `at`, moving past it. A byte that does
// not start a well-formed sequence (overlong, a surrogate, past U+10FFFF, cut
// short) counts as one U+FFFD.
char32_t NextUtf8(std::string_view text, std::size_t& at) {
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
    return kReplacement;
  }
  std::size_t end = at;
  for (int i = 0; i < more; ++i, ++end) {
    if (end >= text.size()) return kReplacement;
    const auto next = static_cast<unsigned char>(text[end]);
    if ((next & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  at = end;
  return c;
}

// A key path with its empty components dropped: "a\\b\" is "a\b".
std::string Normalised(std::string_view path) {
  std::string out;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('\\', at);
    if (end == std::string_view::npos) end = path.size();
    if (end > at) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(at, end - at));
    }
    at = end + 1;
  }
  return out;
}

}  // namespace

std::string_view RootName(RegistryRoot root) {
  for (const auto& [each, name] : kRoots)
    if (each == root) return name;
  return {};
}

std::optional<RegistryRoot> RootNamed(std::string_view name) {
  for (const auto& [root, each] : kRoots)
    if (SameIgnoringCase(each, name)) return root;
  return std::nullopt;
}

RegistryValue DwordValue(std::uint32_t number) {
  RegistryValue value;
  value.kind = kRegDword;
  for (int shift = 0; shift < 32; shift += 8)
    value.data.push_back(static_cast<std::uint8_t>((number >> shift) & 0xFF));
  return value;
}

RegistryValue TextValue(std::string_view utf8, std::uint32_t kind) {
  RegistryValue value;
  value.kind = kind;
  value.data.reserve(utf8.size() * 2 + 2);
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = NextUtf8(utf8, at);
    if (c < 0x10000) {
      AppendUtf16(value.data, static_cast<char16_t>(c));
    } else {
      const char32_t rest = c - 0x10000;
      AppendUtf16(value.data, static_cast<char16_t>(0xD800 + (rest >> 10)));
      AppendUtf16(value.data, static_cast<char16_t>(0xDC00 + (rest & 0x3FF)));
    }
  }
  AppendUtf16(value.data, 0);
  return value;
}

std::optional<std::string> TextOf(const RegistryValue& value) {
  if (value.kind != kRegSz && value.kind != kRegExpandSz) return std::nullopt;
  const std::size_t units = value.data.size() / 2;  // an odd last byte is no character
  auto unit_at = [&value](std::size_t i) {
    return static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
  };
  std::string text;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = unit_at(i);
    if (unit == 0) break;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char16_t low = unit_at(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(text, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : char32_t{unit});
  }
  return text;
}

void RegistryAccess::SetRoot(RegistryRoot root) {
  if (root == root_) return;
  root_ = root;
  current_.reset();
}

bool RegistryAccess::OpenKey(std::string_view name, bool create) {
  std::string path;
  if (!name.empty() && name.front() == '\\') {
    path = Normalised(name.substr(1));
  } else if (current_) {
    path = Normalised(*current_ + "\\" + std::string(name));
  } else {
    path = Normalised(name);
  }
  if (store_.OpenKey(root_, path, create) != RegistryStore::Open::kOk) return false;
  current_ = std::move(path);
  return true;
}

void RegistryAccess::CloseKey() { current_.reset(); }

std::optional<bool> RegistryAccess::ReadBool(std::string_view name) {
  if (!current_) return std::nullopt;
  const std::optional<RegistryValue> value = store_.ReadValue(root_, *current_, name);
  if (!value || value->kind != kRegDword || value->data.size() != 4) return std::nullopt;
  for (std::uint8_t byte : value->data)
    if (byte != 0) return true;
  return false;
}

std::optional<std::string> RegistryAccess::ReadString(std::string_view name) {
  if (!current_) return std::nullopt;
  const std::optional<RegistryValue> value = store_.ReadValue(root_, *current_, name);
  if (!value || value->data.empty()) return std::string();
  return TextOf(*value);
}

bool RegistryAccess::WriteBool(std::string_view name, bool value) {
  return current_ && store_.WriteValue(root_, *current_, name, DwordValue(value ? 1 : 0));
}

bool RegistryAccess::WriteString(std::string_view name, std::string_view text) {
  return current_ && store_.WriteValue(root_, *current_, name, TextValue(text));
}

}  // namespace pixloom
