/*
 * Finds the user's folders and reads and replaces files with plain POSIX calls. ReplaceFile works
 * on a temporary file named by TemporaryPrefix, renames it over the target, then flushes the
 * folder that FolderName gives. System call failures in reading and replacing come back as
 * RegistryError values.
 */
#include "os_integration/file_helpers_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/files/posix_io.h"

namespace pixloom {

std::string XdgFolder(const char* variable, std::string_view below_home) {
  std::string folder;
  const char* xdg = std::getenv(variable);
  // A relative XDG folder is not to be used.
  if (xdg && xdg[0] == '/') {
    folder = xdg;
  } else {
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
      home = env;
    } else {
      // sysconf gives -1 when the system names no limit; 16384 bytes are used then. The strings of
      // `entry` lie in `buffer`, so the home folder is copied out before the buffer goes.
      long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
      std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
      passwd entry{};
      passwd* found = nullptr;
      if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
          found->pw_dir)
        home = found->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // A home of "/" adds nothing of its own: ".config" below it gives "/.config", not "//.config".
    folder = (home == "/" ? "" : home) + "/" + std::string(below_home);
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string FolderName(const std::string& path) {
  std::string folder = FolderOf(path);
  if (folder.empty()) return ".";
  // The separator at the end is dropped, but a folder of one character is the root and stays "/".
  if (folder.size() > 1) folder.pop_back();
  return folder;
}

Result<WholeText, RegistryError> ReadWhole(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return Fail(errno == ENOENT ? RegistryError::kMissing : RegistryError::kFileFailed);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return Fail(RegistryError::kFileFailed);
  WholeText whole;
  whole.mode = info.st_mode & 07777;
  reg::FileText& bytes = whole.bytes;
  // Read straight into the text, then on in pieces while the file grows.
  const auto size = static_cast<std::size_t>(info.st_size);
  bytes.resize(size);
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, size - got);
    if (n == 0) {
      // The file ended before the size fstat gave: the text is cut to the bytes read, so that the
      // unfilled rest is not returned.
      bytes.resize(got);
      return whole;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(RegistryError::kFileFailed);
    }
    got += static_cast<std::size_t>(n);
  }
  // Having read `size` bytes does not prove the end of the file; only a read of 0 bytes does.
  // Files whose size is given as 0, such as many under /proc, are read wholly here.
  char buffer[1 << 14];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) return whole;
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(RegistryError::kFileFailed);
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string TemporaryPrefix(const std::string& path) { return path + ".tmp-"; }

RegistryResult ReplaceFile(const std::string& path, std::string_view text,
                           std::optional<mode_t> mode) {
  // Being beside `path` keeps the rename within one folder. mkstemp writes the name it chose over
  // the six X's, so `temporary` is the real name afterwards.
  std::string temporary = TemporaryPrefix(path) + "XXXXXX";
  Descriptor fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) return Fail(RegistryError::kFileFailed);
  // The text is flushed before the rename, or a crash could leave `path` naming a file whose bytes
  // never reached the disk. The first step that fails skips the others.
  const bool written = WriteAll(fd.get(), text).ok() && (!mode || ::fchmod(fd.get(), *mode) == 0) &&
                       ::fsync(fd.get()) == 0 && fd.Close().ok();
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return Fail(RegistryError::kFileFailed);
  }
  // The new name is an entry of the folder, so the folder is flushed as well for the rename to
  // last through a crash.
  Descriptor folder(::open(FolderName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return Fail(RegistryError::kFileFailed);
  // Some file systems cannot flush a folder; the rename itself has been done.
  if (::fsync(folder.get()) != 0 && errno != EINVAL) return Fail(RegistryError::kFileFailed);
  return {};
}

}  // namespace pixloom
