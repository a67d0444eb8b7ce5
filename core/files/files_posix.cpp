// The real file system of POSIX systems; Windows has its own
// (files_win32.cpp). What both share is in files.cpp (files_shared.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "core/files/files.h"
#include "core/files/files_shared.h"
#include "core/files/posix_io.h"

namespace pixloom {

unsigned files_shared::ProcessNumber() { return static_cast<unsigned>(::getpid()); }

namespace {

using files_shared::Ended;
using files_shared::kNameTries;
using files_shared::RandomNameIn;

std::string Reason(int err) { return std::strerror(err); }

FileError Error(FileError::Action action, const std::string& path, int err) {
  return FileError{action, path, Reason(err)};
}

// Reads up to `size` bytes at `offset`, stopping early only at the end of
// the file. The count read.
Result<std::size_t, SystemError> ReadFully(int fd, std::span<std::uint8_t> out, off_t offset) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n =
        ::pread(fd, out.data() + got, out.size() - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError{errno});
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// A new file being made beside its target: its descriptor, and the name it
// has, empty while it has none.
struct NewFile {
  Descriptor fd;
  std::string temp;
};

// Makes a new empty file with a name of its own in the folder of `target`,
// so that a rename over `target` stays on one file system and replaces it in
// one step. It is made with `mode` less what the process's umask takes away,
// as any new file would be.
Result<NewFile, SystemError> MakeTempBeside(const std::string& target, mode_t mode) {
  const std::string folder = FolderOf(target);
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string temp = RandomNameIn(folder);
    Descriptor fd(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
    if (fd.valid()) return NewFile{std::move(fd), std::move(temp)};
    if (errno != EEXIST) return Fail(SystemError{errno});
  }
  return Fail(SystemError{EEXIST});
}

// A file made without a name is given one through its descriptor's entry
// under /proc, which must be there.
bool CanNameNamelessFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Gives the nameless file open as `fd` the name `name`, which must be free;
// fails with EEXIST when the name is taken.
Result<void, SystemError> NameNamelessFile(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return Fail(SystemError{errno});
  return {};
}

// Makes a new empty file in the folder of `target`, as MakeTempBeside does,
// but without a name where the system can make one so: a program killed
// before the file is complete then leaves nothing behind.
Result<NewFile, SystemError> MakeNewBeside(const std::string& target, mode_t mode) {
#ifdef O_TMPFILE
  if (CanNameNamelessFiles()) {
    const std::string folder = FolderOf(target);
    Descriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fd.valid()) return NewFile{std::move(fd), std::string()};
    // A file system or a kernel without nameless files: a named one then.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(SystemError{errno});
  }
#endif
  return MakeTempBeside(target, mode);
}

class PosixInput final : public InputFile {
 public:
  PosixInput(std::string path, Descriptor fd, std::uint64_t size)
      : path_(std::move(path)), fd_(std::move(fd)), size_(size) {}

  std::uint64_t Size() const override { return size_; }

  Result<std::size_t, FileError> ReadAt(std::uint64_t offset,
                                        std::span<std::uint8_t> out) override {
    if (out.empty()) return 0;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
      return Fail(Error(FileError::Action::kRead, path_, EINVAL));
    for (;;) {
      ssize_t n = ::pread(fd_.get(), out.data(), out.size(), static_cast<off_t>(offset));
      // A pipe has no positions; read in order, it reads as a stream.
      if (n < 0 && errno == ESPIPE && offset == streamed_)
        n = ::read(fd_.get(), out.data(), out.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(Error(FileError::Action::kRead, path_, errno));
      }
      const auto got = static_cast<std::size_t>(n);
      streamed_ = offset + got;
      return got;
    }
  }

 private:
  std::string path_;
  Descriptor fd_;
  std::uint64_t size_;
  std::uint64_t streamed_ = 0;  // where the next read of a stream starts
};

// Replaces a file: everything goes to a temporary file beside it, which
// Commit gives `mode` and renames over it. A temporary file made without a
// name gets one only at Commit: a new target's own straight away, otherwise
// one of its own to be renamed over the target. Given up, the temporary file
// is removed.
class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(std::string path, std::string target, NewFile file, std::optional<mode_t> mode,
                  bool target_exists)
      : path_(std::move(path)),
        target_(std::move(target)),
        temp_(std::move(file.temp)),
        fd_(std::move(file.fd)),
        mode_(mode),
        target_exists_(target_exists) {}
  ~ReplacingOutput() override { GiveUp(); }

  Result<void, FileError> Write(std::span<const std::uint8_t> bytes) override {
    if (!fd_.valid()) return Fail(ended_);
    if (auto put = WriteAll(fd_.get(), bytes, kAtPosition); !put)
      return Failed(FileError::Action::kWrite, put.error().code);
    return {};
  }

