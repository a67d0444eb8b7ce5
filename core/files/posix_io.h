// Small helpers for code that works with POSIX file descriptors directly: an
// owner that closes one, writing all of a buffer, a path's folder, and
// following symbolic links.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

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
  // Closes the descriptor; false with errno set when close reported an error
  // (the descriptor is gone either way). True when none was held.
  bool Close() {
    const int fd = release();
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// For WriteAll: write at the descriptor's position, and move it on.
inline constexpr off_t kAtPosition = -1;

// Writes all of `bytes`, at `offset` or at the descriptor's position, going
// on after short writes and interruptions. False with errno set on failure.
inline bool WriteAll(int fd, std::span<const std::uint8_t> bytes, off_t offset = kAtPosition) {
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n =
        offset == kAtPosition ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    if (offset != kAtPosition) offset += n;
  }
  return true;
}

inline bool WriteAll(int fd, std::string_view text) {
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

// The text a symbolic link holds; false with errno set when unreadable.
inline bool ReadLink(const std::string& link, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Follows `path` through symbolic links to the name at the end of the chain:
// an existing file or folder, or the missing name a dangling link points at.
// A relative link target counts from the link's own folder; an empty one
// counts as a missing name. 0 with `st` what is found there, or an errno:
// ENOENT when nothing is there, ELOOP when the chain is longer than
// `max_hops` links.
inline int FollowLinks(std::string& path, struct stat& st, int max_hops = kMaxLinkHops) {
  for (int hops = 0;; ++hops) {
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    if (hops == max_hops) return ELOOP;
    std::string target;
    if (!ReadLink(path, target)) return errno;
    if (target.empty()) return ENOENT;
    path = target.front() == '/' ? target : FolderOf(path) + target;
  }
}

}  // namespace pixloom
