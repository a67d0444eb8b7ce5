// The files of the file managers' actions, in memory, with the ones that
// refuse: for the update's decisions and the window's close.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "os_integration/file_manager_actions.h"

namespace pixloom::testing {

// Files and folders are independent sets: a file needs no entry for its parent folder.
class FakeActionFiles final : public ActionFiles {
 public:
  struct File {
    std::string bytes;
    unsigned mode;
    // Lets a test compare content and mode in one go.
    friend bool operator==(const File&, const File&) = default;
  };

  Result<std::string, RegistryError> ReadFile(const std::string& path) override {
    // Checked before the lookup, so a refused path reports kFileFailed even when no such file is
    // stored.
    if (refused.contains(path)) return Fail(RegistryError::kFileFailed);
    const auto found = files.find(path);
    if (found == files.end()) return Fail(RegistryError::kMissing);
    return found->second.bytes;
  }
  bool Exists(const std::string& path) override {
    return files.contains(path) || folders.contains(path);
  }
  bool IsFolder(const std::string& path) override { return folders.contains(path); }
  bool SameFolder(const std::string& one, const std::string& other) override {
    // The link counts in this argument order only.
    return one == other || (one == linked_from && other == linked_to);
  }
  RegistryResult ReplaceFile(const std::string& path, std::string_view bytes,
                             unsigned mode) override {
    if (refused.contains(path)) return Fail(RegistryError::kFileFailed);
    ++writes;
    const auto found = files.find(path);
    // An existing file keeps its mode: one stored with 0644 and replaced with 0755 stays 0644. The
    // lookup comes first because files[path] would create the entry.
    files[path] = File{std::string(bytes), found == files.end() ? mode : found->second.mode};
    return {};
  }
  RegistryResult RemoveFile(const std::string& path) override {
    if (refused.contains(path) || unremovable.contains(path))
      return Fail(RegistryError::kFileFailed);
    ++writes;
    // Removing an absent path also succeeds and counts as a write.
    files.erase(path);
    return {};
  }

  std::map<std::string, File> files;
  std::set<std::string> folders;
  std::set<std::string> refused;      // reading, writing and removing fail
  std::set<std::string> unremovable;  // removing fails
  std::string linked_from, linked_to;
  // Successful replacements and removals; refused ones are not counted.
  int writes = 0;
};

}  // namespace pixloom::testing
