#include "core/files/files.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/files_shared.h"

// What every platform's file system shares; each has its own real one
// (files_posix.cpp, files_win32.cpp).
namespace pixloom {
namespace {

// The start of a file error's message, in the order of FileError::Action.
constexpr std::string_view kActionTexts[] = {
    "Cannot open file",  "Cannot read file",   "Cannot create file",
    "Cannot write file", "Cannot delete file",
};
static_assert(std::size(kActionTexts) == static_cast<std::size_t>(FileError::Action::kCount),
              "one text for each action");

}  // namespace

Result<FileContents, FileError> FileSystem::ReadFile(const std::string& path, std::size_t limit) {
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
  const std::string_view verb = kActionTexts[static_cast<std::size_t>(action)];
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

namespace files_shared {

FileError Ended(const std::string& path) {
  return FileError{FileError::Action::kWrite, path, "The output is already closed"};
}

std::string RandomNameIn(std::string_view folder) {
  static constexpr std::string_view kNameChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::minstd_rand random(std::random_device{}() ^ ProcessNumber());
  std::string name(folder);
  name += ".pixloom-";
  for (int i = 0; i < 6; ++i) name += kNameChars[random() % kNameChars.size()];
  return name;
}

namespace {

class InPlaceOutput final : public OutputFile {
 public:
  InPlaceOutput(std::string path, std::unique_ptr<PlaceFile> file, std::uint64_t old_size)
      : path_(std::move(path)), file_(std::move(file)), old_size_(old_size) {}
  ~InPlaceOutput() override {
    if (file_) Restore();
  }

  Result<void, FileError> Write(std::span<const std::uint8_t> bytes) override {
    if (!file_) return Fail(ended_);
    const std::uint64_t end = written_ + bytes.size();
    const std::uint64_t covered = std::min(end, old_size_);  // old bytes written over
    if (restorable_ && covered > kRestorableBytes) {
      restorable_ = false;
      saved_ = {};
    }
    if (restorable_ && covered > saved_.size()) {
      const std::size_t from = saved_.size();
      saved_.resize(static_cast<std::size_t>(covered));
      Result<std::size_t, std::string> got =
          file_->ReadFully(from, std::span(saved_).subspan(from));
      if (!got) {
        saved_.resize(from);
        return Failed(std::move(got).error());
      }
      if (from + *got < saved_.size()) {
        // Another program shortened the file meanwhile; it ends here now.
        saved_.resize(from + *got);
        old_size_ = saved_.size();
      }
    }
    if (auto put = file_->WriteAll(written_, bytes); !put) return Failed(std::move(put).error());
    written_ = end;
    return {};
  }

  Result<void, FileError> Commit() override {
    if (!file_) return Fail(ended_);
    if (auto cut = file_->Resize(written_); !cut) return Failed(std::move(cut).error());
    if (auto flushed = file_->Flush(); !flushed) return Failed(std::move(flushed).error());
    Result<void, std::string> closed = file_->Close();
    file_.reset();
    if (!closed) {
      ended_ = FileError{FileError::Action::kWrite, path_, std::move(closed).error()};
      return Fail(ended_);
    }
    ended_ = Ended(path_);
    return {};
  }

 private:
  Failure<FileError> Failed(std::string reason) {
    Restore();
    ended_ = FileError{FileError::Action::kWrite, path_, std::move(reason)};
    return Fail(ended_);
  }

  // Puts the old bytes back and the old length, then closes. Nothing else
  // can be done when that fails too, or when too much was written to keep.
  void Restore() {
    if (restorable_) {
      const bool put_back = file_->WriteAll(0, saved_).ok();
      if (!file_->Resize(old_size_) || !put_back) {
        // Nothing more can be done; the file holds what the failure left.
      }
    }
    file_.reset();
  }

  std::string path_;
  std::unique_ptr<PlaceFile> file_;  // none once the output is over
  std::uint64_t old_size_;
  std::uint64_t written_ = 0;
  bool restorable_ = true;
  std::vector<std::uint8_t> saved_;  // the old bytes written over so far
  FileError ended_;                  // what Write and Commit answer once the output is over
};

}  // namespace

std::unique_ptr<OutputFile> MakeInPlaceOutput(std::string path, std::unique_ptr<PlaceFile> file,
                                              std::uint64_t old_size) {
  return std::make_unique<InPlaceOutput>(std::move(path), std::move(file), old_size);
}

}  // namespace files_shared

}  // namespace pixloom
