/*
 * Splits a path at its last "/" and hands a whole buffer to `write`, in as many calls as it takes.
 */
#include "desktop/store_io_posix.h"

#include <unistd.h>

#include <cerrno>

namespace pixloom::store_io {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A cut at 0 would leave "/x" with an empty folder name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      // A signal arrived before any byte went out, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace pixloom::store_io