  Result<void, FileError> Commit() override {
    if (!fd_.valid()) return Fail(ended_);
    // The mode only now: a write by anyone but root clears the set-user-ID
    // and set-group-ID bits.
    if (mode_ && ::fchmod(fd_.get(), *mode_) != 0) {
      // The file keeps the temporary file's own mode, 0600.
    }
    if (temp_.empty()) {
      // Complete now, the nameless file takes the name of a new target
      // itself; if that name was taken meanwhile, it is replaced as an
      // existing one is.
      if (!target_exists_) {
        const Result<void, SystemError> named = NameNamelessFile(fd_.get(), target_);
        if (named) {
          if (auto closed = fd_.Close(); !closed) {
            ::unlink(target_.c_str());
            return Failed(FileError::Action::kWrite, closed.error().code);
          }
          ended_ = Ended(path_);
          return {};
        }
        if (named.error().code != EEXIST)
          return Failed(FileError::Action::kCreate, named.error().code);
      }
      if (auto named = NameBeside(); !named)
        return Failed(FileError::Action::kCreate, named.error().code);
    }
    // No fsync, so that a batch of thousands of files does not wait on the
    // disk; the rename alone makes the replacement all or nothing for every
    // reader.
    if (auto closed = fd_.Close(); !closed)
      return Failed(FileError::Action::kWrite, closed.error().code);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
      return Failed(FileError::Action::kCreate, errno);
    temp_.clear();
    ended_ = Ended(path_);
    return {};
  }

 private:
  // Gives the nameless file a name of its own beside the target.
  Result<void, SystemError> NameBeside() {
    const std::string folder = FolderOf(target_);
    for (int tries = 0; tries < kNameTries; ++tries) {
      std::string temp = RandomNameIn(folder);
      const Result<void, SystemError> named = NameNamelessFile(fd_.get(), temp);
      if (named) {
        temp_ = std::move(temp);
        return {};
      }
      if (named.error().code != EEXIST) return named;
    }
    return Fail(SystemError{EEXIST});
  }

  Failure<FileError> Failed(FileError::Action action, int err) {
    GiveUp();
    ended_ = Error(action, path_, err);
    return Fail(ended_);
  }
  void GiveUp() {
    fd_.Reset();
    if (temp_.empty()) return;
    ::unlink(temp_.c_str());
    temp_.clear();
  }

  std::string path_;    // as the caller named it, for messages
  std::string target_;  // the file replaced, links followed
  std::string temp_;    // empty while nameless, and once removed or renamed
  Descriptor fd_;
  std::optional<mode_t> mode_;  // none for a new file, made in its own mode
  bool target_exists_;          // false: the target's name was free when the output began
  FileError ended_;             // what Write and Commit answer once the output is over
};

// Writes a device or a FIFO as it is: the bytes go straight to it.
class DirectOutput final : public OutputFile {
 public:
  DirectOutput(std::string path, Descriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  Result<void, FileError> Write(std::span<const std::uint8_t> bytes) override {
    if (!fd_.valid()) return Fail(ended_);
    if (auto put = WriteAll(fd_.get(), bytes, kAtPosition); !put) return Failed(put.error().code);
    return {};
  }

  Result<void, FileError> Commit() override {
    if (!fd_.valid()) return Fail(ended_);
    if (auto closed = fd_.Close(); !closed) return Failed(closed.error().code);
    ended_ = Ended(path_);
    return {};
  }

 private:
  Failure<FileError> Failed(int err) {
    fd_.Reset();
    ended_ = Error(FileError::Action::kWrite, path_, err);
    return Fail(ended_);
  }

  std::string path_;
  Descriptor fd_;
  FileError ended_;
};

// The POSIX side of a file written in place, through a descriptor open for
// reading and writing.
class PosixPlaceFile final : public files_shared::PlaceFile {
 public:
  explicit PosixPlaceFile(Descriptor fd) : fd_(std::move(fd)) {}

  Result<std::size_t, std::string> ReadFully(std::uint64_t offset,
                                             std::span<std::uint8_t> out) override {
    const Result<std::size_t, SystemError> got =
        pixloom::ReadFully(fd_.get(), out, static_cast<off_t>(offset));
    if (!got) return Fail(Reason(got.error().code));
    return *got;
  }
  Result<void, std::string> WriteAll(std::uint64_t offset,
                                     std::span<const std::uint8_t> bytes) override {
    if (auto put = pixloom::WriteAll(fd_.get(), bytes, static_cast<off_t>(offset)); !put)
      return Fail(Reason(put.error().code));
    return {};
  }
  Result<void, std::string> Resize(std::uint64_t size) override {
    if (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) return Fail(Reason(errno));
    return {};
  }
  // No fsync, as for a replaced file.
  Result<void, std::string> Flush() override { return {}; }
  Result<void, std::string> Close() override {
    if (auto closed = fd_.Close(); !closed) return Fail(Reason(closed.error().code));
    return {};
  }

