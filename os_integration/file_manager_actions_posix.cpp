/*
 * Carries out the file operations on this user's files with POSIX calls, and works out the three
 * folders from the program's path and the environment. The class keeps no state, so its calls
 * depend on no order. The yes-or-no questions answer false on any error, while reads and changes
 * report theirs.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/files/posix_io.h"
#include "os_integration/file_helpers_posix.h"
#include "os_integration/file_manager_actions.h"

namespace pixloom {
namespace {

class UserActionFiles final : public ActionFiles {
 public:
  Result<std::string, RegistryError> ReadFile(const std::string& path) override {
    const Result<WholeText, RegistryError> whole = ReadWhole(path);
    if (!whole) return Fail(whole.error());
    return std::string(whole->bytes.data(), whole->bytes.size());
  }

  bool Exists(const std::string& path) override {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  }

  bool IsFolder(const std::string& path) override {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  bool SameFolder(const std::string& one, const std::string& other) override {
    struct stat first {
    }, second{};
    // Inode numbers repeat across file systems, so the device must match too.
    return ::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }

  RegistryResult ReplaceFile(const std::string& path, std::string_view bytes,
                             unsigned mode) override {
    // A file kept as a link (into a folder of dotfiles, say) stays one.
    const Result<LinkEnd, SystemError> end = FollowLinks(path);
    // A missing end is accepted and the file is made there; a folder or device is refused.
    if (!end || (end->found && !S_ISREG(end->found->st_mode)))
      return Fail(RegistryError::kFileFailed);
    // The mask drops the file type bits: 0100755 gives 0755.
    const mode_t kept = end->found ? end->found->st_mode & 07777 : static_cast<mode_t>(mode);
    // Qualified, since the member of the same name hides the namespace's function.
    return pixloom::ReplaceFile(end->path, bytes, kept);
  }

  RegistryResult RemoveFile(const std::string& path) override {
    // Unlike a replacement, this removes a link itself, not its target.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return Fail(RegistryError::kFileFailed);
  }
};

}  // namespace

std::unique_ptr<ActionFiles> OpenUserActionFiles() { return std::make_unique<UserActionFiles>(); }

ActionPlaces UserActionPlaces(const std::string& program) {
  ActionPlaces places;
  // All three places stay empty then.
  if (program.empty()) return places;
  // The program's folder, then the way from it to the data folder.
  std::string folder = FolderName(program);
  std::string_view way = PIXLOOM_DATA_FROM_PROGRAM;
  // From /usr/bin, "../share" climbs to /usr and leaves "share", giving /usr/share.
  while (way.starts_with("../")) {
    folder = FolderName(folder);
    way.remove_prefix(3);
  }
  // The root becomes empty here to avoid a double slash.
  places.installed = (folder == "/" ? "" : folder) + "/" + std::string(way);
  places.config_home = XdgFolder("XDG_CONFIG_HOME", ".config");
  places.data_home = XdgFolder("XDG_DATA_HOME", ".local/share");
  return places;
}

}  // namespace pixloom
