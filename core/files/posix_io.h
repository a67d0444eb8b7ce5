// Small helpers for code that works with POSIX file descriptors directly: an
// owner that closes one, writing all of a buffer, a path's folder, and
// following symbolic links. Each fails with the system's errno.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "core/system_error.h"

namespace pixloom {

// Owns a file descriptor, and closes it when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(other.release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, without looking at the outcome, and
  // holds `fd` instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes the descriptor; fails when close reported an error (the
  // descriptor is gone either way). Done when none was held.
  Result<void, SystemError> Close() {
    const int fd = release();
    if (fd >= 0 && ::close(fd) != 0) return Fail(SystemError{errno});
    return {};
  }

 private:
  int fd_;
};

// For WriteAll: write at the descriptor's position, and move it on.
inline constexpr off_t kAtPosition = -1;

// Writes all of `bytes`, at `offset` or at the descriptor's position, going
// on after short writes and interruptions.
inline Result<void, SystemError> WriteAll(int fd, std::span<const std::uint8_t> bytes,
                                          off_t offset = kAtPosition) {
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n =
        offset == kAtPosition ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError{errno});
    }
    if (n == 0) return Fail(SystemError{EIO});
    data += n;
    size -= static_cast<std::size_t>(n);
    if (offset != kAtPosition) offset += n;
  }
  return {};
}

inline Result<void, SystemError> WriteAll(int fd, std::string_view text) {
  return WriteAll(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The folder of `path` as the file system sees it, "/" its only separator:
// everything up to and including the last "/", or empty when there is none
// (the current folder).
inline std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// As many symbolic links as one path may pass through, as the kernel allows.
inline constexpr int kMaxLinkHops = 40;

// The text a symbolic link holds.
inline Result<std::string, SystemError> ReadLink(const std::string& link) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) return Fail(SystemError{errno});
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The name at the end of a chain of symbolic links, and what is there.
struct LinkEnd {
  std::string path;
  // What lstat found at `path`, none when nothing is there: a dangling link's
  // missing name, or an empty link, which leaves `path` at the link itself.
  std::optional<struct stat> found;
};

// Follows `path` through symbolic links to the name at the end of the chain:
// an existing file or folder, or the missing name a dangling link points at.
// A relative link target counts from the link's own folder; an empty one
// counts as a missing name. Fails with the errno of a name that cannot be
// looked at or read other than ENOENT, or ELOOP when the chain is longer
// than `max_hops` links.
inline Result<LinkEnd, SystemError> FollowLinks(std::string path, int max_hops = kMaxLinkHops) {
  const auto missing = [&path](int err) -> Result<LinkEnd, SystemError> {
    if (err != ENOENT) return Fail(SystemError{err});
    return LinkEnd{std::move(path), std::nullopt};
  };
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return missing(errno);
    if (!S_ISLNK(st.st_mode)) return LinkEnd{std::move(path), st};
    if (hops == max_hops) return Fail(SystemError{ELOOP});
    Result<std::string, SystemError> target = ReadLink(path);
    if (!target) return missing(target.error().code);
    if (target->empty()) return missing(ENOENT);
    path = target->front() == '/' ? *std::move(target) : FolderOf(path) + *target;
  }
}

}  // namespace pixloom
