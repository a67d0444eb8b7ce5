// What the real file systems of every platform share, in files.cpp; each
// platform's own calls stay in files_posix.cpp and files_win32.cpp. Not for
// use outside the file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/files/files.h"
#include "core/result.h"

namespace pixloom::files_shared {

// A file written in place keeps the old bytes its new content covers, so that
// it can be put back when the output is given up, as long as no more than
// this is covered. Every output this program makes is smaller.
inline constexpr std::uint64_t kRestorableBytes = 64 * 1024;

// How many names a new temporary file tries before it gives up.
inline constexpr int kNameTries = 100;

// What an output answers to Write and Commit once it is over.
FileError Ended(const std::string& path);

// A name of its own for a new file in `folder` (empty, or ending in a
// separator), hidden and random: ".pixloom-" and six letters or digits.
std::string RandomNameIn(std::string_view folder);

// The running program's number, which the random names are seeded with.
// Each platform has its own.
unsigned ProcessNumber();

// The platform's side of a file written in place: reads and writes at any
// position, its length, flushing and closing. A failure gives the system's
// words for it. The file is closed when this goes.
class PlaceFile {
 public:
  virtual ~PlaceFile() = default;

  // Fills `out` from `offset` on, stopping early only at the end of the
  // file: the count read.
  virtual Result<std::size_t, std::string> ReadFully(std::uint64_t offset,
                                                     std::span<std::uint8_t> out) = 0;
  // Writes all of `bytes` at `offset`.
  virtual Result<void, std::string> WriteAll(std::uint64_t offset,
                                             std::span<const std::uint8_t> bytes) = 0;
  // Cuts the file to `size` bytes, or makes it that long.
  virtual Result<void, std::string> Resize(std::uint64_t size) = 0;
  // Hands what was written to the disk where the platform's outputs do so.
  virtual Result<void, std::string> Flush() = 0;
  // Closes the file; it is closed even when that fails.
  virtual Result<void, std::string> Close() = 0;
};

// Writes a regular file over its old content (a file of several names, or
// one in a folder where no temporary file can be made). The old bytes each
// write covers are kept first, so that a failed or given-up output puts the
// file back as it was. At most kRestorableBytes of them are kept: once more
// of the old file than that has been written over, it cannot be put back,
// and a failure leaves it holding part of the new content. `path` is the
// caller's name for it, for messages; `old_size` its length when opened.
std::unique_ptr<OutputFile> MakeInPlaceOutput(std::string path, std::unique_ptr<PlaceFile> file,
                                              std::uint64_t old_size);

}  // namespace pixloom::files_shared
