#include "os_integration/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "core/files/posix_io.h"
#include "os_integration/file_helpers_posix.h"
#include "os_integration/key_tree.h"
#include "os_integration/reg_text.h"
#include "os_integration/text.h"

namespace pixloom {
namespace {

using reg::FileText;
using reg::Key;
using reg::StoredValue;
using reg::Tree;

// ---------------------------------------------------------------------------
// Files

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a save puts the file: `path` followed through symbolic links to the
// file at the end of the chain, or to the missing name a dangling link
// names, so that a store file kept as a link (into a folder of dotfiles, say)
// stays one. A relative link counts from the link's own folder. kDenied for
// a chain that cannot be read or goes round, and for an empty link.
Result<std::string, RegistryError> FollowStoreLinks(std::string path) {
  // A chain of as many links as the kernel follows has always been too long
  // for the store: it stops one link short.
  Result<LinkEnd, SystemError> end = FollowLinks(std::move(path), kMaxLinkHops - 1);
  if (!end) return Fail(RegistryError::kDenied);
  if (end->found) return std::move(end->path);
  // An empty link leaves FollowLinks at the link itself, which is there. Any
  // other name that is there now was made after FollowLinks looked (another
  // program's save renamed its file into place): it is the file to save to.
  struct stat info {};
  if (::lstat(end->path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::move(end->path);
  return Fail(RegistryError::kDenied);
}

// Whether this user may change the file: write it, and make and rename files
// in its folder; when the file or its folder is missing, whether they can be
// made, in the nearest folder above that there is.
bool MayChange(const std::string& file) {
  const auto allowed = [](const std::string& path, int what) {
    return ::faccessat(AT_FDCWD, path.c_str(), what, AT_EACCESS) == 0;
  };
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && !allowed(file, W_OK)) return false;
  std::string folder = FolderName(file);
  while (::stat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT) return false;
    const std::string parent = FolderName(folder);
    if (parent == folder) return false;
    folder = parent;
  }
  return S_ISDIR(info.st_mode) && allowed(folder, W_OK | X_OK);
}

// The folder and its missing parents, each made only for this user; kDenied
// when one cannot be made, or is there but no folder.
RegistryResult MakeFolders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return Fail(RegistryError::kDenied);
  }
  const std::string parent = FolderName(folder);
  if (parent != folder)
    if (RegistryResult made = MakeFolders(parent); !made) return made;
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  if (errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return Fail(RegistryError::kDenied);
}

// Temporary files a commit cut short (a crash, a kill) left behind. Only the
// holder of the lock writes one, so while we hold it every one is stale.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = FolderName(path);
  const std::string prefix = BaseNameOf(TemporaryPrefix(path));
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix)) ::unlink((folder + "/" + std::string(name)).c_str());
  }
  ::closedir(dir);
}

// Takes the exclusive lock on the lock file beside the store file, waiting
// for it; it is held as long as the descriptor given stays open. kDenied
// when the lock file cannot be opened or locked.
Result<Descriptor, RegistryError> TakeLock(const std::string& path) {
  Descriptor lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return Fail(RegistryError::kDenied);
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR) return Fail(RegistryError::kDenied);
  return lock;
}

