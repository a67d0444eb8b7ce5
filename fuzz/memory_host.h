// A host for running the real runs inside a fuzz target: files that live in
// memory, and services that answer nothing and show nothing. A run's
// outcome and the files it leaves can then be compared with what the pure
// readers say of the same bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/files.h"
#include "core/runs/host_prompts.h"
#include "core/system/local_time.h"

namespace pixloom::fuzzing {

// Files by name. An output becomes the file's content at Commit, as the
// real file system's does.
class MemoryFiles final : public FileSystem {
 public:
  std::map<std::string, std::vector<std::uint8_t>> files;

  bool IsFile(const std::string& path) override { return files.contains(path); }

  Result<std::unique_ptr<InputFile>, FileError> OpenInput(const std::string& path) override {
    const auto found = files.find(path);
    if (found == files.end())
      return Fail(FileError{FileError::Action::kOpen, path, "No such file"});
    return std::make_unique<Input>(found->second);
  }

  Result<void, FileError> ProbeWritable(const std::string&) override { return {}; }

  Result<std::unique_ptr<OutputFile>, FileError> CreateOutput(const std::string& path) override {
    return std::make_unique<Output>(files, path);
  }

  Result<std::unique_ptr<OutputFile>, FileError> CreateOwnFile(const std::string& path) override {
    return CreateOutput(path);
  }

  Result<void, FileError> RemoveFile(const std::string& path) override {
    if (files.erase(path) == 0)
      return Fail(FileError{FileError::Action::kDelete, path, "No such file"});
    return {};
  }

 private:
  class Input final : public InputFile {
   public:
    explicit Input(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    Result<std::size_t, FileError> ReadAt(std::uint64_t offset,
                                          std::span<std::uint8_t> out) override {
      if (offset >= bytes_.size()) return 0;
      const std::size_t size = std::min<std::size_t>(out.size(), bytes_.size() - offset);
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), size, out.begin());
      return size;
    }

   private:
    const std::vector<std::uint8_t>& bytes_;
  };

  class Output final : public OutputFile {
   public:
    Output(std::map<std::string, std::vector<std::uint8_t>>& files, std::string path)
        : files_(files), path_(std::move(path)) {}
    Result<void, FileError> Write(std::span<const std::uint8_t> bytes) override {
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
      return {};
    }
    Result<void, FileError> Commit() override {
      files_[path_] = std::move(bytes_);
      return {};
    }

   private:
    std::map<std::string, std::vector<std::uint8_t>>& files_;
    std::string path_;
    std::vector<std::uint8_t> bytes_;
  };
};

// Observes nothing; any question is answered by closing it.
class QuietServices final : public HostPrompts, public LocalClock {
 public:
  std::vector<std::string> messages;

  void ShowMessage(MessageKind, std::string_view text) override { messages.emplace_back(text); }
  ConfirmAnswer Confirm(ConfirmButtons, std::string_view) override {
    return ConfirmAnswer::kClosed;
  }
  void Beep() override {}
  LocalDateTime Now() override { return LocalDateTime{2026, 12, 16, 12, 0, 0, 0}; }
  std::string FormatShortDate(const LocalDateTime&) override { return "16.12.2026"; }
  std::string FormatLongTime(const LocalDateTime&) override { return "12:00:00"; }
  char DecimalSeparator() override { return '.'; }
};

}  // namespace pixloom::fuzzing