 private:
  Descriptor fd_;
};

// Writes `path`, open as `fd`, over its old content (files_shared.h).
std::unique_ptr<OutputFile> InPlaceOutput(const std::string& path, Descriptor fd,
                                          std::uint64_t old_size) {
  return files_shared::MakeInPlaceOutput(path, std::make_unique<PosixPlaceFile>(std::move(fd)),
                                         old_size);
}

// Starts writing `target` (`path` with its links followed) over its old
// content, through a descriptor that can also read the old bytes to put them
// back. A file that cannot be read cannot be put back, and is refused.
Result<std::unique_ptr<OutputFile>, FileError> WriteInPlace(const std::string& path,
                                                            const std::string& target) {
  Descriptor fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
    return Fail(Error(FileError::Action::kCreate, path, errno));
  return InPlaceOutput(path, std::move(fd), static_cast<std::uint64_t>(st.st_size));
}

// Starts writing a device or a FIFO as it is. A FIFO waits here for a
// reader, as writing a FIFO does.
Result<std::unique_ptr<OutputFile>, FileError> WriteDirectly(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return Fail(Error(FileError::Action::kCreate, path, errno));
  return std::make_unique<DirectOutput>(path, std::move(fd));
}

class PosixFileSystem final : public FileSystem {
 public:
  bool IsFile(const std::string& path) override {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  Result<std::unique_ptr<InputFile>, FileError> OpenInput(const std::string& path) override {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return Fail(Error(FileError::Action::kOpen, path, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Fail(Error(FileError::Action::kRead, path, errno));
    if (S_ISDIR(st.st_mode)) return Fail(Error(FileError::Action::kOpen, path, EISDIR));
    const std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return std::make_unique<PosixInput>(path, std::move(fd), size);
  }

  Result<void, FileError> ProbeWritable(const std::string& path) override {
    // A FIFO or a device is asked, not opened: the program at the other end
    // of a FIFO would take the probe's closing for the end of the output,
    // and a FIFO without a reader still takes an output, which then waits
    // for one.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return {};
      return Fail(Error(FileError::Action::kCreate, path, errno));
    }
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.valid()) return {};
    return Fail(Error(FileError::Action::kCreate, path, errno));
  }

  Result<std::unique_ptr<OutputFile>, FileError> CreateOutput(const std::string& path) override {
    const auto fail = [&](int err) { return Fail(Error(FileError::Action::kCreate, path, err)); };
    if (path.empty()) return fail(ENOENT);
    struct stat st {};
    // What the kernel finds there, for a link only it can follow: one under
    // /proc names an open pipe as "pipe:[N]", no path (/dev/stdout).
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      return WriteDirectly(path);
    Result<LinkEnd, SystemError> end = FollowLinks(path);
    if (!end) return fail(end.error().code);
    std::string target = std::move(end->path);
    if (!end->found) {
      Result<NewFile, SystemError> file = MakeNewBeside(target, 0666);
      if (!file) return fail(file.error().code);
      return std::make_unique<ReplacingOutput>(path, std::move(target), *std::move(file),
                                               std::nullopt, false);
    }
    st = *end->found;
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);

    if (!S_ISREG(st.st_mode)) return WriteDirectly(path);
    // A file whose content could not be replaced is not replaced by a
    // rename either.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
    // A file of several names keeps them all: a rename would part this name
    // from the others, which would keep the old content.
    if (st.st_nlink > 1) return WriteInPlace(path, target);

    Result<NewFile, SystemError> file = MakeNewBeside(target, 0600);
    if (!file) {
      const int err = file.error().code;
      if (err != EACCES && err != EPERM) return fail(err);
      // No file can be made in the folder: the file is written in place.
      return WriteInPlace(path, target);
    }
    // The owner now, the mode at Commit: a change of owner clears the
    // set-user-ID and set-group-ID bits. Where the owner cannot be given, the
    // group alone may be; where neither, the replacement is ours.
    if (::fchown(file->fd.get(), st.st_uid, st.st_gid) != 0 &&
        ::fchown(file->fd.get(), static_cast<uid_t>(-1), st.st_gid) != 0) {
    }
    return std::make_unique<ReplacingOutput>(path, std::move(target), *std::move(file),
                                             st.st_mode & 07777, true);
  }

  Result<std::unique_ptr<OutputFile>, FileError> CreateOwnFile(const std::string& path) override {
    const auto fail = [&](int err) { return Fail(Error(FileError::Action::kCreate, path, err)); };
    if (path.empty()) return fail(ENOENT);
    // The name itself, not what a link there points to.
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);

    Result<NewFile, SystemError> file = MakeNewBeside(path, 0666);
    if (!file) {
      const int err = file.error().code;
      // In a folder where no file can be made, nor any name replaced, an old
      // regular file of that name and no other name is written over in
      // place; anything else there is an error.
      if ((err != EACCES && err != EPERM) || !exists || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return fail(err);
      Descriptor in_place(
          ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
      if (!in_place.valid()) return fail(errno);
      if (::fstat(in_place.get(), &st) != 0) return fail(errno);
      if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return fail(err);
      return InPlaceOutput(path, std::move(in_place), static_cast<std::uint64_t>(st.st_size));
    }
    return std::make_unique<ReplacingOutput>(path, path, *std::move(file), std::nullopt, exists);
  }

  Result<void, FileError> RemoveFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return Fail(Error(FileError::Action::kDelete, path, errno));
    return {};
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

// A write to a FIFO whose reader has gone raises SIGPIPE, and one past the
// file-size limit SIGXFSZ; ignored, the write fails with EPIPE or EFBIG.
void ReportFailedWritesAsErrors() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace pixloom
