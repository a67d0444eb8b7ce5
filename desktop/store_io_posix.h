// The store's own copies of POSIX helpers core/files_posix.cpp keeps to
// itself (its Fd, FolderOf and WriteAll): here until core offers them. The
// store's FolderOf differs from core's: "." for a bare name and "/" for a
// name in the root, never a trailing "/".
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

namespace pixloom::store_io {

// An open file descriptor, closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The folder a path names a file in: "." without a "/", "/" for one in the
// root.
std::string FolderOf(const std::string& path);

// Writes all of `bytes`, going on after short writes and interruptions;
// false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace pixloom::store_io
