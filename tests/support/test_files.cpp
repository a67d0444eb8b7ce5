/*
 * Backs the tests' file helpers with real files, and adds failures on request. FaultyFileSystem
 * looks a path up in its public lists and maps, answers with an error when it is listed, and
 * otherwise forwards to the real file system; an opened file with a failure point is handed out
 * inside FailingInput or FullOutput. Paths match as exact strings, so a test has to spell them as
 * the program does. The FIFO reader works from a thread, and its bytes are read after that thread
 * has been joined.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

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
    // True comes back only when this call made the folder. A name that already exists gives false
    // and leads to another try, so the destructor cannot delete a folder that belonged to someone
    // else.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  ADD_FAILURE() << "cannot make a temporary folder in " << base;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Raw buffer iterators keep whitespace and zero bytes. A file that cannot be opened reads as
  // empty, the same as an empty file.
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

// With a failure offset of 10, a read of 20 bytes at offset 4 is cut to 6 bytes and succeeds, and
// the next one at 10 fails. Size still reports the full length.
class FailingInput final : public InputFile {
 public:
  FailingInput(std::unique_ptr<InputFile> real, std::string path, std::uint64_t fails_at)
      : real_(std::move(real)), path_(std::move(path)), fails_at_(fails_at) {}

  std::uint64_t Size() const override { return real_->Size(); }

  Result<std::size_t, FileError> ReadAt(std::uint64_t offset,
                                        std::span<std::uint8_t> out) override {
    if (offset >= fails_at_)
      return Fail(FileError{FileError::Action::kRead, path_, "Input/output error"});
    const std::uint64_t before_failure = fails_at_ - offset;  // a read stops where they fail
    return real_->ReadAt(offset, out.first(std::min<std::uint64_t>(out.size(), before_failure)));
  }

 private:
  std::unique_ptr<InputFile> real_;
  std::string path_;
  std::uint64_t fails_at_;
};

// With room for 10 bytes, writes of 6 and 4 succeed. After 6, a write of 5 stores 4 more bytes,
// drops the real output and fails; Write and Commit then keep returning the same error.
class FullOutput final : public OutputFile {
 public:
  FullOutput(std::unique_ptr<OutputFile> real, std::string path, std::size_t room)
      : real_(std::move(real)), path_(std::move(path)), room_(room) {}

  Result<void, FileError> Write(std::span<const std::uint8_t> bytes) override {
    if (!real_) return Full();
    if (bytes.size() <= room_) {
      room_ -= bytes.size();
      return real_->Write(bytes);
    }
    if (auto written = real_->Write(bytes.first(room_)); !written) return written;
    real_.reset();  // given up: the old file stays
    return Full();
  }

  Result<void, FileError> Commit() override {
    if (!real_) return Full();
    return real_->Commit();
  }

 private:
  Failure<FileError> Full() const {
    return Fail(FileError{FileError::Action::kWrite, path_, "No space left on device"});
  }

  std::unique_ptr<OutputFile> real_;
  std::string path_;
  std::size_t room_;
};

// CreateOutput and CreateOwnFile of the real file system (`make`), failing
// where `files` is told to.
Result<std::unique_ptr<OutputFile>, FileError> Create(
    FaultyFileSystem& files, const std::string& path,
    Result<std::unique_ptr<OutputFile>, FileError> (FileSystem::*make)(const std::string&)) {
  // Noted before any check, so refused attempts are in the list too.
  files.writes.push_back(path);
  if (Listed(files.unwritable, path))
    return Fail(FileError{FileError::Action::kCreate, path, "Access is denied"});
  Result<std::unique_ptr<OutputFile>, FileError> output = (RealFileSystem().*make)(path);
  const auto full = files.full_after.find(path);
  // A failure of the real file system is passed on unchanged; only an output that was opened gets
  // the limit.
  if (output && full != files.full_after.end())
    return std::unique_ptr<OutputFile>(
        std::make_unique<FullOutput>(std::move(*output), path, full->second));
  return output;
}

}  // namespace

bool FaultyFileSystem::IsFile(const std::string& path) { return RealFileSystem().IsFile(path); }

Result<std::unique_ptr<InputFile>, FileError> FaultyFileSystem::OpenInput(
    const std::string& path) {
  if (Listed(unreadable, path))
    return Fail(FileError{FileError::Action::kOpen, path, "The file is in use by another process"});
  Result<std::unique_ptr<InputFile>, FileError> input = RealFileSystem().OpenInput(path);
  const auto fails = read_fails_at.find(path);
  if (input && fails != read_fails_at.end())
    return std::unique_ptr<InputFile>(
        std::make_unique<FailingInput>(std::move(*input), path, fails->second));
  return input;
}

Result<void, FileError> FaultyFileSystem::ProbeWritable(const std::string& path) {
  if (Listed(unwritable, path))
    return Fail(FileError{FileError::Action::kCreate, path, "Access is denied"});
  return RealFileSystem().ProbeWritable(path);
}

Result<std::unique_ptr<OutputFile>, FileError> FaultyFileSystem::CreateOutput(
    const std::string& path) {
  return Create(*this, path, &FileSystem::CreateOutput);
}

Result<std::unique_ptr<OutputFile>, FileError> FaultyFileSystem::CreateOwnFile(
    const std::string& path) {
  return Create(*this, path, &FileSystem::CreateOwnFile);
}

Result<void, FileError> FaultyFileSystem::RemoveFile(const std::string& path) {
  if (Listed(undeletable, path))
    return Fail(FileError{FileError::Action::kDelete, path, "Access is denied"});
  return RealFileSystem().RemoveFile(path);
}

#ifndef _WIN32
// The members are initialised in declaration order, thread last, so the thread finds the
// descriptor and the buffer ready. Opening a FIFO for reading with O_NONBLOCK returns at once,
// without a writer.
FifoReader::FifoReader(const std::string& path)
    : path_(path),
      fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
      thread_([this] { Read(); }) {}

// Joins the thread, since destroying a joinable std::thread ends the process.
FifoReader::~FifoReader() { Received(); }

// The first call joins the thread; later calls find nothing to join and return the same bytes.
std::vector<std::uint8_t> FifoReader::Received() {
  if (thread_.joinable()) {
    // A writer that comes and goes wakes a reader still waiting for one.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    thread_.join();
  }
  return received_;
}

void FifoReader::Read() {
  if (fd_ < 0) return;
  // Woken by the first bytes, or by a writer that came and went; before
  // any writer came, a read would see the end at once.
  pollfd wait{fd_, POLLIN, 0};
  while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  std::uint8_t buffer[8192];
  for (;;) {
    // Blocking again by now, so an idle writer makes this wait, and zero means that the last
    // writer has closed.
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received_.insert(received_.end(), buffer, buffer + n);
  }
  ::close(fd_);
}
#endif

}  // namespace pixloom::testing
