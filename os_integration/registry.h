// The registry the options and the file-manager verbs live in: the store of
// keys and typed values behind it, and the access object with its rules for
// opening keys. Off Windows the store is a file of our own (file_store.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace pixloom {

enum class RegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig };

// "HKEY_LOCAL_MACHINE" and the like, as a store file and regedit name it.
std::string_view RootName(RegistryRoot root);
std::optional<RegistryRoot> RootNamed(std::string_view name);

// Value kinds, numbered as the registry numbers them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// A value as the registry holds it. Texts (REG_SZ, REG_EXPAND_SZ) are UTF-16LE
// with their ending NUL, as on Windows; a REG_DWORD is four bytes, little-endian.
struct RegistryValue {
  std::uint32_t kind = kRegNone;
  std::vector<std::uint8_t> data;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// Building and reading values. A text is the program's UTF-8.
RegistryValue DwordValue(std::uint32_t number);
RegistryValue TextValue(std::string_view utf8, std::uint32_t kind = kRegSz);
// The text of a REG_SZ or REG_EXPAND_SZ value, up to its first NUL, taken
// literally; nullopt for any other kind.
std::optional<std::string> TextOf(const RegistryValue& value);

// The text of the information box the window shows when the options or the
// verbs could not be stored.
inline constexpr std::string_view kCantAccessRegistry = "Can't acces registry.";

// Why the registry, or the file managers' files beside it, did not do what
// was asked.
enum class RegistryError {
  kMissing,     // no such key, or no such value
  kDenied,      // refused: no right to the key or the store, a name it cannot hold, a key
                // with subkeys to delete, a commit that failed
  kNoKey,       // no key is open
  kWrongKind,   // the value is of another kind
  kFileFailed,  // a file manager's file of the verbs could not be written or removed
  kCount,       // the number of errors, not one of them
};

// The text a failure is shown with, from the table in registry.cpp, one a
// value: the window words every one of them kCantAccessRegistry.
std::string_view RegistryErrorMessage(RegistryError error);

using RegistryResult = Result<void, RegistryError>;

// Where keys and values are kept. Key paths are their components joined by
// "\", with no leading or trailing one; components and value names compare
// ignoring the case of A to Z. The empty value name is the key's default.
class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  // Opens a key for full access (reading and writing), creating it and its
  // missing parents when `create` is set: kMissing without it, kDenied when
  // it may not be opened or made.
  virtual RegistryResult OpenKey(RegistryRoot root, std::string_view path, bool create) = 0;
  // A value of an existing key; nullopt when it is missing.
  virtual std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view path,
                                                 std::string_view name) = 0;
  // Fails when it cannot be stored: no such key (kMissing), or no right to
  // write (kDenied).
  virtual RegistryResult WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                                    const RegistryValue& value) = 0;
  // The names of a key's subkeys, and its values with their names, in the
  // order the store keeps them; empty for a missing key.
  virtual std::vector<std::string> SubKeys(RegistryRoot root, std::string_view path) = 0;
  virtual std::vector<std::pair<std::string, RegistryValue>> Values(RegistryRoot root,
                                                                    std::string_view path) = 0;
  // Deletes a key that has no subkeys; fails when it cannot be.
  virtual RegistryResult DeleteKey(RegistryRoot root, std::string_view path) = 0;

  // Makes every change since the last commit lasting; kDenied when that fails.
  virtual RegistryResult Commit() = 0;
};

// The access object: a root, and at most one open current key.
//   - A name that begins with "\" is taken from the root; any other from the
//     current key, or from the root when no key is open.
//   - Opened with create, a missing key is created; without, only an existing
//     key opens. Keys open for full access. A successful open makes the new
//     key current; a failed one leaves the current key as it was.
//   - Setting another root closes the current key; setting the same root
//     changes nothing.
//   - Closing leaves no current key.
class RegistryAccess {
 public:
  explicit RegistryAccess(RegistryStore& store) : store_(store) {}

  void SetRoot(RegistryRoot root);
  RegistryRoot root() const { return root_; }
  RegistryResult OpenKey(std::string_view name, bool create);
  void CloseKey();
  // The current key's path from the root; nullopt when none is open.
  const std::optional<std::string>& current_path() const { return current_; }

  // Values of the current key; every read and write fails without one
  // (kNoKey).
  // A boolean: a REG_DWORD, any non-zero number true; fails when the value
  // is missing or of another kind.
  Result<bool, RegistryError> ReadBool(std::string_view name);
  // A text: empty when the value is missing or has no data; fails when it is
  // neither REG_SZ nor REG_EXPAND_SZ.
  Result<std::string, RegistryError> ReadString(std::string_view name);
  RegistryResult WriteBool(std::string_view name, bool value);               // a REG_DWORD 0 or 1
  RegistryResult WriteString(std::string_view name, std::string_view text);  // a REG_SZ

  // Whether a key of that name (taken as OpenKey takes it) opens for full
  // access; it is not kept open, and the current key stays.
  bool KeyExists(std::string_view name);
  // Deletes the key of that name with everything below it: each subkey, from
  // the last to the first, the same way before the key itself. Failure is
  // not reported.
  void DeleteKey(std::string_view name);
  // Copies the key `from` to a new key `to`, both taken from the root: the
  // default value first, then every other value with its data and kind (a
  // value without data is not copied), then every subkey the same way, to
  // any depth. Does nothing, successfully, when `from` is missing or `to`
  // exists. Fails when a key cannot be made or a value written. Leaves no
  // key open.
  RegistryResult CopyKey(std::string_view from, std::string_view to);

  RegistryStore& store() { return store_; }

 private:
  RegistryStore& store_;
  RegistryRoot root_ = RegistryRoot::kCurrentUser;
  std::optional<std::string> current_;
};

}  // namespace pixloom
