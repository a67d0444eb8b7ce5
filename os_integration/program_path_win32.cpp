#include "os_integration/program_path.h"

#include <windows.h>

#include "core/system/win32_text.h"

namespace pixloom {

std::string ProgramFilePath() {
  // Long paths are allowed: the buffer grows until the whole name fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return Utf8FromWide(std::wstring_view(path.data(), length));
    path.resize(path.size() * 2);
  }
}

}  // namespace pixloom
