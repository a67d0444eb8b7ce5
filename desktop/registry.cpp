#include "desktop/registry.h"

#include <array>
#include <utility>

#include "core/paths.h"
#include "desktop/text.h"

namespace pixloom {
namespace {

// One table serves both directions, so RootNamed recognises whatever RootName gives out.
constexpr std::array<std::pair<RegistryRoot, std::string_view>, 5> kRoots{{
    {RegistryRoot::kClassesRoot, "HKEY_CLASSES_ROOT"},
    {RegistryRoot::kCurrentUser, "HKEY_CURRENT_USER"},
    {RegistryRoot::kLocalMachine, "HKEY_LOCAL_MACHINE"},
    {RegistryRoot::kUsers, "HKEY_USERS"},
    {RegistryRoot::kCurrentConfig, "HKEY_CURRENT_CONFIG"},
}};

// Low byte first: U+20AC is stored as AC 20.
void AppendUtf16(std::vector<std::uint8_t>& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

}  // namespace

std::string_view RootName(RegistryRoot root) {
  for (const auto& [each, name] : kRoots)
    if (each == root) return name;
  return {};
}

std::optional<RegistryRoot> RootNamed(std::string_view name) {
  for (const auto& [root, each] : kRoots)
    if (EqualsIgnoringAsciiCase(each, name)) return root;
  return std::nullopt;
}

RegistryValue DwordValue(std::uint32_t number) {
  RegistryValue value;
  value.kind = kRegDword;
  // Lowest byte first: 0x00000102 becomes 02 01 00 00.
  for (int shift = 0; shift < 32; shift += 8)
    value.data.push_back(static_cast<std::uint8_t>((number >> shift) & 0xFF));
  return value;
}

RegistryValue TextValue(std::string_view utf8, std::uint32_t kind) {
  RegistryValue value;
  value.kind = kind;
  value.data.reserve(utf8.size() * 2 + 2);
  for (std::size_t at = 0; at < utf8.size();) {
    // A byte that starts no well-formed sequence is one U+FFFD.
    const char32_t c = NextUtf8(utf8, at).value_or(kReplacementCharacter);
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
  return Utf16leToUtf8(
      std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()),
      Utf16Errors::kReplace);
}

void RegistryAccess::SetRoot(RegistryRoot root) {
  if (root == root_) return;
  root_ = root;
  // The path is relative to the root, so under another root it would name a different key.
  current_.reset();
}

bool RegistryAccess::OpenKey(std::string_view name, bool create) {
  std::string path;
  if (!name.empty() && name.front() == '\\') {
    path = NormalisedKeyPath(name.substr(1));
  } else if (current_) {
    path = NormalisedKeyPath(*current_ + "\\" + std::string(name));
  } else {
    path = NormalisedKeyPath(name);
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
  // Testing each byte makes the order irrelevant: 00 01 00 00, which is 256, is true.
  for (std::uint8_t byte : value->data)
    if (byte != 0) return true;
  return false;
}

std::optional<std::string> RegistryAccess::ReadString(std::string_view name) {
  if (!current_) return std::nullopt;
  const std::optional<RegistryValue> value = store_.ReadValue(root_, *current_, name);
  // Tested before the kind, so a value without data reads as empty text whatever its kind.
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
