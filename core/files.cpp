#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/paths.h"

namespace pixloom {
namespace {

std::string Reason(int err) { return std::strerror(err); }

FileError Error(FileError::Action action, const std::string& path, int err) {
  return FileError{action, path, Reason(err)};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

class PosixFileSystem final : public FileSystem {
 public:
  bool IsFile(const std::string& path) override {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  ReadResult ReadFile(const std::string& path, std::size_t limit) override {
    ReadResult result;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
      result.error = Error(FileError::Action::kOpen, path, errno);
      return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      result.error = Error(FileError::Action::kRead, path, errno);
      return result;
    }
    if (S_ISDIR(st.st_mode)) {
      result.error = Error(FileError::Action::kOpen, path, EISDIR);
      return result;
    }
    result.size = static_cast<std::uint64_t>(st.st_size);
    if (result.size > limit) {
      result.status = ReadResult::Status::kTooBig;
      return result;
    }
    // Read up to one byte past the limit, in case the file grew since fstat.
    result.bytes.resize(static_cast<std::size_t>(result.size));
    std::size_t got = 0;
    for (;;) {
      if (got == result.bytes.size()) {
        if (result.bytes.size() > limit) break;
        result.bytes.resize(result.bytes.size() + 1);
      }
      const ssize_t n = ::read(fd.get(), result.bytes.data() + got, result.bytes.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        result.error = Error(FileError::Action::kRead, path, errno);
        result.bytes.clear();
        return result;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    result.bytes.resize(got);
    result.size = got;
    if (got > limit) {
      result.bytes.clear();
      result.status = ReadResult::Status::kTooBig;
      return result;
    }
    result.status = ReadResult::Status::kOk;
    return result;
  }

  std::optional<FileError> ProbeWritable(const std::string& path) override {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) return Error(FileError::Action::kCreate, path, errno);
    return std::nullopt;
  }

  std::optional<FileError> WriteFile(const std::string& path,
                                     std::span<const std::uint8_t> bytes) override {
    if (path.empty()) return Error(FileError::Action::kCreate, path, ENOENT);
    struct stat target {};
    const bool target_exists = ::stat(path.c_str(), &target) == 0;
    if (target_exists && S_ISDIR(target.st_mode))
      return Error(FileError::Action::kCreate, path, EISDIR);

    // The temporary file lies beside the target so that the rename stays on
    // one file system and replaces the target in one step.
    std::string temp(DirectoryPartForTemp(path));
    temp += ".pixloom-XXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) return Error(FileError::Action::kCreate, path, errno);
    const mode_t mode = target_exists ? (target.st_mode & 07777) : DefaultMode();
    ::fchmod(fd.get(), mode);
    // The rename makes the replacement all-or-nothing for every reader; no
    // fsync, so that a batch of thousands of files does not wait on the disk.
    if (!WriteAll(fd.get(), bytes.data(), bytes.size())) {
      const int err = errno;
      ::unlink(temp.c_str());
      return Error(FileError::Action::kWrite, path, err);
    }
    if (::close(fd.release()) != 0) {
      const int err = errno;
      ::unlink(temp.c_str());
      return Error(FileError::Action::kWrite, path, err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      const int err = errno;
      ::unlink(temp.c_str());
      return Error(FileError::Action::kCreate, path, err);
    }
    return std::nullopt;
  }

  std::optional<FileError> RemoveFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return Error(FileError::Action::kDelete, path, errno);
    return std::nullopt;
  }

 private:
  // The folder of `path` as the file system sees it: only "/" separates here.
  static std::string DirectoryPartForTemp(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }

  static mode_t DefaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }
};

}  // namespace

std::string FileError::Message() const {
  std::string_view verb;
  switch (action) {
    case Action::kOpen: verb = "Cannot open file"; break;
    case Action::kRead: verb = "Cannot read file"; break;
    case Action::kCreate: verb = "Cannot create file"; break;
    case Action::kWrite: verb = "Cannot write file"; break;
    case Action::kDelete: verb = "Cannot delete file"; break;
  }
  std::string text(verb);
  text += " \"";
  text += path;
  text += "\"";
  if (!reason.empty()) {
    text += ": ";
    text += reason;
  }
  return text;
}

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace pixloom
