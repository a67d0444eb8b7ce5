// The real file system on Windows: wide-character names throughout, and an
// output written whole to a temporary file beside its target, then moved
// over it in one step.
#ifdef _WIN32

#include <windows.h>

#include <random>
#include <utility>

#include "core/files.h"
#include "core/paths.h"
#include "core/win32_text.h"

namespace pixloom {
namespace {

// Puts the system's text for the code beside the name the caller used, so a failure on a temporary
// file is still reported under its target.
FileError Error(FileError::Action action, const std::string& path, DWORD error) {
  return FileError{action, path, SystemMessage(error)};
}

// Sole owner of a file handle. INVALID_HANDLE_VALUE stands for none and is also what CreateFileW
// returns on failure, so its result can be wrapped at once and tested with valid(). A move empties
// the source, so a handle is closed once.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // True when nothing was held. The member is emptied before CloseHandle's outcome is known, so a
  // failed close is not tried again by the destructor.
  bool Close() {
    if (!valid()) return true;
    return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
  }

 private:
  HANDLE handle_;
};

// What Write and Commit answer once the handle is gone, whether after a commit or after an earlier
// failure.
FileError Ended(const std::string& path) {
  return FileError{FileError::Action::kWrite, path, "The output is already closed"};
}

class Win32Input final : public InputFile {
 public:
  Win32Input(std::string path, Handle handle, std::uint64_t size)
      : path_(std::move(path)), handle_(std::move(handle)), size_(size) {}

  std::uint64_t Size() const override { return size_; }

  // Makes a single ReadFile call, so it may return fewer bytes than `out` holds. At the end of the
  // file the chunk goes back with neither size nor error set.
  Chunk ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    Chunk chunk;
    if (out.empty()) return chunk;
    OVERLAPPED at{};
    // The offset travels with the call in two 32-bit halves: 0x100000005 becomes Offset 5 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // ReadFile counts in a DWORD, so a request is capped at 1 GiB before the cast; a larger size_t
    // could otherwise lose its high bits.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(handle_.get(), out.data(), wanted, &got, &at)) {
      const DWORD error = ::GetLastError();
      // Reading at an offset at or past the end can fail with this code, which is an ordinary end
      // of file here.
      if (error != ERROR_HANDLE_EOF) chunk.error = Error(FileError::Action::kRead, path_, error);
      return chunk;
    }
    chunk.size = got;
    return chunk;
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

  std::optional<FileError> Write(std::span<const std::uint8_t> bytes) override {
    if (!handle_.valid()) return Ended(path_);
    // Each pass drops what was written from the front of the span: 2.5 GiB goes out as 1, 1 and
    // 0.5 GiB when no write falls short.
    while (!bytes.empty()) {
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD put = 0;
      if (!::WriteFile(handle_.get(), bytes.data(), wanted, &put, nullptr)) {
        // Built before GiveUp, whose CloseHandle and DeleteFileW calls may replace the last error.
        const FileError error = Error(FileError::Action::kWrite, path_, ::GetLastError());
        GiveUp();
        return error;
      }
      bytes = bytes.subspan(put);
    }
    return std::nullopt;
  }

  // The order matters: the content is flushed before the target's name can lead to it, and the
  // handle, opened without sharing, must be closed before the file can be moved. Until the move,
  // the target keeps its old content.
  std::optional<FileError> Commit() override {
    if (!handle_.valid()) return Ended(path_);
    // The second call runs only if the first succeeded, so the last error belongs to the one that
    // failed.
    if (!::FlushFileBuffers(handle_.get()) || !handle_.Close()) {
      const FileError error = Error(FileError::Action::kWrite, path_, ::GetLastError());
      GiveUp();
      return error;
    }
    if (!::MoveFileExW(temp_.c_str(), target_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const FileError error = Error(FileError::Action::kCreate, path_, ::GetLastError());
      GiveUp();
      return error;
    }
    // The file now belongs to the target's name; an empty name here keeps the destructor from
    // deleting anything.
    temp_.clear();
    return std::nullopt;
  }

 private:
  // Closes first, since a file opened without delete sharing cannot be deleted while its handle is
  // open. Repeated calls do nothing, so the destructor may follow a failure that already came
  // through here.
  void GiveUp() {
    handle_.Close();
    if (!temp_.empty()) ::DeleteFileW(temp_.c_str());
    temp_.clear();
  }

  std::string path_;
  std::wstring target_, temp_;
  Handle handle_;
};

class Win32FileSystem final : public FileSystem {
 public:
  bool IsFile(const std::string& path) override {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileError& error) override {
    // Full sharing lets the open succeed while another program has the file open for writing, and
    // lets others write, rename or delete it during the reading.
    Handle handle(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
      error = Error(FileError::Action::kOpen, path, ::GetLastError());
      return nullptr;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle.get(), &size)) {
      error = Error(FileError::Action::kRead, path, ::GetLastError());
      return nullptr;
    }
    return std::make_unique<Win32Input>(path, std::move(handle),
                                        static_cast<std::uint64_t>(size.QuadPart));
  }

