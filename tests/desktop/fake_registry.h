// A registry store in memory for tests, with knobs that make it refuse what a
// real registry may refuse, and a log of every call made to it, in order.
//
// The log has one line per call, whatever its outcome:
//   "open HKEY_LOCAL_MACHINE\Software\Varnholt\Pixloom create"  (or without " create")
//   "read HKEY_LOCAL_MACHINE\Software\Varnholt\Pixloom \"LastDir\""
//   "write HKEY_LOCAL_MACHINE\Software\Varnholt\Pixloom \"LastDir\""
//   "commit"
// Paths appear as the caller gave them. Key paths and value names compare
// ignoring the case of A to Z, as in the real store; writes show at once.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/registry.h"

namespace pixloom::testing {

class FakeRegistryStore : public RegistryStore {
 public:
  // Every OpenKey gives kDenied.
  bool deny_open = false;
  // Counts writes down from now: 1 fails the next WriteValue, 3 the third
  // from now; 0 fails none. It fails once and then stays 0.
  int fail_write_at = 0;
  // Every write of a value of this name (any key) fails.
  std::optional<std::string> fail_write_of;
  bool fail_commit = false;

  std::vector<std::string> log;
  int commits = 0;  // successful ones

  // Content, for setting up and checking a test. A path has no leading "\".
  void AddKey(RegistryRoot root, std::string_view path) {
    std::string at;
    for (const std::string& part : Parts(path)) {
      at += at.empty() ? part : "\\" + part;
      keys_.insert(Fold(root, at));
    }
  }
  void SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                const RegistryValue& value) {
    AddKey(root, path);
    values_[{Fold(root, path), Lower(name)}] = value;
  }
  bool HasKey(RegistryRoot root, std::string_view path) const {
    return Parts(path).empty() || keys_.count(Fold(root, path)) != 0;
  }
  std::optional<RegistryValue> Value(RegistryRoot root, std::string_view path,
                                     std::string_view name) const {
    auto found = values_.find({Fold(root, path), Lower(name)});
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

  // The store
  Open OpenKey(RegistryRoot root, std::string_view path, bool create) override {
    log.push_back("open " + Full(root, path) + (create ? " create" : ""));
    if (deny_open) return Open::kDenied;
    if (HasKey(root, path)) return Open::kOk;
    if (!create) return Open::kMissing;
    AddKey(root, path);
    return Open::kOk;
  }

  std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view path,
                                         std::string_view name) override {
    log.push_back("read " + Full(root, path) + " \"" + std::string(name) + "\"");
    if (!HasKey(root, path)) return std::nullopt;
    return Value(root, path, name);
  }

  bool WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                  const RegistryValue& value) override {
    log.push_back("write " + Full(root, path) + " \"" + std::string(name) + "\"");
    if (fail_write_at > 0 && --fail_write_at == 0) return false;
    if (fail_write_of && Lower(*fail_write_of) == Lower(name)) return false;
    if (!HasKey(root, path)) return false;
    values_[{Fold(root, path), Lower(name)}] = value;
    return true;
  }

  bool Commit() override {
    log.push_back("commit");
    if (fail_commit) return false;
    ++commits;
    return true;
  }

 private:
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
  // The root and the path's components, in lower case: how keys compare.
  static std::string Fold(RegistryRoot root, std::string_view path) {
    std::string folded(RootName(root));
    for (const std::string& part : Parts(path)) folded += "\\" + Lower(part);
    return folded;
  }

  std::set<std::string> keys_;
  std::map<std::pair<std::string, std::string>, RegistryValue> values_;
};

}  // namespace pixloom::testing