std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Moves the file to a name of its own that no file has yet; the new name, or
// nullopt when it could not be moved.
std::optional<std::string> MoveAside(const std::string& path) {
  const std::string base = path + ".broken-" + Stamp();
  for (int number = 1; number < 10000; ++number) {
    const std::string name = number == 1 ? base : base + "-" + std::to_string(number);
    // A link is made only under a free name, so no other file is replaced.
    if (::link(path.c_str(), name.c_str()) == 0) {
      ::unlink(path.c_str());
      return name;
    }
    if (errno == EEXIST) continue;
    // A file system without links: check, then rename.
    struct stat info {};
    if (::lstat(name.c_str(), &info) == 0) continue;
    if (errno == ENOENT && ::rename(path.c_str(), name.c_str()) == 0) return name;
    return std::nullopt;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The store

class FileStore final : public RegistryStore {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {
    Load();
    // Keys open for full access, reading and writing, as on Windows: a store
    // this user may read but not change opens none.
    const Result<std::string, RegistryError> target = FollowStoreLinks(path_);
    read_only_ = !target || !MayChange(*target);
  }

  RegistryResult OpenKey(RegistryRoot root, std::string_view path, bool create) override {
    if (refusing_ || read_only_) return Fail(RegistryError::kDenied);
    const std::string normal = NormalisedKeyPath(path);
    if (!reg::Storable(normal))
      return Fail(create ? RegistryError::kDenied : RegistryError::kMissing);
    if (tree_.Exists(root, normal)) return {};
    if (!create) return Fail(RegistryError::kMissing);
    tree_.Create(root, normal);
    changes_.push_back(Change{root, normal, std::nullopt, false});
    return {};
  }

  std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view path,
                                         std::string_view name) override {
    if (refusing_) return std::nullopt;
    const Key* key = tree_.Find(root, NormalisedKeyPath(path));
    if (!key) return std::nullopt;
    const RegistryValue* value = Tree::Get(*key, name);
    if (!value) return std::nullopt;
    return *value;
  }

  RegistryResult WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                            const RegistryValue& value) override {
    if (refusing_ || read_only_ || !reg::Storable(name)) return Fail(RegistryError::kDenied);
    const std::string normal = NormalisedKeyPath(path);
    if (!tree_.Exists(root, normal)) return Fail(RegistryError::kMissing);
    Tree::Set(tree_.Create(root, normal), name, value);
    changes_.push_back(Change{root, normal, StoredValue{std::string(name), value}, false});
    return {};
  }

  std::vector<std::string> SubKeys(RegistryRoot root, std::string_view path) override {
    if (refusing_) return {};
    const std::string normal = NormalisedKeyPath(path);
    if (!tree_.Exists(root, normal)) return {};
    return tree_.SubKeys(root, normal);
  }

  std::vector<std::pair<std::string, RegistryValue>> Values(RegistryRoot root,
                                                            std::string_view path) override {
    std::vector<std::pair<std::string, RegistryValue>> values;
    if (refusing_) return values;
    if (const Key* key = tree_.Find(root, NormalisedKeyPath(path)))
      for (const StoredValue& each : key->values) values.emplace_back(each.name, each.value);
    return values;
  }

  RegistryResult DeleteKey(RegistryRoot root, std::string_view path) override {
    if (refusing_ || read_only_) return Fail(RegistryError::kDenied);
    const std::string normal = NormalisedKeyPath(path);
    if (RegistryResult deleted = tree_.Delete(root, normal); !deleted) return deleted;
    changes_.push_back(Change{root, normal, std::nullopt, true});
    return {};
  }

  RegistryResult Commit() override {
    if (refusing_) return Fail(RegistryError::kDenied);
    if (changes_.empty()) return {};
    if (RegistryResult made = MakeFolders(FolderName(path_)); !made) return made;
    const Result<Descriptor, RegistryError> lock = TakeLock(path_);
    if (!lock) return Fail(lock.error());
    // The lock stays beside the name the store was opened with; the new file
    // goes where the links lead.
    const Result<std::string, RegistryError> target = FollowStoreLinks(path_);
    if (!target) return Fail(target.error());
    RemoveStaleTemporaries(*target);

    mode_t mode = 0;
    Tree merged;
    Result<WholeText, RegistryError> whole = ReadWhole(path_);
    if (!whole && whole.error() != RegistryError::kMissing) return Fail(RegistryError::kDenied);
    if (whole) {
      mode = whole->mode;
      std::optional<Tree> read = reg::ParseText(std::move(whole->bytes));
      if (!read) {
        Refuse();
        return Fail(RegistryError::kDenied);
      }
      merged = std::move(*read);
    }
    for (const Change& change : changes_) {
      // A key another program gave a subkey meanwhile stays, with it.
      if (change.deleted) {
        static_cast<void>(merged.Delete(change.root, change.path));
        continue;
      }
      Key& key = merged.Create(change.root, change.path);
      if (change.value) Tree::Set(key, change.value->name, change.value->value);
    }
    if (!ReplaceFile(*target, reg::WriteText(merged),
                     mode ? std::optional<mode_t>(mode) : std::nullopt))
      return Fail(RegistryError::kDenied);
    tree_ = std::move(merged);
    changes_.clear();
    return {};
  }

  const std::optional<std::string>& moved_to() const { return moved_to_; }

 private:
  // A key made, a value written, or a key deleted; applied in this order.
  struct Change {
    RegistryRoot root;
    std::string path;
    std::optional<StoredValue> value;
    bool deleted;
  };

  void Load() {
    // A file that does not parse is looked at again under the lock: another
    // program may be replacing it just now.
    Descriptor lock;
    for (const bool locked : {false, true}) {
      if (locked) {
        Result<Descriptor, RegistryError> taken = TakeLock(path_);
        if (!taken) {
          refusing_ = true;
          return;
        }
        lock = *std::move(taken);
      }
      Result<WholeText, RegistryError> whole = ReadWhole(path_);
      if (!whole) {
        refusing_ = whole.error() != RegistryError::kMissing;
        return;
      }
      if (std::optional<Tree> read = reg::ParseText(std::move(whole->bytes))) {
        tree_ = std::move(*read);
        return;
      }
    }
    Refuse();
  }

  // The file cannot be parsed: it goes aside, never to be overwritten, and
  // the store opens nothing any more.
  void Refuse() {
    moved_to_ = MoveAside(path_);
    refusing_ = true;
    changes_.clear();
  }

  std::string path_;
  Tree tree_;
  std::vector<Change> changes_;
  bool refusing_ = false;
  bool read_only_ = false;  // this user may not change the file
  std::optional<std::string> moved_to_;
};

}  // namespace

std::string DefaultStorePath() {
  return XdgFolder("XDG_CONFIG_HOME", ".config") + "/pixloom/registry.reg";
}

std::unique_ptr<RegistryStore> OpenFileStore(const std::string& path) {
  return std::make_unique<FileStore>(path);
}

std::optional<std::string> BrokenFileMovedTo(const RegistryStore& store) {
  const auto* file_store = dynamic_cast<const FileStore*>(&store);
  if (!file_store) return std::nullopt;
  return file_store->moved_to();
}

}  // namespace pixloom