  // OPEN_EXISTING neither creates nor truncates, so the probe leaves the content alone, and a
  // missing file is reported as a failure. The handle closes on return.
  std::optional<FileError> ProbeWritable(const std::string& path) override {
    Handle handle(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.valid()) return std::nullopt;
    return Error(FileError::Action::kCreate, path, ::GetLastError());
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, FileError& error) override {
    const auto fail = [&](DWORD code) {
      error = Error(FileError::Action::kCreate, path, code);
      return nullptr;
    };
    if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
    const std::wstring target = WideFromUtf8(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // A name without attributes is usually just not there yet; any real obstacle, such as a
    // missing folder, shows up when the temporary file is created.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(ERROR_DIRECTORY);
      // A file whose content could not be replaced is not replaced by a
      // move either.
      if (attributes & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
    }
    return ReplaceBeside(path, target, error);
  }

  std::unique_ptr<OutputFile> CreateOwnFile(const std::string& path, FileError& error) override {
    const auto fail = [&](DWORD code) {
      error = Error(FileError::Action::kCreate, path, code);
      return nullptr;
    };
    if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
    const std::wstring name = WideFromUtf8(path);
    // For a link these are the attributes of the link itself, not of its target, which is how the
    // test below can see it.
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
    // Reached with the name free, since a link was removed above, or held by an ordinary writable
    // file that Commit will replace.
    return ReplaceBeside(path, name, error);
  }

  std::optional<FileError> RemoveFile(const std::string& path) override {
    if (!::DeleteFileW(WideFromUtf8(path).c_str()))
      return Error(FileError::Action::kDelete, path, ::GetLastError());
    return std::nullopt;
  }

 private:
  // Starts writing a temporary file beside `target`, to be moved over it.
  static std::unique_ptr<OutputFile> ReplaceBeside(const std::string& path,
                                                   const std::wstring& target, FileError& error) {
    // One generator serves all calls. The process number is mixed into the seed to help keep
    // programs running side by side from trying the same names.
    static std::minstd_rand random(std::random_device{}() ^ ::GetCurrentProcessId());
    static constexpr char kNameChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string folder(DirectoryPart(path));
    // CREATE_NEW makes the check and the creation one step, so a name already taken is never
    // overwritten. Only that case earns another try; other errors end the search at once.
    for (int tries = 0; tries < 100; ++tries) {
      // The same folder as the target keeps the file on the same volume, where the final move is a
      // rename and needs no copying.
      std::string temp = folder + ".pixloom-";
      // sizeof counts the closing null character, so one is taken off: 63 - 1 leaves the 62
      // letters and digits.
      for (int i = 0; i < 6; ++i) temp += kNameChars[random() % (sizeof kNameChars - 1)];
      std::wstring wide_temp = WideFromUtf8(temp);
      Handle handle(::CreateFileW(wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      if (handle.valid())
        return std::make_unique<ReplacingOutput>(path, target, std::move(wide_temp),
                                                 std::move(handle));
      if (::GetLastError() != ERROR_FILE_EXISTS) {
        error = Error(FileError::Action::kCreate, path, ::GetLastError());
        return nullptr;
      }
    }
    error = Error(FileError::Action::kCreate, path, ERROR_FILE_EXISTS);
    return nullptr;
  }
};

}  // namespace

// Built on the first call and shared by all callers; it has no fields of its own, as the state of
// a transfer lives in the input and output objects.
FileSystem& RealFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace pixloom

#endif
