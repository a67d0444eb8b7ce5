/*
 * Compares two UTF-8 names by the file they reach.
 */
#include "core/files/same_file.h"

#include <filesystem>
#include <system_error>

namespace pixloom {

bool SameFile(const std::string& a, const std::string& b) {
  const auto path = [](const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
  };
  std::error_code ignored;
  // On an error equivalent returns false, so names that cannot be looked up count as different.
  return std::filesystem::equivalent(path(a), path(b), ignored);
}

}  // namespace pixloom
