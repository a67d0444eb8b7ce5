// Files held in memory, by name: the file system of the page, whose files
// live for one call, and of the fuzz targets and tests that run the real runs
// without touching the disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/files.h"

namespace pixloom {

// Every name is a file; there are no folders, and no name is refused. An
// output becomes its file's content at Commit, as on the real file system,
// and an output given up without Commit leaves the file as it was. An open
// input reads its file as it is at each read, and is not read once its file
// is removed.
class MemoryFiles final : public FileSystem {
 public:
  // The files, by name: put inputs here, find outputs here.
  std::map<std::string, std::vector<std::uint8_t>> files;

  bool IsFile(const std::string& path) override;
  Result<std::unique_ptr<InputFile>, FileError> OpenInput(const std::string& path) override;
  Result<void, FileError> ProbeWritable(const std::string& path) override;
  Result<std::unique_ptr<OutputFile>, FileError> CreateOutput(const std::string& path) override;
  Result<std::unique_ptr<OutputFile>, FileError> CreateOwnFile(const std::string& path) override;
  Result<void, FileError> RemoveFile(const std::string& path) override;
};

}  // namespace pixloom
