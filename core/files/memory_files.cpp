/*
 * Keeps whole files as byte vectors in one map, which the file system object owns and its inputs
 * and outputs refer to. Opening an input looks the name up once and ties the reader to the bytes
 * in the map, without copying them. Creating an output leaves the map alone: the writer gathers
 * its own bytes, and Commit moves them in under the name. The map must outlive every input and
 * output made from it.
 */
#include "core/files/memory_files.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

namespace pixloom {
namespace {

// What a missing file is reported with, in the real file system's words.
constexpr std::string_view kNoSuchFile = "No such file or directory";

class MemoryInput final : public InputFile {
 public:
  explicit MemoryInput(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  Result<std::size_t, FileError> ReadAt(std::uint64_t offset,
                                        std::span<std::uint8_t> out) override {
    // Checked first so that the subtraction below cannot wrap. With 10 bytes held, offset 10 gives
    // 0, and offset 8 with room for 5 gives 2.
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t count =
        std::min(out.size(), bytes_.size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
    return count;
  }

 private:
  // A std::map keeps its elements in place while other names come and go, so this reference holds
  // until its own entry is erased.
  const std::vector<std::uint8_t>& bytes_;
};

class MemoryOutput final : public OutputFile {
 public:
  MemoryOutput(std::map<std::string, std::vector<std::uint8_t>>& files, std::string path)
      : files_(files), path_(std::move(path)) {}
  Result<void, FileError> Write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {};
  }
  Result<void, FileError> Commit() override {
    // Makes the entry if the name is new. Otherwise the existing vector takes the new content,
    // which an input already open on that name then reads.
    files_[path_] = std::move(bytes_);
    return {};
  }

 private:
  std::map<std::string, std::vector<std::uint8_t>>& files_;
  std::string path_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

bool MemoryFiles::IsFile(const std::string& path) { return files.contains(path); }

Result<std::unique_ptr<InputFile>, FileError> MemoryFiles::OpenInput(const std::string& path) {
  const auto found = files.find(path);
  if (found == files.end())
    return Fail(FileError{FileError::Action::kOpen, path, std::string(kNoSuchFile)});
  return std::unique_ptr<InputFile>(std::make_unique<MemoryInput>(found->second));
}

Result<void, FileError> MemoryFiles::ProbeWritable(const std::string&) { return {}; }

Result<std::unique_ptr<OutputFile>, FileError> MemoryFiles::CreateOutput(const std::string& path) {
  return std::unique_ptr<OutputFile>(std::make_unique<MemoryOutput>(files, path));
}

Result<std::unique_ptr<OutputFile>, FileError> MemoryFiles::CreateOwnFile(const std::string& path) {
  return CreateOutput(path);
}

Result<void, FileError> MemoryFiles::RemoveFile(const std::string& path) {
  if (files.erase(path) == 0)
    return Fail(FileError{FileError::Action::kDelete, path, std::string(kNoSuchFile)});
  return {};
}

}  // namespace pixloom
