#include "os_integration/registry.h"

#include <array>
#include <iterator>
#include <utility>

#include "core/bytes.h"
#include "core/model/paths.h"
#include "os_integration/text.h"

namespace pixloom {
namespace {

constexpr std::array<std::pair<RegistryRoot, std::string_view>, 5> kRoots{{
    {RegistryRoot::kClassesRoot, "HKEY_CLASSES_ROOT"},
    {RegistryRoot::kCurrentUser, "HKEY_CURRENT_USER"},
    {RegistryRoot::kLocalMachine, "HKEY_LOCAL_MACHINE"},
    {RegistryRoot::kUsers, "HKEY_USERS"},
    {RegistryRoot::kCurrentConfig, "HKEY_CURRENT_CONFIG"},
}};

// One text an error, in the order of RegistryError.
constexpr std::string_view kErrorTexts[] = {
    kCantAccessRegistry, kCantAccessRegistry, kCantAccessRegistry,
    kCantAccessRegistry, kCantAccessRegistry,
};
static_assert(std::size(kErrorTexts) == static_cast<std::size_t>(RegistryError::kCount),
              "one text for each error");

// One UTF-16LE code unit at the end of `out`.
void AppendUtf16(std::vector<std::uint8_t>& out, char16_t unit) {
  out.resize(out.size() + 2);
  PutLE16(out.data() + out.size() - 2, unit);
}

// The path a key name stands for: from the root when it begins with "\",
// else from the current key, or from the root when none is open.
std::string KeyPathOf(std::string_view name, const std::optional<std::string>& current) {
  if (!name.empty() && name.front() == '\\') return NormalisedKeyPath(name.substr(1));
  if (current) return NormalisedKeyPath(*current + "\\" + std::string(name));
  return NormalisedKeyPath(name);
}

std::string Child(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "\\" + name;
}

// Deletes the key after everything below it, the last subkey first.
void DeleteTree(RegistryStore& store, RegistryRoot root, const std::string& path) {
  const std::vector<std::string> subkeys = store.SubKeys(root, path);
  for (auto name = subkeys.rbegin(); name != subkeys.rend(); ++name)
    DeleteTree(store, root, Child(path, *name));
  // A key that will not go stays, and so does its parent; nothing is said.
  static_cast<void>(store.DeleteKey(root, path));
}

// Makes `to` and copies the values and subkeys of `from` into it. A source
// key that is `top`, the copy being made, is passed over, so that a copy
// into the source's own tree ends.
RegistryResult CopyTree(RegistryStore& store, RegistryRoot root, const std::string& from,
                        const std::string& to, const std::string& top) {
  if (RegistryResult made = store.OpenKey(root, to, true); !made) return made;
  const std::vector<std::pair<std::string, RegistryValue>> values = store.Values(root, from);
  // The default value first, then the others as the store keeps them.
  for (const bool default_pass : {true, false}) {
    for (const auto& [name, value] : values) {
      if (name.empty() != default_pass || value.data.empty()) continue;
      if (RegistryResult written = store.WriteValue(root, to, name, value); !written)
        return written;
    }
  }
  for (const std::string& name : store.SubKeys(root, from)) {
    const std::string source = Child(from, name);
    if (EqualsIgnoringAsciiCase(source, top)) continue;
    if (RegistryResult copied = CopyTree(store, root, source, Child(to, name), top); !copied)
      return copied;
  }
  return {};
}

}  // namespace

std::string_view RegistryErrorMessage(RegistryError error) {
  return kErrorTexts[static_cast<std::size_t>(error)];
}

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
  for (int shift = 0; shift < 32; shift += 8)
    value.data.push_back(static_cast<std::uint8_t>((number >> shift) & 0xFF));
  return value;
}

RegistryValue TextValue(std::string_view utf8, std::uint32_t kind) {
  RegistryValue value;
  value.kind = kind;
  value.data.reserve(utf8.size() * 2 + 2);
  for (std::size_t at = 0; at < utf8.size();) {
    if (const auto byte = static_cast<unsigned char>(utf8[at]); byte < 0x80) {
      AppendUtf16(value.data, byte);
      ++at;
      continue;
    }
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
  current_.reset();
}

RegistryResult RegistryAccess::OpenKey(std::string_view name, bool create) {
  std::string path = KeyPathOf(name, current_);
  if (RegistryResult opened = store_.OpenKey(root_, path, create); !opened) return opened;
  current_ = std::move(path);
  return {};
}

void RegistryAccess::CloseKey() { current_.reset(); }

Result<bool, RegistryError> RegistryAccess::ReadBool(std::string_view name) {
  if (!current_) return Fail(RegistryError::kNoKey);
  const std::optional<RegistryValue> value = store_.ReadValue(root_, *current_, name);
  if (!value) return Fail(RegistryError::kMissing);
  if (value->kind != kRegDword || value->data.size() != 4) return Fail(RegistryError::kWrongKind);
  for (std::uint8_t byte : value->data)
    if (byte != 0) return true;
  return false;
}

Result<std::string, RegistryError> RegistryAccess::ReadString(std::string_view name) {
  if (!current_) return Fail(RegistryError::kNoKey);
  const std::optional<RegistryValue> value = store_.ReadValue(root_, *current_, name);
  if (!value || value->data.empty()) return std::string();
  std::optional<std::string> text = TextOf(*value);
  if (!text) return Fail(RegistryError::kWrongKind);
  return std::move(*text);
}

RegistryResult RegistryAccess::WriteBool(std::string_view name, bool value) {
  if (!current_) return Fail(RegistryError::kNoKey);
  return store_.WriteValue(root_, *current_, name, DwordValue(value ? 1 : 0));
}

RegistryResult RegistryAccess::WriteString(std::string_view name, std::string_view text) {
  if (!current_) return Fail(RegistryError::kNoKey);
  return store_.WriteValue(root_, *current_, name, TextValue(text));
}

bool RegistryAccess::KeyExists(std::string_view name) {
  return store_.OpenKey(root_, KeyPathOf(name, current_), false).ok();
}

void RegistryAccess::DeleteKey(std::string_view name) {
  const std::string path = KeyPathOf(name, current_);
  // The root itself is never emptied this way.
  if (path.empty()) return;
  DeleteTree(store_, root_, path);
}

RegistryResult RegistryAccess::CopyKey(std::string_view from, std::string_view to) {
  const auto from_root = [](std::string_view name) {
    if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
    return NormalisedKeyPath(name);
  };
  const std::string source = from_root(from);
  const std::string target = from_root(to);
  RegistryResult copied;
  if (store_.OpenKey(root_, source, false) && !store_.OpenKey(root_, target, false))
    copied = CopyTree(store_, root_, source, target, target);
  CloseKey();
  return copied;
}

}  // namespace pixloom
