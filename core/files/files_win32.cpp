// The real file system on Windows: wide-character names throughout, and an
// output written whole to a temporary file beside its target, then moved
// over it in one step. What every platform shares is in files.cpp
// (files_shared.h).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/files.h"
#include "core/files/files_shared.h"
#include "core/model/paths.h"
#include "core/system/win32_text.h"

namespace pixloom {

unsigned files_shared::ProcessNumber() { return static_cast<unsigned>(::GetCurrentProcessId()); }

namespace {

using files_shared::Ended;

FileError Error(FileError::Action action, const std::string& path, DWORD error) {
  return FileError{action, path, SystemMessage(error)};
}

// A system call's failure: its GetLastError code.
struct Win32Error {
  DWORD code;
};

Failure<Win32Error> LastError() { return Fail(Win32Error{::GetLastError()}); }

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes the handle held, if any, without looking at the outcome.
  void Reset() {
    if (valid()) ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }
  // Closes the handle; fails when CloseHandle reported an error (the handle
  // is gone either way). Done when none was held.
  Result<void, Win32Error> Close() {
    if (valid() && !::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) return LastError();
    return {};
  }

 private:
  HANDLE handle_;
};

class Win32Input final : public InputFile {
 public:
  Win32Input(std::string path, Handle handle, std::uint64_t size)
      : path_(std::move(path)), handle_(std::move(handle)), size_(size) {}

  std::uint64_t Size() const override { return size_; }

  Result<std::size_t, FileError> ReadAt(std::uint64_t offset,
                                        std::span<std::uint8_t> out) override {
    if (out.empty()) return 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(handle_.get(), out.data(), wanted, &got, &at)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_HANDLE_EOF) return Fail(Error(FileError::Action::kRead, path_, error));
      return 0;
    }
    return std::size_t{got};
  }

 private:
  std::string path_;
  Handle handle_;
  std::uint64_t size_;
};

// Everything goes to a temporary file beside the target, which Commit
// flushes and moves over it; given up, the temporary file is removed.
class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(std::string path, std::wstring target, std::wstring temp, Handle handle)
      : path_(std::move(path)),
        target_(std::move(target)),
        temp_(std::move(temp)),
        handle_(std::move(handle)) {}
  ~ReplacingOutput() override { GiveUp(); }

  Result<void, FileError> Write(std::span<const std::uint8_t> bytes) override {
    if (!handle_.valid()) return Fail(ended_);
    while (!bytes.empty()) {
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD put = 0;
      if (!::WriteFile(handle_.get(), bytes.data(), wanted, &put, nullptr))
        return Failed(FileError::Action::kWrite, ::GetLastError());
      bytes = bytes.subspan(put);
    }
    return {};
  }

  Result<void, FileError> Commit() override {
    if (!handle_.valid()) return Fail(ended_);
    if (!::FlushFileBuffers(handle_.get()))
      return Failed(FileError::Action::kWrite, ::GetLastError());
    if (auto closed = handle_.Close(); !closed)
      return Failed(FileError::Action::kWrite, closed.error().code);
    // A failed move is a file that could not be made, as a failed rename
    // is on POSIX.
    if (!::MoveFileExW(temp_.c_str(), target_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return Failed(FileError::Action::kCreate, ::GetLastError());
    temp_.clear();
    ended_ = Ended(path_);
    return {};
  }

 private:
  // Gives the output up; Write and Commit answer `action`'s failure from now on.
  Failure<FileError> Failed(FileError::Action action, DWORD error) {
    ended_ = Error(action, path_, error);
    GiveUp();
    return Fail(ended_);
  }
  void GiveUp() {
    handle_.Reset();
    if (!temp_.empty()) ::DeleteFileW(temp_.c_str());
    temp_.clear();
  }

  std::string path_;
  std::wstring target_, temp_;
  Handle handle_;
  FileError ended_ = Ended(path_);  // what Write and Commit answer once the output is over
};

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Writes all of `bytes` at `offset`.
Result<void, Win32Error> WriteAt(HANDLE handle, std::span<const std::uint8_t> bytes,
                                 std::uint64_t offset) {
  while (!bytes.empty()) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    OVERLAPPED at = At(offset);
    if (!::WriteFile(handle, bytes.data(), wanted, &put, &at)) return LastError();
    if (put == 0) return Fail(Win32Error{ERROR_WRITE_FAULT});
    bytes = bytes.subspan(put);
    offset += put;
  }
  return {};
}

// Reads up to `out.size()` bytes at `offset`, stopping early only at the end
// of the file. The count read.
Result<std::size_t, Win32Error> ReadFully(HANDLE handle, std::span<std::uint8_t> out,
                                          std::uint64_t offset) {
  std::size_t got = 0;
  while (got < out.size()) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1u << 30));
    DWORD read = 0;
    OVERLAPPED at = At(offset + got);
    if (!::ReadFile(handle, out.data() + got, wanted, &read, &at)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return Fail(Win32Error{error});
    }
    if (read == 0) break;
    got += read;
  }
  return got;
}

Result<void, Win32Error> SetSize(HANDLE handle, std::uint64_t size) {
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
    return LastError();
  return {};
}

