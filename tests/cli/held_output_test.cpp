// pixloom-cli on Windows when an output is held open by another program, as
// a picture viewer holds the file it shows: the write fails, the old file
// stays as it was, no temporary file is left, the failure names the file,
// and a batch goes on with its other inputs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/system/win32_text.h"
#include "tests/cli/cli_test_util.h"
#include "tests/support/builders.h"
#include "tests/support/test_files.h"

namespace pixloom::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "an old file, to be kept whole";

using ::testing::HasSubstr;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Opened for reading, shared for reading only, as a viewer opens a picture:
// nobody may write, replace or delete it until it is closed.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path)
      : handle_(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (held()) ::CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

struct HeldCase {
  const char* name;
  const char* input;                 // pic.bmp, pic.cat (a picture file) or backup.cat
  const char* held;                  // the output another program holds open
  const char* named;                 // the file the message names
  std::vector<std::string> written;  // outputs written all the same
  std::vector<std::string> removed;  // outputs the run made and then deleted
};

class HeldOutput : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldOutput, KeepsTheOldFileAndNamesIt) {
  const HeldCase& c = GetParam();
  TempDir dir;
  const std::string input = c.input;
  std::vector<std::string> outputs;
  if (input == "pic.bmp") {
    WriteBytes(dir.File("pic.bmp"), Striped().bytes());
    outputs = {"pic.Cat"};
  } else if (input == "pic.cat") {
    WriteBytes(dir.File("striped.bmp"), Striped().bytes());
    ASSERT_EQ(RunPixloomCli({"to-cat", "-o", dir.File("pic.cat"), dir.File("striped.bmp")}).status,
              0);
    fs::remove(dir.File("striped.bmp"));
    outputs = {"pic.bmp"};
  } else {
    WriteText(dir.File("backup.cat"), BackupText(BackupImage(SixPictures())));
    outputs = {"backup.tmp"};
    for (int k = 1; k <= 6; ++k) outputs.push_back("backup" + std::to_string(k) + ".bmp");
  }
  for (const std::string& output : outputs) WriteText(dir.File(output), kOld);
  const std::vector<std::string> before = Names(dir.path());

  ProcessResult r;
  {
    const HeldFile held(dir.File(c.held));
    ASSERT_TRUE(held.held());
    const char* command = input == "pic.bmp" ? "to-cat" : "to-bmp";
    r = RunPixloomCli({command, "-y", c.input}, dir.path().string());
  }
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(c.named));
  EXPECT_EQ(ReadText(dir.File(c.held)), kOld);
  std::vector<std::string> after = before;
  for (const std::string& output : outputs) {
    if (std::find(c.removed.begin(), c.removed.end(), output) != c.removed.end()) {
      EXPECT_FALSE(fs::exists(dir.File(output))) << output;
      after.erase(std::find(after.begin(), after.end(), output));
      continue;
    }
    const bool written = std::find(c.written.begin(), c.written.end(), output) != c.written.end();
    EXPECT_EQ(ReadText(dir.File(output)) == kOld, !written) << output;
  }
  EXPECT_EQ(Names(dir.path()), after);  // no temporary file left
}

const HeldCase kHeldCases[] = {
    // to-cat tries the output before it maps the bitmap, and that try's
    // refusal names the bitmap.
    {"PictureFile", "pic.bmp", "pic.Cat", "pic.bmp", {}, {}},
    {"Bitmap", "pic.cat", "pic.bmp", "pic.bmp", {}, {}},
    {"BackupTemporaryFile", "backup.cat", "backup.tmp", "backup.tmp", {}, {}},
    // The six bitmaps are written in turn: those before the held one are
    // new, and the run stops at the one it could not write. The temporary
    // file it made goes, as after any failure without --keep-temp.
    {"BackupBitmap",
     "backup.cat",
     "backup3.bmp",
     "backup3.bmp",
     {"backup1.bmp", "backup2.bmp"},
     {"backup.tmp"}},
};
INSTANTIATE_TEST_SUITE_P(Runs, HeldOutput, ::testing::ValuesIn(kHeldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second of three outputs is held: the first and the third are written,
// the second is reported, and the exit status says that one failed.
TEST(HeldOutputInABatch, TheOthersStillConvert) {
  TempDir dir;
  for (const char* folder : {"one", "two", "three"}) {
    fs::create_directory(dir.path() / folder);
    WriteBytes(dir.File(std::string(folder) + "/pic.bmp"), Striped().bytes());
  }
  WriteText(dir.File("two/pic.Cat"), kOld);
  ProcessResult r;
  {
    const HeldFile held(dir.File("two/pic.Cat"));
    ASSERT_TRUE(held.held());
    r = RunPixloomCli({"to-cat", "-y", "one\\pic.bmp", "two\\pic.bmp", "three\\pic.bmp"},
                      dir.path().string());
  }
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("two\\pic.bmp: Can't create outputfile"));
  EXPECT_EQ(ReadText(dir.File("two/pic.Cat")), kOld);
  for (const char* folder : {"one", "three"})
    EXPECT_EQ(ReadText(dir.File(std::string(folder) + "/pic.Cat")).rfind("%Header Record", 0), 0u)
        << folder;
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"one\\pic.Cat", "one\\pic.bmp", "three\\pic.Cat",
                                      "three\\pic.bmp", "two\\pic.Cat", "two\\pic.bmp"}));
}

}  // namespace
}  // namespace pixloom::testing
