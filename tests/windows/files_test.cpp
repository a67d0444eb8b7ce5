// The Windows file layer: wide-character names, an output written whole or
// not at all, a read-only file refused, a folder refused.
#include "core/files/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/system/win32_text.h"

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
  EXPECT_TRUE(files_.WriteFile(name, Bytes("picture text\r\n")).ok());
  EXPECT_TRUE(files_.IsFile(name));
  EXPECT_EQ(Read(Path(L"J\u00fcrgen \u2603 \U0001F600.Cat")), "picture text\r\n");
  const Result<FileContents, FileError> read = files_.ReadFile(name, 100);
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_FALSE(read->too_big);
  EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), "picture text\r\n");
  const Result<FileContents, FileError> too_big = files_.ReadFile(name, 5);
  ASSERT_TRUE(too_big) << too_big.error().Message();
  EXPECT_TRUE(too_big->too_big);
  EXPECT_TRUE(files_.RemoveFile(name).ok());
  EXPECT_FALSE(files_.IsFile(name));
  EXPECT_TRUE(Names().empty());
}

TEST_F(Win32FilesTest, ReplacedWholeOrNotAtAll) {
  const std::string name = Name(L"old.Cat");
  Write(Path(L"old.Cat"), "old");
  {
    // Given up before its commit: the old file stays, no temporary is left.
    const auto output = files_.CreateOutput(name);
    ASSERT_TRUE(output);
    EXPECT_TRUE((*output)->Write(Bytes("new, half")).ok());
  }
  EXPECT_EQ(Read(Path(L"old.Cat")), "old");
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"old.Cat"});

  const auto output = files_.CreateOutput(name);
  ASSERT_TRUE(output);
  EXPECT_TRUE((*output)->Write(Bytes("new")).ok());
  EXPECT_EQ(Read(Path(L"old.Cat")), "old");  // until the commit
  EXPECT_TRUE((*output)->Commit().ok());
  EXPECT_EQ(Read(Path(L"old.Cat")), "new");
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"old.Cat"});
}

// A move over the target that fails (a folder took its name meanwhile) is a
// file that could not be made, as a failed rename is on POSIX; the output
// answers that failure from then on, and leaves no temporary file.
TEST_F(Win32FilesTest, AFailedMoveIsTheOutputsLastWord) {
  const std::string name = Name(L"late.Cat");
  const auto output = files_.CreateOutput(name);
  ASSERT_TRUE(output) << output.error().Message();
  EXPECT_TRUE((*output)->Write(Bytes("new")).ok());
  fs::create_directory(Path(L"late.Cat"));

  const Result<void, FileError> committed = (*output)->Commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().action, FileError::Action::kCreate);
  EXPECT_EQ(committed.error().path, name);
  const Result<void, FileError> again = (*output)->Commit();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), committed.error().Message());
  EXPECT_TRUE(fs::is_directory(Path(L"late.Cat")));
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"late.Cat"});
}

TEST_F(Win32FilesTest, RefusalsNameTheFile) {
  // A read-only file is not replaced by a move either.
  Write(Path(L"old.Cat"), "old");
  fs::permissions(Path(L"old.Cat"), fs::perms::owner_write, fs::perm_options::remove);
  const auto read_only = files_.CreateOutput(Name(L"old.Cat"));
  ASSERT_FALSE(read_only);
  EXPECT_EQ(read_only.error().path, Name(L"old.Cat"));
  EXPECT_FALSE(read_only.error().reason.empty());
  EXPECT_EQ(Read(Path(L"old.Cat")), "old");

  fs::create_directory(Path(L"folder.bmp"));
  const auto folder = files_.CreateOutput(Name(L"folder.bmp"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().action, FileError::Action::kCreate);
  EXPECT_FALSE(files_.IsFile(Name(L"folder.bmp")));

  const auto missing = files_.CreateOutput(Name(L"missing\\a.bmp"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message().rfind(
                "Cannot create file \"" + Name(L"missing\\a.bmp") + "\": ", 0),
            0u)
      << missing.error().Message();
  const auto unopened = files_.OpenInput(Name(L"missing.bmp"));
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error().action, FileError::Action::kOpen);
  EXPECT_FALSE(files_.RemoveFile(Name(L"missing.bmp")).ok());
}

// A file of two names keeps both: the new content shows under each, and an
// output given up leaves both as they were.
TEST_F(Win32FilesTest, AFileOfTwoNamesIsReplacedUnderBoth) {
  Write(Path(L"h1.Cat"), "old content");
  ASSERT_TRUE(::CreateHardLinkW(Path(L"h2.Cat").c_str(), Path(L"h1.Cat").c_str(), nullptr))
      << ::GetLastError();
  {
    const auto output = files_.CreateOutput(Name(L"h1.Cat"));
    ASSERT_TRUE(output) << output.error().Message();
    EXPECT_TRUE((*output)->Write(Bytes("new, half")).ok());
  }
  EXPECT_EQ(Read(Path(L"h1.Cat")), "old content");
  EXPECT_EQ(Read(Path(L"h2.Cat")), "old content");

  EXPECT_TRUE(files_.WriteFile(Name(L"h1.Cat"), Bytes("new")).ok());
  EXPECT_EQ(Read(Path(L"h1.Cat")), "new");
  EXPECT_EQ(Read(Path(L"h2.Cat")), "new");
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"h1.Cat", L"h2.Cat"}));
}

