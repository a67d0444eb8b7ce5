#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>

namespace pixloom::testing {
namespace {
bool Listed(const std::vector<std::string>& list, const std::string& path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}
}  // namespace

TempDir::TempDir() {
  // A new folder of a random name that no other test has, made by us alone.
  static std::mt19937_64 random(std::random_device{}());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int tries = 0; tries < 100; ++tries) {
    const std::filesystem::path candidate = base / ("pixloom-test-" + std::to_string(random()));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  ADD_FAILURE() << "cannot make a temporary folder in " << base;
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
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

namespace {

class FailingInput final : public InputFile {
 public:
  FailingInput(std::unique_ptr<InputFile> real, std::string path, std::uint64_t fails_at)
      : real_(std::move(real)), path_(std::move(path)), fails_at_(fails_at) {}

  std::uint64_t Size() const override { return real_->Size(); }

  Chunk ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset >= fails_at_)
      return Chunk{0, FileError{FileError::Action::kRead, path_, "Input/output error"}};
    const std::uint64_t before_failure = fails_at_ - offset;  // a read stops where they fail
    return real_->ReadAt(offset, out.first(std::min<std::uint64_t>(out.size(), before_failure)));
  }

 private:
  std::unique_ptr<InputFile> real_;
  std::string path_;
  std::uint64_t fails_at_;
};

class FullOutput final : public OutputFile {
 public:
  FullOutput(std::unique_ptr<OutputFile> real, std::string path, std::size_t room)
      : real_(std::move(real)), path_(std::move(path)), room_(room) {}

  std::optional<FileError> Write(std::span<const std::uint8_t> bytes) override {
    if (!real_) return Full();
    if (bytes.size() <= room_) {
      room_ -= bytes.size();
      return real_->Write(bytes);
    }
    if (auto error = real_->Write(bytes.first(room_))) return error;
    real_.reset();  // given up: the old file stays
    return Full();
  }

  std::optional<FileError> Commit() override {
    if (!real_) return Full();
    return real_->Commit();
  }

 private:
  FileError Full() const {
    return FileError{FileError::Action::kWrite, path_, "No space left on device"};
  }

  std::unique_ptr<OutputFile> real_;
  std::string path_;
  std::size_t room_;
};

// CreateOutput and CreateOwnFile of the real file system (`make`), failing
// where `files` is told to.
std::unique_ptr<OutputFile> Create(FaultyFileSystem& files, const std::string& path,
                                   FileError& error,
                                   std::unique_ptr<OutputFile> (FileSystem::*make)(
                                       const std::string&, FileError&)) {
  files.writes.push_back(path);
  if (Listed(files.unwritable, path)) {
    error = FileError{FileError::Action::kCreate, path, "Access is denied"};
    return nullptr;
  }
  std::unique_ptr<OutputFile> output = (RealFileSystem().*make)(path, error);
  const auto full = files.full_after.find(path);
  if (output && full != files.full_after.end())
    return std::make_unique<FullOutput>(std::move(output), path, full->second);
  return output;
}

}  // namespace

bool FaultyFileSystem::IsFile(const std::string& path) { return RealFileSystem().IsFile(path); }

std::unique_ptr<InputFile> FaultyFileSystem::OpenInput(const std::string& path, FileError& error) {
  if (Listed(unreadable, path)) {
    error = FileError{FileError::Action::kOpen, path, "The file is in use by another process"};
    return nullptr;
  }
  std::unique_ptr<InputFile> input = RealFileSystem().OpenInput(path, error);
  const auto fails = read_fails_at.find(path);
  if (input && fails != read_fails_at.end())
    return std::make_unique<FailingInput>(std::move(input), path, fails->second);
  return input;
}

std::optional<FileError> FaultyFileSystem::ProbeWritable(const std::string& path) {
  if (Listed(unwritable, path))
    return FileError{FileError::Action::kCreate, path, "Access is denied"};
  return RealFileSystem().ProbeWritable(path);
}

std::unique_ptr<OutputFile> FaultyFileSystem::CreateOutput(const std::string& path,
                                                           FileError& error) {
  return Create(*this, path, error, &FileSystem::CreateOutput);
}

std::unique_ptr<OutputFile> FaultyFileSystem::CreateOwnFile(const std::string& path,
                                                            FileError& error) {
  return Create(*this, path, error, &FileSystem::CreateOwnFile);
}

std::optional<FileError> FaultyFileSystem::RemoveFile(const std::string& path) {
  if (Listed(undeletable, path))
    return FileError{FileError::Action::kDelete, path, "Access is denied"};
  return RealFileSystem().RemoveFile(path);
}

}  // namespace pixloom::testing
