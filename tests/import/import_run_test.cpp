// Importing a file through the file system: what is read of it, from a
// regular file and from a stream that reads only in order, as a pipe does.
#include "core/import/import_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pixloom {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(PIXLOOM_IMPORT_DATA) / name, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One file, held in memory; `endless` adds zeros after its bytes for ever.
// A stream has no size and reads only where the last read ended.
struct FakeFile {
  Bytes bytes;
  bool stream = false;
  bool endless = false;
};

class FakeInput : public InputFile {
 public:
  FakeInput(const FakeFile& file, std::uint64_t& read) : file_(file), read_(read) {}
  std::uint64_t Size() const override { return file_.stream ? 0 : file_.bytes.size(); }
  Result<std::size_t, FileError> ReadAt(std::uint64_t offset,
                                        std::span<std::uint8_t> out) override {
    if (file_.stream && offset != streamed_)
      return Fail(FileError{FileError::Action::kRead, "fake", "Illegal seek"});
    const std::uint64_t size = file_.bytes.size();
    const std::size_t count = file_.endless ? out.size()
                                            : static_cast<std::size_t>(std::min<std::uint64_t>(
                                                  out.size(), offset < size ? size - offset : 0));
    for (std::size_t i = 0; i < count; ++i)
      out[i] = offset + i < size ? file_.bytes[static_cast<std::size_t>(offset + i)] : 0;
    streamed_ = offset + count;
    read_ += count;
    return count;
  }

 private:
  const FakeFile& file_;
  std::uint64_t& read_;
  std::uint64_t streamed_ = 0;
};

class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(FakeFile file) : file_(std::move(file)) {}
  bool IsFile(const std::string&) override { return true; }
  Result<std::unique_ptr<InputFile>, FileError> OpenInput(const std::string&) override {
    return std::make_unique<FakeInput>(file_, read);
  }
  Result<void, FileError> ProbeWritable(const std::string&) override { return {}; }
  Result<std::unique_ptr<OutputFile>, FileError> CreateOutput(const std::string&) override {
    return Fail(FileError{FileError::Action::kCreate, "fake", "Read-only file system"});
  }
  Result<std::unique_ptr<OutputFile>, FileError> CreateOwnFile(const std::string& path) override {
    return CreateOutput(path);
  }
  Result<void, FileError> RemoveFile(const std::string&) override { return {}; }

  std::uint64_t read = 0;  // bytes read, in all

 private:
  FakeFile file_;
};

// A file that is no picture is refused from its first bytes, however long
// it is, and a stream of zeros is not read on and on; a picture from a
// stream is read in order and gives what it gives from memory.
TEST(ImportPictureFile, ReadsOnlyWhatTheFormatNeeds) {
  struct Case {
    std::string what;
    FakeFile file;
    std::string error;  // empty: imported as from memory
  } cases[] = {
      {"a megabyte of zeros", {Bytes(1 << 20, 0)}, "Not a PNG, JPEG, GIF, BMP or WebP picture."},
      {"zeros without end", {{}, true, true}, "Not a PNG, JPEG, GIF, BMP or WebP picture."},
      {"an interlaced PNG, streamed", {Fixture("png_rgba8_interlaced.png"), true}, ""},
      {"a JPEG, streamed", {Fixture("jpeg_progressive.jpg"), true}, ""},
      {"a GIF, streamed", {Fixture("gif_interlaced.gif"), true}, ""},
      {"a BMP, streamed", {Fixture("bmp_8bit.bmp"), true}, ""},
      {"a WebP, streamed", {Fixture("webp_animated.webp"), true}, ""},
  };
  for (const Case& c : cases) {
    FakeFileSystem files(c.file);
    const ImportOutcome outcome = ImportPictureFile("picture", ImportOptions{}, files);
    if (c.error.empty()) {
      const ImportOutcome from_memory = ImportPicture(c.file.bytes, ImportOptions{});
      ASSERT_TRUE(from_memory.ok()) << c.what << ": " << from_memory.error().Message();
      ASSERT_TRUE(outcome.ok()) << c.what << ": " << outcome.error().Message();
      EXPECT_EQ(*outcome, *from_memory) << c.what;
    } else {
      ASSERT_FALSE(outcome.ok()) << c.what;
      EXPECT_EQ(outcome.error().Message(), c.error) << c.what;
      EXPECT_LE(files.read, 4096u) << c.what;
    }
  }
}

}  // namespace
}  // namespace pixloom
