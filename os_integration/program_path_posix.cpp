/*
 * Finds the program through Linux's /proc/self/exe link; a result filling the whole buffer may be
 * cut short, so it counts as failure.
 */
#include "os_integration/program_path.h"

#include <unistd.h>

#include <climits>

namespace pixloom {

std::string ProgramFilePath() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

}  // namespace pixloom
