// The Windows file layer: wide-character names, an output written whole or
// not at all, a read-only file refused, a folder refused.
#include "core/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/win32_text.h"

namespace pixloom {
namespace {

namespace fs = std::filesystem;

class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              fs::path(L"pixloom-tests-\u00e4\u2603-" + std::to_wstring(::GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(Path(L"old.Cat"), fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(folder_, ignored);
  }

  // A name in the folder, as the program's UTF-8.
  std::string Name(const std::wstring& name) const {
    return Utf8FromWide((folder_ / name).wstring());
  }
  fs::path Path(const std::wstring& name) const { return folder_ / name; }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // The names in the folder, sorted.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
  FileSystem& files_ = RealFileSystem();
};

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST_F(Win32FilesTest, WideNamesWrittenAndReadBack) {
  const std::string name = Name(L"J\u00fcrgen \u2603 \U0001F600.Cat");
  EXPECT_FALSE(files_.IsFile(name));
  EXPECT_EQ(files_.WriteFile(name, Bytes("picture text\r\n")), std::nullopt);
  EXPECT_TRUE(files_.IsFile(name));
  EXPECT_EQ(Read(Path(L"J\u00fcrgen \u2603 \U0001F600.Cat")), "picture text\r\n");
  const ReadResult read = files_.ReadFile(name, 100);
  EXPECT_EQ(read.status, ReadResult::Status::kOk);
  EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "picture text\r\n");
  EXPECT_EQ(files_.ReadFile(name, 5).status, ReadResult::Status::kTooBig);
  EXPECT_EQ(files_.RemoveFile(name), std::nullopt);
  EXPECT_FALSE(files_.IsFile(name));
  EXPECT_TRUE(Names().empty());
}

TEST_F(Win32FilesTest, ReplacedWholeOrNotAtAll) {
  const std::string name = Name(L"old.Cat");
  Write(Path(L"old.Cat"), "old");
  FileError error;
  {
    // Given up before its commit: the old file stays, no temporary is left.
    const std::unique_ptr<OutputFile> output = files_.CreateOutput(name, error);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->Write(Bytes("new, half")), std::nullopt);
  }
  EXPECT_EQ(Read(Path(L"old.Cat")), "old");
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"old.Cat"});

  const std::unique_ptr<OutputFile> output = files_.CreateOutput(name, error);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->Write(Bytes("new")), std::nullopt);
  EXPECT_EQ(Read(Path(L"old.Cat")), "old");  // until the commit
  EXPECT_EQ(output->Commit(), std::nullopt);
  EXPECT_EQ(Read(Path(L"old.Cat")), "new");
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"old.Cat"});
}

TEST_F(Win32FilesTest, RefusalsNameTheFile) {
  FileError error;
  // A read-only file is not replaced by a move either.
  Write(Path(L"old.Cat"), "old");
  fs::permissions(Path(L"old.Cat"), fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_FALSE(files_.CreateOutput(Name(L"old.Cat"), error));
  EXPECT_EQ(error.path, Name(L"old.Cat"));
  EXPECT_FALSE(error.reason.empty());
  EXPECT_EQ(Read(Path(L"old.Cat")), "old");

  fs::create_directory(Path(L"folder.bmp"));
  EXPECT_FALSE(files_.CreateOutput(Name(L"folder.bmp"), error));
  EXPECT_EQ(error.action, FileError::Action::kCreate);
  EXPECT_FALSE(files_.IsFile(Name(L"folder.bmp")));

  EXPECT_FALSE(files_.CreateOutput(Name(L"missing\\a.bmp"), error));
  EXPECT_EQ(error.Message().rfind("Cannot create file \"" + Name(L"missing\\a.bmp") + "\": ", 0),
            0u)
      << error.Message();
  EXPECT_FALSE(files_.OpenInput(Name(L"missing.bmp"), error));
  EXPECT_EQ(error.action, FileError::Action::kOpen);
  EXPECT_TRUE(files_.RemoveFile(Name(L"missing.bmp")).has_value());
}

}  // namespace
}  // namespace pixloom
