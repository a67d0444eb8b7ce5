// The long full path of Windows, from the system: kept apart from the rest of
// the command line, whose names the system's headers would rename.
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/system/win32_text.h"
#include "os_integration/command_line.h"

namespace pixloom {

// The system's own: the path made absolute against `current_dir` unless it
// is absolute already (a drive or a share), then each existing component in
// its long form and as the file system spells it; a missing path keeps the
// full form. A trailing separator goes, but that of a drive's root.
std::string LongFullPath(std::string_view arg, std::string_view current_dir) {
  std::string joined(arg);
  const bool absolute =
      (arg.size() >= 2 && arg[1] == ':') || arg.starts_with("\\\\") || arg.starts_with("//");
  if (!absolute && !arg.starts_with('\\') && !arg.starts_with('/')) {
    joined = std::string(current_dir);
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') joined += '\\';
    joined += arg;
  } else if (!absolute && current_dir.size() >= 2 && current_dir[1] == ':') {
    joined = std::string(current_dir.substr(0, 2)) + std::string(arg);  // the drive's root
  }
  const std::wstring wide = WideFromUtf8(joined);
  std::wstring full(std::max<DWORD>(::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), 1),
                    L'\0');
  const DWORD full_length =
      ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (full_length == 0 || full_length >= full.size()) return joined;
  full.resize(full_length);
  std::wstring long_form(std::max<DWORD>(::GetLongPathNameW(full.c_str(), nullptr, 0), 1), L'\0');
  const DWORD long_length =
      ::GetLongPathNameW(full.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
  std::wstring result =
      long_length > 0 && long_length < long_form.size() ? long_form.substr(0, long_length) : full;
  while (result.size() > 3 && (result.back() == L'\\' || result.back() == L'/')) result.pop_back();
  return Utf8FromWide(result);
}

}  // namespace pixloom