// Makes `link` a junction to the folder `target`, as mklink /J does. False
// with the error in GetLastError when the system cannot.
bool MakeJunction(const fs::path& link, const fs::path& target) {
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring print = fs::absolute(target).wstring();
  // The mount point's reparse data: a header, then both names, each ended
  // by a null character.
  const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<std::uint8_t> data(8 + 8 + names);
  const auto put16 = [&](std::size_t at, std::size_t value) {
    data[at] = static_cast<std::uint8_t>(value);
    data[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(data.data(), &tag, 4);
  put16(4, 8 + names);                                   // the data's length
  put16(8, 0);                                           // substitute name: offset
  put16(10, substitute.size() * sizeof(wchar_t));        // and length
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // print name: offset
  put16(14, print.size() * sizeof(wchar_t));             // and length
  std::memcpy(data.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(data.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  HANDLE folder = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const BOOL made =
      ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                        static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
  const DWORD error = ::GetLastError();
  ::CloseHandle(folder);
  ::SetLastError(error);
  return made != 0;
}

// The backup's temporary file, named by the program: a link of that name is
// replaced itself, and what it points to stays as it was.
TEST_F(Win32FilesTest, AnOwnFileReplacesALinkOfItsNameNotItsTarget) {
  fs::create_directories(Path(L"home\\folder"));
  Write(Path(L"home\\bashrc"), "victim");
  struct Link {
    const wchar_t* name;
    bool made;
    DWORD error;
  };
  std::vector<Link> links;
  const auto made = [&](const wchar_t* name, bool ok) {
    links.push_back({name, ok, ok ? 0 : ::GetLastError()});
  };
  made(L"file.tmp", ::CreateSymbolicLinkW(Path(L"file.tmp").c_str(), Path(L"home\\bashrc").c_str(),
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0);
  made(L"dangling.tmp",
       ::CreateSymbolicLinkW(Path(L"dangling.tmp").c_str(), Path(L"home\\new").c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0);
  made(L"folder.tmp",
       ::CreateSymbolicLinkW(
           Path(L"folder.tmp").c_str(), Path(L"home\\folder").c_str(),
           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0);
  made(L"junction.tmp", MakeJunction(Path(L"junction.tmp"), Path(L"home\\folder")));

  int tried = 0;
  for (const Link& link : links) {
    SCOPED_TRACE(fs::path(link.name).string());
    if (!link.made) {
      std::printf("cannot make the link %ls here: error %lu\n", link.name, link.error);
      continue;
    }
    ++tried;
    const auto output = files_.CreateOwnFile(Name(link.name));
    ASSERT_TRUE(output) << output.error().Message();
    EXPECT_TRUE((*output)->Write(Bytes("decoded")).ok());
    EXPECT_TRUE((*output)->Commit().ok());
    const DWORD attributes = ::GetFileAttributesW(Path(link.name).c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY), 0u);
    EXPECT_EQ(Read(Path(link.name)), "decoded");
  }
  EXPECT_EQ(Read(Path(L"home\\bashrc")), "victim");
  EXPECT_FALSE(fs::exists(Path(L"home\\new")));
  EXPECT_TRUE(fs::is_empty(Path(L"home\\folder")));
  if (tried == 0) GTEST_SKIP() << "no link could be made here";
}

TEST_F(Win32FilesTest, AnOwnFileOfAFoldersNameIsAnError) {
  fs::create_directory(Path(L"calc.tmp"));
  const auto output = files_.CreateOwnFile(Name(L"calc.tmp"));
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().action, FileError::Action::kCreate);
  EXPECT_EQ(output.error().path, Name(L"calc.tmp"));
  EXPECT_TRUE(fs::is_directory(Path(L"calc.tmp")));
}

}  // namespace
}  // namespace pixloom
