// Files for tests: a private temporary folder, whole-file helpers, and a
// file system that fails on request (tests run as root, so permissions
// cannot stand in for a missing right).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/files/files.h"

namespace pixloom::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The full path of `name` inside the folder, as a string.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);

// The real file system, with failures injected by path and operation.
class FaultyFileSystem : public FileSystem {
 public:
  // Paths that cannot be opened, as if another program held them open.
  std::vector<std::string> unreadable;
  // Paths whose writes (probe or output) fail.
  std::vector<std::string> unwritable;
  // Paths that cannot be removed.
  std::vector<std::string> undeletable;
  // Every path given to CreateOutput or CreateOwnFile, in order.
  std::vector<std::string> writes;
  // Reads of a path at or past the offset fail, as on a damaged disk; a read
  // that starts before it stops there.
  std::map<std::string, std::uint64_t> read_fails_at;
  // Writes to a path fail once more than this many bytes in total would have
  // been written, as on a full disk. The bytes up to it are written, then
  // the real output is given up, so an old file stays as it was.
  std::map<std::string, std::size_t> full_after;

  bool IsFile(const std::string& path) override;
  Result<std::unique_ptr<InputFile>, FileError> OpenInput(const std::string& path) override;
  Result<void, FileError> ProbeWritable(const std::string& path) override;
  Result<std::unique_ptr<OutputFile>, FileError> CreateOutput(const std::string& path) override;
  Result<std::unique_ptr<OutputFile>, FileError> CreateOwnFile(const std::string& path) override;
  Result<void, FileError> RemoveFile(const std::string& path) override;
};

#ifndef _WIN32
// Reads a FIFO to its end from a thread, as `cat FIFO > out` does. It opens
// the FIFO at once, so that it is there before any output begins, and reads
// once a writer has come, or has come and gone.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool opened() const { return fd_ >= 0; }
  // What it read, once it has seen the end; called when the writing is
  // over, so that a reader that no writer came to ends too.
  std::vector<std::uint8_t> Received();

 private:
  void Read();

  std::string path_;
  int fd_;
  std::vector<std::uint8_t> received_;
  std::thread thread_;
};
#endif

}  // namespace pixloom::testing
