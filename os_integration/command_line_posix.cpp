// The long full path of POSIX systems, by the text alone; Windows asks the
// system (command_line_win32.cpp).
#include <string>
#include <string_view>
#include <vector>

#include "os_integration/command_line.h"

namespace pixloom {

std::string LongFullPath(std::string_view arg, std::string_view current_dir) {
  std::string joined;
  if (!arg.starts_with('/')) {
    joined = current_dir;
    joined += '/';
  }
  joined += arg;

  // Purely by the text: "." goes, ".." takes the component before it (and
  // stays at the root there), repeated separators count as one. The file
  // system here keeps names exactly as they were given, case and all, and has
  // no short forms of them, so every component stays as it is written.
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }

  if (parts.empty()) return "/";
  std::string result;
  for (std::string_view part : parts) {
    result += '/';
    result += part;
  }
  return result;
}

}  // namespace pixloom
