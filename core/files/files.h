// The file operations the runs need, behind a small interface so that tests
// can make any of them fail.
//
// Replacing a file replaces what it holds, and keeps everything that
// replacing its content would keep. The real file system writes an output
// whole, first to a temporary file beside it and then renamed over it, so
// that an existing file stays intact until its replacement is complete. A
// symbolic link is followed and its target replaced that way; a replaced
// file keeps its permission bits and, where the program may set it, its
// owner. A path that is no regular file (a device, a FIFO), a file with more
// than one name (a hard link), and a writable file in a folder where no
// temporary file can be made, are written in place. Where the system can make
// a file without a name, the new content gets one only once it is complete,
// so that a program killed halfway leaves no temporary file behind.
//
// A file whose name the program chose itself (the backup's temporary file) is
// made anew instead: whatever holds that name, a file, a symbolic link or a
// FIFO, is replaced by a new regular file, and nothing a link points to is
// ever written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace pixloom {

// A failure the platform reported: what was tried, on which file, and why.
struct FileError {
  // What could not be done; kCount is the number of actions, not one of them.
  enum class Action { kOpen, kRead, kCreate, kWrite, kDelete, kCount };
  Action action = Action::kOpen;
  std::string path;
  std::string reason;  // the system's words, e.g. "No such file or directory"

  // "Cannot open file "PATH": REASON" and the like; names the file.
  std::string Message() const;
  friend bool operator==(const FileError&, const FileError&) = default;
};

// An input file opened for reading: its size when opened, and reads at any
// position, so that a run can go over a file of any size twice in a small
// buffer.
class InputFile {
 public:
  virtual ~InputFile() = default;

  // The size the file had when it was opened.
  virtual std::uint64_t Size() const = 0;

  // Reads up to `out.size()` bytes from `offset` on: the count read, 0 at the
  // end of the file.
  virtual Result<std::size_t, FileError> ReadAt(std::uint64_t offset,
                                                std::span<std::uint8_t> out) = 0;
};

// An output file being written. A file replaced through a temporary file
// shows nothing of it until Commit; one written in place is put back as it
// was when the output is given up without Commit (a device or a FIFO keeps
// what it was sent).
class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // Appends `bytes`.
  virtual Result<void, FileError> Write(std::span<const std::uint8_t> bytes) = 0;
  // Makes what was written the file's content. Once only.
  virtual Result<void, FileError> Commit() = 0;
};

// What ReadFile found in a file it could read: the whole of it, or that it
// is larger than the limit, which is no failure of the file.
struct FileContents {
  bool too_big = false;             // larger than the limit: nothing kept
  std::vector<std::uint8_t> bytes;  // the whole file, unless too big
  std::uint64_t size = 0;           // the file's size
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when `path` names an existing file; a folder does not count.
  virtual bool IsFile(const std::string& path) = 0;

  // Opens a file for reading.
  virtual Result<std::unique_ptr<InputFile>, FileError> OpenInput(const std::string& path) = 0;

  // Opens an existing file for writing without changing it, to learn whether
  // it could be replaced.
  virtual Result<void, FileError> ProbeWritable(const std::string& path) = 0;

  // Starts writing `path`, to create it or replace what it holds.
  virtual Result<std::unique_ptr<OutputFile>, FileError> CreateOutput(const std::string& path) = 0;

  // Starts writing a new regular file under `path`, a name of the program's
  // own choosing, to replace whatever holds that name at Commit: the name
  // itself, never what a link there points to, and never waiting on a FIFO.
  // A folder of that name is an error.
  virtual Result<std::unique_ptr<OutputFile>, FileError> CreateOwnFile(const std::string& path) = 0;

  virtual Result<void, FileError> RemoveFile(const std::string& path) = 0;

  // Opens the file, takes its size, and reads it whole unless it is larger
  // than `limit` bytes (then too big, nothing kept). A file that grows past
  // the limit while it is read is too big as well.
  Result<FileContents, FileError> ReadFile(const std::string& path, std::size_t limit);

  // Creates or replaces `path` with exactly `bytes`, whole or not at all.
  Result<void, FileError> WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);
};

// The machine's own file system.
FileSystem& RealFileSystem();

// Makes a write to a FIFO whose reader has gone, or past the user's
// file-size limit, fail with an error the run reports for that file, as on a
// full disk, rather than ending the program and leaving its temporary file
// behind. Called first thing by each program.
void ReportFailedWritesAsErrors();

}  // namespace pixloom
