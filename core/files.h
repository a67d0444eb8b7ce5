// The file operations the runs need, behind a small interface so that tests
// can make any of them fail. The real one writes every output whole: first to
// a temporary file beside the target, then renamed over it, so an existing
// file stays intact until its replacement is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pixloom {

// A failure the platform reported: what was tried, on which file, and why.
struct FileError {
  enum class Action { kOpen, kRead, kCreate, kWrite, kDelete };
  Action action = Action::kOpen;
  std::string path;
  std::string reason;  // the system's words, e.g. "No such file or directory"

  // "Cannot open file "PATH": REASON" and the like; names the file.
  std::string Message() const;
};

struct ReadResult {
  enum class Status { kOk, kTooBig, kFailed };
  Status status = Status::kFailed;
  std::vector<std::uint8_t> bytes;  // the whole file when kOk
  std::uint64_t size = 0;           // the file's size when kOk or kTooBig
  FileError error;                  // when kFailed
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when `path` names an existing file; a folder does not count.
  virtual bool IsFile(const std::string& path) = 0;

  // Opens the file, takes its size, and reads it whole unless it is larger
  // than `limit` bytes (then kTooBig, nothing read).
  virtual ReadResult ReadFile(const std::string& path, std::size_t limit) = 0;

  // Opens an existing file for writing without changing it, to learn whether
  // it could be replaced.
  virtual std::optional<FileError> ProbeWritable(const std::string& path) = 0;

  // Creates or replaces `path` with exactly `bytes`, whole or not at all.
  virtual std::optional<FileError> WriteFile(const std::string& path,
                                             std::span<const std::uint8_t> bytes) = 0;

  virtual std::optional<FileError> RemoveFile(const std::string& path) = 0;
};

// The machine's own file system.
FileSystem& RealFileSystem();

}  // namespace pixloom
