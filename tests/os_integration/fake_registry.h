// A registry store in memory for tests, with knobs that make it refuse what a
// real registry may refuse, and a log of every call made to it, in order.
//
// The log has one line per call, whatever its outcome:
//   "open HKEY_LOCAL_MACHINE\Software\Varnholt\Pixloom create"  (or without " create")
//   "read HKEY_LOCAL_MACHINE\Software\Varnholt\Pixloom \"LastDir\""
//   "write HKEY_LOCAL_MACHINE\Software\Varnholt\Pixloom \"LastDir\""
//   "subkeys HKEY_CLASSES_ROOT\Bitmap\shell"
//   "values HKEY_CLASSES_ROOT\Bitmap\shell\pixloom_1"
//   "delete HKEY_CLASSES_ROOT\Bitmap\shell\pixloom_1"
//   "commit"
// Paths appear as the caller gave them. Key paths and value names compare
// ignoring the case of A to Z, as in the real store; writes show at once.
// Keys and values are kept in the order they were made, with their names as
// first given, and listed in that order.
//
// On Windows the keys and values live in the system's registry instead (Wine's
// in the tests), below HKEY_CURRENT_USER\Software\PixloomTests, one subtree
// for each root, emptied when the store is made: the cases then run against
// the real registry functions, with the same knobs and log. The registry lists
// subkeys in its own order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os_integration/registry.h"

#ifdef _WIN32
#include <memory>

#include "os_integration/win32_registry.h"
#endif

namespace pixloom::testing {

class FakeRegistryStore : public RegistryStore {
 public:
  // Every OpenKey gives kDenied; SubKeys and Values give nothing and
  // DeleteKey fails, as for a key that cannot be opened.
  bool deny_open = false;
  // Counts writes down from now: 1 fails the next WriteValue, 3 the third
  // from now; 0 fails none. It fails once and then stays 0.
  int fail_write_at = 0;
  // Every write of a value of this name (any key) fails.
  std::optional<std::string> fail_write_of;
  bool fail_commit = false;
  // Every DeleteKey fails.
  bool fail_delete = false;

  std::vector<std::string> log;
  int commits = 0;  // successful ones

  // Kept in memory everywhere, for the tests that depend on the order in
  // which keys and values were made.
  struct InMemory {};
  explicit FakeRegistryStore(InMemory) {}
#ifdef _WIN32
  FakeRegistryStore() : backing_(OpenWin32Registry()) {
    RegistryAccess registry(*backing_);
    registry.SetRoot(RegistryRoot::kCurrentUser);
    registry.DeleteKey(std::string("\\") + kBackingKey);
  }
#else
  FakeRegistryStore() = default;
#endif

  // Content, for setting up and checking a test. A path has no leading "\".
  void AddKey(RegistryRoot root, std::string_view path) {
#ifdef _WIN32
    if (backing_) {
      static_cast<void>(backing_->OpenKey(RegistryRoot::kCurrentUser, Backed(root, path), true));
      return;
    }
#endif
    std::string at;
    for (const std::string& part : Parts(path)) {
      at += at.empty() ? part : "\\" + part;
      if (!Find(root, at)) keys_.push_back(Key{root, at, Fold(at), {}});
    }
  }
  void SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                const RegistryValue& value) {
    AddKey(root, path);
#ifdef _WIN32
    if (backing_) {
      static_cast<void>(
          backing_->WriteValue(RegistryRoot::kCurrentUser, Backed(root, path), name, value));
      return;
    }
#endif
    Set(*Find(root, path), name, value);
  }
  bool HasKey(RegistryRoot root, std::string_view path) const {
#ifdef _WIN32
    if (backing_)
      return Parts(path).empty() ||
             backing_->OpenKey(RegistryRoot::kCurrentUser, Backed(root, path), false).ok();
#endif
    return Parts(path).empty() || Find(root, path) != nullptr;
  }
  std::optional<RegistryValue> Value(RegistryRoot root, std::string_view path,
                                     std::string_view name) const {
#ifdef _WIN32
    if (backing_) return backing_->ReadValue(RegistryRoot::kCurrentUser, Backed(root, path), name);
#endif
    const Key* key = Find(root, path);
    if (!key) return std::nullopt;
    for (const auto& [each, value] : key->values)
      if (Lower(each) == Lower(name)) return value;
    return std::nullopt;
  }

  // The store
  RegistryResult OpenKey(RegistryRoot root, std::string_view path, bool create) override {
    log.push_back("open " + Full(root, path) + (create ? " create" : ""));
    if (deny_open) return Fail(RegistryError::kDenied);
    if (HasKey(root, path)) return {};
    if (!create) return Fail(RegistryError::kMissing);
    AddKey(root, path);
    return {};
  }

