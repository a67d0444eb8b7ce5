/*
 * Keeps keys and values in the Windows registry, turning the program's UTF-8 names into wide
 * strings and back. Every operation opens the key it needs by root and path, with the rights that
 * operation asks for, and closes it on return, so no handle or other state lasts between calls.
 * Operations that return a RegistryResult pass the Windows code through Checked; the reading ones
 * turn a failure to open into nullopt or an empty list.
 */
#include "os_integration/win32_registry.h"

#include <windows.h>

#include "core/system/win32_text.h"

namespace pixloom {
namespace {

HKEY RootKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegistryRoot::kCurrentUser:
      return HKEY_CURRENT_USER;
    case RegistryRoot::kLocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegistryRoot::kUsers:
      return HKEY_USERS;
    case RegistryRoot::kCurrentConfig:
      return HKEY_CURRENT_CONFIG;
  }
  // Reached only when `root` holds none of the enumerators.
  return HKEY_LOCAL_MACHINE;
}

// An open key, closed when it goes.
class Key {
 public:
  // Starts null and can't be copied, so a handle has one owner and is closed once. Pass out() to
  // one opening call per Key: a second would overwrite the first handle without closing it.
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_) ::RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Never creates the key. The raw Windows code is returned so that readers can compare it with
// ERROR_SUCCESS and WriteValue can hand it to Checked.
LONG OpenExisting(RegistryRoot root, std::string_view path, REGSAM access, Key& key) {
  return ::RegOpenKeyExW(RootKey(root), WideFromUtf8(path).c_str(), 0, access, key.out());
}

// A registry function's answer as a result: a key or value not found is
// missing, any other failure a refusal.
RegistryResult Checked(LONG result) {
  if (result == ERROR_SUCCESS) return {};
  if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND)
    return Fail(RegistryError::kMissing);
  return Fail(RegistryError::kDenied);
}

class Win32Registry final : public RegistryStore {
 public:
  // Opens the key only to learn whether it can be had, or to create it; the handle closes on
  // return. As full access is asked for, a key the user may only read comes back as kDenied.
  RegistryResult OpenKey(RegistryRoot root, std::string_view path, bool create) override {
    Key key;
    const std::wstring wide = WideFromUtf8(path);
    const LONG result =
        create ? ::RegCreateKeyExW(RootKey(root), wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, key.out(), nullptr)
               : ::RegOpenKeyExW(RootKey(root), wide.c_str(), 0, KEY_ALL_ACCESS, key.out());
    return Checked(result);
  }

  std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view path,
                                         std::string_view name) override {
    Key key;
    if (OpenExisting(root, path, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return std::nullopt;
    const std::wstring wide_name = WideFromUtf8(name);
    // Asks for the size first, then for the data. If another process enlarges the value between
    // the two calls, the second answers ERROR_MORE_DATA and both are made again with the new size.
    for (;;) {
      DWORD kind = 0, size = 0;
      if (::RegQueryValueExW(key.get(), wide_name.c_str(), nullptr, &kind, nullptr, &size) !=
          ERROR_SUCCESS)
        return std::nullopt;
      RegistryValue value;
      value.kind = kind;
      value.data.resize(size);
      const LONG result = ::RegQueryValueExW(key.get(), wide_name.c_str(), nullptr, &kind,
                                             value.data.data(), &size);
      if (result == ERROR_MORE_DATA) continue;  // it grew meanwhile
      if (result != ERROR_SUCCESS) return std::nullopt;
      // Kind and size are taken again from the second call, as the value may have changed since
      // the first; a shorter one is cut to what was really read.
      value.kind = kind;
      value.data.resize(size);
      return value;
    }
  }

  // Opens without creating, so writing below a key that doesn't exist fails with kMissing. The
  // data goes out byte for byte; a text must already carry its ending NUL.
  RegistryResult WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                            const RegistryValue& value) override {
    Key key;
    if (RegistryResult opened = Checked(OpenExisting(root, path, KEY_SET_VALUE, key)); !opened)
      return opened;
    return Checked(::RegSetValueExW(key.get(), WideFromUtf8(name).c_str(), 0, value.kind,
                                    value.data.data(), static_cast<DWORD>(value.data.size())));
  }

  std::vector<std::string> SubKeys(RegistryRoot root, std::string_view path) override {
    std::vector<std::string> names;
    Key key;
    // Listing needs the right to enumerate subkeys; KEY_QUERY_VALUE is there for RegQueryInfoKeyW.
    if (OpenExisting(root, path, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, key) != ERROR_SUCCESS)
      return names;
    DWORD longest = 0;
    if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return names;
    // The longest length leaves out the ending NUL, hence the extra character: a longest name of 7
    // needs a buffer of 8.
    std::wstring name(longest + 1, L'\0');
    for (DWORD index = 0;; ++index) {
      // Set afresh each round, because the call takes the buffer's size in `length` and replaces
      // it with the name's length without the NUL. Kept from the last round, it would understate
      // the buffer.
      DWORD length = static_cast<DWORD>(name.size());
      if (::RegEnumKeyExW(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
        break;
      names.push_back(Utf8FromWide(std::wstring_view(name.data(), length)));
    }
    return names;
  }

  std::vector<std::pair<std::string, RegistryValue>> Values(RegistryRoot root,
                                                            std::string_view path) override {
    std::vector<std::pair<std::string, RegistryValue>> values;
    Key key;
    if (OpenExisting(root, path, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return values;
    DWORD longest_name = 0, longest_data = 0;
    if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &longest_name, &longest_data, nullptr, nullptr) != ERROR_SUCCESS)
      return values;
    std::wstring name(longest_name + 1, L'\0');
    // Data is measured in bytes, names in characters, so only the name buffer gets room for a NUL.
    std::vector<std::uint8_t> data(longest_data);
    for (DWORD index = 0;; ++index) {
      DWORD name_length = static_cast<DWORD>(name.size());
      DWORD size = static_cast<DWORD>(data.size()), kind = 0;
      if (::RegEnumValueW(key.get(), index, name.data(), &name_length, nullptr, &kind, data.data(),
                          &size) != ERROR_SUCCESS)
        break;
      RegistryValue value;
      value.kind = kind;
      // The buffer is shared by all rounds and fits the largest value, so just the `size` bytes of
      // this one are copied.
      value.data.assign(data.begin(), data.begin() + size);
      values.emplace_back(Utf8FromWide(std::wstring_view(name.data(), name_length)),
                          std::move(value));
    }
    return values;
  }

  RegistryResult DeleteKey(RegistryRoot root, std::string_view path) override {
    // RegDeleteKeyW refuses a key that still has subkeys, which Checked reports as kDenied; a
    // caller must delete the subkeys first.
    return Checked(::RegDeleteKeyW(RootKey(root), WideFromUtf8(path).c_str()));
  }

  // Every change is lasting as soon as the registry has it.
  RegistryResult Commit() override { return {}; }
};

}  // namespace

std::unique_ptr<RegistryStore> OpenWin32Registry() { return std::make_unique<Win32Registry>(); }

}  // namespace pixloom
