/*
 * Asks the system for the running program's path: through a growing buffer on Windows, through the
 * /proc/self/exe link elsewhere.
 */
#include "desktop/program_path.h"

#ifdef _WIN32
#include <windows.h>

#include "core/win32_text.h"
#else
#include <unistd.h>

#include <climits>
#endif

namespace pixloom {

std::string ProgramFilePath() {
#ifdef _WIN32
  // Long paths are allowed: the buffer grows until the whole name fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A length equal to the buffer's size means the name was cut short, so the loop tries again
    // with twice the room.
    if (length < path.size()) return Utf8FromWide(std::wstring_view(path.data(), length));
    path.resize(path.size() * 2);
  }
#else
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
#endif
}

}  // namespace pixloom
