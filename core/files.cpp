#include "core/files.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

// What every platform's file system shares; each has its own real one
// (files_posix.cpp, files_win32.cpp).
namespace pixloom {

Result<FileContents, FileError> FileSystem::ReadFile(const std::string& path,
                                                     std::size_t limit) {
  Result<std::unique_ptr<InputFile>, FileError> opened = OpenInput(path);
  if (!opened) return Fail(std::move(opened).error());
  InputFile& input = **opened;
  FileContents contents;
  contents.size = input.Size();
  if (contents.size > limit) {
    contents.too_big = true;
    return contents;
  }
  // Reads up to one byte past the limit: a file that grew since it was
  // opened, or a stream that says no size, is too big when it has more.
  const std::size_t most = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
  std::vector<std::uint8_t>& bytes = contents.bytes;
  bytes.resize(static_cast<std::size_t>(contents.size));
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got >= most) break;
      bytes.resize(got + std::min(most - got, std::max<std::size_t>(got, 4096)));
    }
    const Result<std::size_t, FileError> chunk = input.ReadAt(got, std::span(bytes).subspan(got));
    if (!chunk) return Fail(chunk.error());
    if (*chunk == 0) break;
    got += *chunk;
  }
  bytes.resize(got);
  contents.size = got;
  if (got > limit) {
    bytes.clear();
    contents.too_big = true;
  }
  return contents;
}

Result<void, FileError> FileSystem::WriteFile(const std::string& path,
                                              std::span<const std::uint8_t> bytes) {
  Result<std::unique_ptr<OutputFile>, FileError> output = CreateOutput(path);
  if (!output) return Fail(std::move(output).error());
  if (Result<void, FileError> written = (*output)->Write(bytes); !written) return written;
  return (*output)->Commit();
}

std::string FileError::Message() const {
  std::string_view verb;
  switch (action) {
    case Action::kOpen:
      verb = "Cannot open file";
      break;
    case Action::kRead:
      verb = "Cannot read file";
      break;
    case Action::kCreate:
      verb = "Cannot create file";
      break;
    case Action::kWrite:
      verb = "Cannot write file";
      break;
    case Action::kDelete:
      verb = "Cannot delete file";
      break;
  }
  std::string text(verb);
  text += " \"";
  text += path;
  text += "\"";
  if (!reason.empty()) {
    text += ": ";
    text += reason;
  }
  return text;
}

}  // namespace pixloom
