#include "core/files.h"

#include <algorithm>
#include <limits>
#include <string_view>

// What every platform's file system shares; each has its own real one
// (files_posix.cpp, files_win32.cpp).
namespace pixloom {

ReadResult FileSystem::ReadFile(const std::string& path, std::size_t limit) {
  ReadResult result;
  const std::unique_ptr<InputFile> input = OpenInput(path, result.error);
  if (!input) return result;
  result.size = input->Size();
  if (result.size > limit) {
    result.status = ReadResult::Status::kTooBig;
    return result;
  }
  // Reads up to one byte past the limit: a file that grew since it was
  // opened, or a stream that says no size, is too big when it has more.
  const std::size_t most = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
  result.bytes.resize(static_cast<std::size_t>(result.size));
  std::size_t got = 0;
  for (;;) {
    if (got == result.bytes.size()) {
      if (got >= most) break;
      result.bytes.resize(got + std::min(most - got, std::max<std::size_t>(got, 4096)));
    }
    const InputFile::Chunk chunk = input->ReadAt(got, std::span(result.bytes).subspan(got));
    if (chunk.error) {
      result.error = *chunk.error;
      result.bytes.clear();
      return result;
    }
    if (chunk.size == 0) break;
    got += chunk.size;
  }
  result.bytes.resize(got);
  result.size = got;
  if (got > limit) {
    result.bytes.clear();
    result.status = ReadResult::Status::kTooBig;
    return result;
  }
  result.status = ReadResult::Status::kOk;
  return result;
}

std::optional<FileError> FileSystem::WriteFile(const std::string& path,
                                               std::span<const std::uint8_t> bytes) {
  FileError error;
  const std::unique_ptr<OutputFile> output = CreateOutput(path, error);
  if (!output) return error;
  if (auto failed = output->Write(bytes)) return failed;
  return output->Commit();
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
