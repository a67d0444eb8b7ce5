/*
 * Takes paths apart as plain text, without touching the file system. Replacing and testing an
 * extension both rely on Extension, which ignores dots in directory names.
 */
#include "core/model/paths.h"

namespace pixloom {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == ':' || c == '/'; }

std::size_t AfterLastSeparator(std::string_view path) {
  // i stays one ahead of the character tested, so the unsigned count stops at 0 without wrapping.
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return 0;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view Extension(std::string_view path) {
  const std::size_t name = AfterLastSeparator(path);
  const std::size_t dot = path.rfind('.');
  // In "a.b/c" the dot lies before the name, so there is no extension; in ".tmp" the whole name is
  // one.
  if (dot == std::string_view::npos || dot < name) return {};
  return path.substr(dot);
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  std::string result(path.substr(0, path.size() - Extension(path).size()));
  result += extension;
  return result;
}

std::string_view DirectoryPart(std::string_view path) {
  return path.substr(0, AfterLastSeparator(path));
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool HasExtension(std::string_view path, std::string_view extension) {
  return EqualsIgnoringAsciiCase(Extension(path), extension);
}

}  // namespace pixloom