// The Windows side of a file written in place (a file of several names,
// so that every name shows the new content), through a handle open for
// reading and writing.
class Win32PlaceFile final : public files_shared::PlaceFile {
 public:
  explicit Win32PlaceFile(Handle handle) : handle_(std::move(handle)) {}

  Result<std::size_t, std::string> ReadFully(std::uint64_t offset,
                                             std::span<std::uint8_t> out) override {
    const Result<std::size_t, Win32Error> got = pixloom::ReadFully(handle_.get(), out, offset);
    if (!got) return Fail(SystemMessage(got.error().code));
    return *got;
  }
  Result<void, std::string> WriteAll(std::uint64_t offset,
                                     std::span<const std::uint8_t> bytes) override {
    if (auto put = WriteAt(handle_.get(), bytes, offset); !put)
      return Fail(SystemMessage(put.error().code));
    return {};
  }
  Result<void, std::string> Resize(std::uint64_t size) override {
    if (auto resized = SetSize(handle_.get(), size); !resized)
      return Fail(SystemMessage(resized.error().code));
    return {};
  }
  Result<void, std::string> Flush() override {
    if (!::FlushFileBuffers(handle_.get())) return Fail(SystemMessage(::GetLastError()));
    return {};
  }
  Result<void, std::string> Close() override {
    if (auto closed = handle_.Close(); !closed) return Fail(SystemMessage(closed.error().code));
    return {};
  }

 private:
  Handle handle_;
};

class Win32FileSystem final : public FileSystem {
 public:
  bool IsFile(const std::string& path) override {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  Result<std::unique_ptr<InputFile>, FileError> OpenInput(const std::string& path) override {
    Handle handle(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return Fail(Error(FileError::Action::kOpen, path, ::GetLastError()));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle.get(), &size))
      return Fail(Error(FileError::Action::kRead, path, ::GetLastError()));
    return std::make_unique<Win32Input>(path, std::move(handle),
                                        static_cast<std::uint64_t>(size.QuadPart));
  }

  Result<void, FileError> ProbeWritable(const std::string& path) override {
    Handle handle(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.valid()) return {};
    return Fail(Error(FileError::Action::kCreate, path, ::GetLastError()));
  }

  Result<std::unique_ptr<OutputFile>, FileError> CreateOutput(const std::string& path) override {
    const auto fail = [&](DWORD code) {
      return Fail(Error(FileError::Action::kCreate, path, code));
    };
    if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
    const std::wstring target = WideFromUtf8(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(ERROR_DIRECTORY);
      // A file whose content could not be replaced is not replaced by a
      // move either.
      if (attributes & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
      // A file of several names keeps them all: a move would part this name
      // from the others, which would keep the old content. It is written in
      // place, through a handle that can also read the old bytes to put them
      // back.
      Handle handle(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      BY_HANDLE_FILE_INFORMATION info{};
      if (handle.valid() && ::GetFileInformationByHandle(handle.get(), &info) &&
          info.nNumberOfLinks > 1 && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const std::uint64_t size =
            (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        return files_shared::MakeInPlaceOutput(
            path, std::make_unique<Win32PlaceFile>(std::move(handle)), size);
      }
    }
    return ReplaceBeside(path, target);
  }

  Result<std::unique_ptr<OutputFile>, FileError> CreateOwnFile(const std::string& path) override {
    const auto fail = [&](DWORD code) {
      return Fail(Error(FileError::Action::kCreate, path, code));
    };
    if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
    const std::wstring name = WideFromUtf8(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A symbolic link or a junction of that name: the link itself goes,
        // never what it points to.
        const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY)
                                 ? ::RemoveDirectoryW(name.c_str())
                                 : ::DeleteFileW(name.c_str());
        if (!removed) return fail(::GetLastError());
      } else {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(ERROR_DIRECTORY);
        if (attributes & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
      }
    }
    return ReplaceBeside(path, name);
  }

  Result<void, FileError> RemoveFile(const std::string& path) override {
    if (!::DeleteFileW(WideFromUtf8(path).c_str()))
      return Fail(Error(FileError::Action::kDelete, path, ::GetLastError()));
    return {};
  }

 private:
  // Starts writing a temporary file beside `target`, to be moved over it.
  static Result<std::unique_ptr<OutputFile>, FileError> ReplaceBeside(const std::string& path,
                                                                      const std::wstring& target) {
    const std::string_view folder = DirectoryPart(path);
    for (int tries = 0; tries < files_shared::kNameTries; ++tries) {
      std::wstring wide_temp = WideFromUtf8(files_shared::RandomNameIn(folder));
      Handle handle(::CreateFileW(wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      if (handle.valid())
        return std::unique_ptr<OutputFile>(std::make_unique<ReplacingOutput>(
            path, target, std::move(wide_temp), std::move(handle)));
      if (::GetLastError() != ERROR_FILE_EXISTS)
        return Fail(Error(FileError::Action::kCreate, path, ::GetLastError()));
    }
    return Fail(Error(FileError::Action::kCreate, path, ERROR_FILE_EXISTS));
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

// Windows ends no program for a write that fails: it is an error already.
void ReportFailedWritesAsErrors() {}

}  // namespace pixloom