  std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view path,
                                         std::string_view name) override {
    log.push_back("read " + Full(root, path) + " \"" + std::string(name) + "\"");
    if (!HasKey(root, path)) return std::nullopt;
    return Value(root, path, name);
  }

  RegistryResult WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                            const RegistryValue& value) override {
    log.push_back("write " + Full(root, path) + " \"" + std::string(name) + "\"");
    if (fail_write_at > 0 && --fail_write_at == 0) return Fail(RegistryError::kDenied);
    if (fail_write_of && Lower(*fail_write_of) == Lower(name)) return Fail(RegistryError::kDenied);
    if (!HasKey(root, path)) return Fail(RegistryError::kMissing);
    SetValue(root, path, name, value);
    return {};
  }

  std::vector<std::string> SubKeys(RegistryRoot root, std::string_view path) override {
    log.push_back("subkeys " + Full(root, path));
    std::vector<std::string> names;
    if (deny_open || !HasKey(root, path)) return names;
#ifdef _WIN32
    if (backing_) return backing_->SubKeys(RegistryRoot::kCurrentUser, Backed(root, path));
#endif
    const std::string parent = Fold(path);
    for (const Key& key : keys_) {
      if (key.root != root || ParentOf(key.folded) != parent) continue;
      names.push_back(key.path.substr(key.path.rfind('\\') + 1));
    }
    return names;
  }

  std::vector<std::pair<std::string, RegistryValue>> Values(RegistryRoot root,
                                                            std::string_view path) override {
    log.push_back("values " + Full(root, path));
    if (deny_open) return {};
#ifdef _WIN32
    if (backing_) {
      if (!HasKey(root, path)) return {};
      return backing_->Values(RegistryRoot::kCurrentUser, Backed(root, path));
    }
#endif
    const Key* key = Find(root, path);
    if (!key) return {};
    return key->values;
  }

  RegistryResult DeleteKey(RegistryRoot root, std::string_view path) override {
    log.push_back("delete " + Full(root, path));
    if (deny_open || fail_delete || Parts(path).empty()) return Fail(RegistryError::kDenied);
#ifdef _WIN32
    if (backing_) return backing_->DeleteKey(RegistryRoot::kCurrentUser, Backed(root, path));
#endif
    const Key* key = Find(root, path);
    if (!key) return Fail(RegistryError::kMissing);
    const std::string folded = key->folded;
    for (const Key& each : keys_)
      if (each.root == root && ParentOf(each.folded) == folded) return Fail(RegistryError::kDenied);
    std::erase_if(keys_,
                  [&](const Key& each) { return each.root == root && each.folded == folded; });
    return {};
  }

  RegistryResult Commit() override {
    log.push_back("commit");
    if (fail_commit) return Fail(RegistryError::kDenied);
    ++commits;
    return {};
  }

 private:
#ifdef _WIN32
  static constexpr const char* kBackingKey = "Software\\PixloomTests";
  // Where a key of `root` lives in the registry.
  static std::string Backed(RegistryRoot root, std::string_view path) {
    std::string backed = std::string(kBackingKey) + "\\" + std::string(RootName(root));
    for (const std::string& part : Parts(path)) backed += "\\" + part;
    return backed;
  }
  std::unique_ptr<RegistryStore> backing_;
#endif

  struct Key {
    RegistryRoot root;
    std::string path;    // as first given
    std::string folded;  // how it compares
    std::vector<std::pair<std::string, RegistryValue>> values;
  };

  static std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  static std::vector<std::string> Parts(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
      std::size_t end = path.find('\\', at);
      if (end == std::string_view::npos) end = path.size();
      if (end > at) parts.emplace_back(path.substr(at, end - at));
      at = end + 1;
    }
    return parts;
  }
  static std::string Full(RegistryRoot root, std::string_view path) {
    std::string full(RootName(root));
    if (!path.empty()) full += "\\" + std::string(path);
    return full;
  }
  // The path's components, in lower case, joined: how keys compare.
  static std::string Fold(std::string_view path) {
    std::string folded;
    for (const std::string& part : Parts(path))
      folded += (folded.empty() ? "" : "\\") + Lower(part);
    return folded;
  }
  // The folded path of the parent; "" for a key right below the root.
  static std::string ParentOf(const std::string& folded) {
    const std::size_t slash = folded.rfind('\\');
    return slash == std::string::npos ? std::string() : folded.substr(0, slash);
  }

  Key* Find(RegistryRoot root, std::string_view path) {
    const std::string folded = Fold(path);
    for (Key& key : keys_)
      if (key.root == root && key.folded == folded) return &key;
    return nullptr;
  }
  const Key* Find(RegistryRoot root, std::string_view path) const {
    return const_cast<FakeRegistryStore*>(this)->Find(root, path);
  }
  static void Set(Key& key, std::string_view name, const RegistryValue& value) {
    for (auto& [each, stored] : key.values) {
      if (Lower(each) == Lower(name)) {
        stored = value;
        return;
      }
    }
    key.values.emplace_back(std::string(name), value);
  }

  std::vector<Key> keys_;
};

}  // namespace pixloom::testing
