#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace pixloom::testing {
namespace {
bool Listed(const std::vector<std::string>& list, const std::string& path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}
}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pixloom-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool FaultyFileSystem::IsFile(const std::string& path) { return RealFileSystem().IsFile(path); }

ReadResult FaultyFileSystem::ReadFile(const std::string& path, std::size_t limit) {
  if (Listed(unreadable, path)) {
    ReadResult r;
    r.error = FileError{FileError::Action::kOpen, path, "The file is in use by another process"};
    return r;
  }
  return RealFileSystem().ReadFile(path, limit);
}

std::optional<FileError> FaultyFileSystem::ProbeWritable(const std::string& path) {
  if (Listed(unwritable, path))
    return FileError{FileError::Action::kCreate, path, "Access is denied"};
  return RealFileSystem().ProbeWritable(path);
}

std::optional<FileError> FaultyFileSystem::WriteFile(const std::string& path,
                                                     std::span<const std::uint8_t> bytes) {
  writes.push_back(path);
  if (Listed(unwritable, path))
    return FileError{FileError::Action::kCreate, path, "Access is denied"};
  return RealFileSystem().WriteFile(path, bytes);
}

std::optional<FileError> FaultyFileSystem::RemoveFile(const std::string& path) {
  if (Listed(undeletable, path))
    return FileError{FileError::Action::kDelete, path, "Access is denied"};
  return RealFileSystem().RemoveFile(path);
}

}  // namespace pixloom::testing
