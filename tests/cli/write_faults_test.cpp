// pixloom-cli when the disk fails under it: a file size limit stands in for
// a full disk, and a batch loses an output folder while it waits on a
// question. Old files stay as they were, no temporary file is left, and the
// failure is reported by name.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_test_util.h"
#include "tests/support/builders.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace pixloom::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCli = PIXLOOM_CLI_PATH;
const std::string kOld = "an old file, to be kept whole";

using ::testing::HasSubstr;

// The names in the folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct FullDiskCase {
  const char* name;
  const char* command;      // to-cat, or to-bmp of a picture file or a backup
  std::uint64_t limit;      // bytes any file may reach
  const char* failed_file;  // the file the message names
  bool keep_temp;           // --keep-temp
  bool keeps_backup_image;  // the backup's temporary file stays, whole, for the user
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// The old outputs are in place, written by hand; the input is made without
// a limit. Then the run with the limit fails as a full disk fails it.
TEST_P(FullDisk, KeepsTheOldFilesAndNamesTheFailedOne) {
  const FullDiskCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args{c.command, "-y"};
  std::vector<std::string> outputs;
  const std::string command = c.command;
  if (command == "to-cat") {
    WriteBytes(dir.File("pic.bmp"), Striped().bytes());
    args.push_back("pic.bmp");
    outputs = {"pic.Cat"};
  } else if (command == "to-bmp") {
    WriteBytes(dir.File("pic.bmp"), Striped().bytes());
    ASSERT_EQ(RunPixloomCli({"to-cat", "-o", dir.File("pic.cat"), dir.File("pic.bmp")}).status, 0);
    fs::remove(dir.File("pic.bmp"));
    args.push_back("pic.cat");
    outputs = {"pic.bmp"};
  } else {
    WriteText(dir.File("backup.cat"), BackupText(BackupImage(SixPictures())));
    args[0] = "to-bmp";
    if (c.keep_temp) args.push_back("--keep-temp");
    args.push_back("backup.cat");
    for (int k = 1; k <= 6; ++k) outputs.push_back("backup" + std::to_string(k) + ".bmp");
  }
  for (const std::string& output : outputs) WriteText(dir.File(output), kOld);
  const std::vector<std::string> before = Names(dir.path());

  const ProcessResult r = RunProgramWithFileSizeLimit(kCli, args, dir.path().string(), c.limit);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(c.failed_file));
  EXPECT_THAT(r.err, HasSubstr("File too large"));
  for (const std::string& output : outputs) EXPECT_EQ(ReadText(dir.File(output)), kOld) << output;
  // Nothing new: no temporary file, no half-written output; only a backup
  // whose image was written whole keeps it, with --keep-temp.
  std::vector<std::string> expected = before;
  if (c.keeps_backup_image) {
    expected.push_back("backup.tmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ReadBytes(dir.File("backup.tmp")), BackupImage(SixPictures()));
  }
  EXPECT_EQ(Names(dir.path()), expected);
}

const FullDiskCase kFullDiskCases[] = {
    {"PictureFile", "to-cat", 4'096, "pic.Cat", false, false},
    {"Bitmap", "to-bmp", 4'096, "pic.bmp", false, false},
    // The backup's image goes to its temporary file first, then the six
    // bitmaps: the disk fills up in the one or in the other.
    {"BackupTemporaryFile", "backup", 4'096, "backup.tmp", false, false},
    {"BackupTemporaryFileKeepTemp", "backup", 4'096, "backup.tmp", true, false},
    {"BackupBitmaps", "backup", 22'000, "backup1.bmp", false, false},
    {"BackupBitmapsKeepTemp", "backup", 22'000, "backup1.bmp", true, true},
};
INSTANTIATE_TEST_SUITE_P(Runs, FullDisk, ::testing::ValuesIn(kFullDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk fails each input of a batch in turn, as a user's shell runs
// it: the program, not the test, keeps the limit from ending the batch.
TEST(FullDiskBatch, EveryInputIsTriedAndReported) {
  TempDir dir;
  WriteBytes(dir.File("pic.bmp"), Striped().bytes());
  for (const char* name : {"a.Cat", "b.Cat"})
    ASSERT_EQ(RunPixloomCli({"to-cat", "-o", dir.File(name), dir.File("pic.bmp")}).status, 0);
  fs::remove(dir.File("pic.bmp"));
  const std::vector<std::string> before = Names(dir.path());

  // 16 blocks of 1024 bytes, as `ulimit -f 16`: less than a bitmap.
  const ProcessResult r = RunProgramWithFileSizeLimit(kCli, {"to-bmp", "-y", "a.Cat", "b.Cat"},
                                                      dir.path().string(), 16 * 1024);
  EXPECT_EQ(r.status, 1) << r.err;
  for (const char* failed : {"a.bmp", "b.bmp"})
    EXPECT_THAT(r.err, HasSubstr(std::string(failed) + "\": File too large"));
  EXPECT_THAT(r.err, HasSubstr("2 of 2 inputs not converted"));
  EXPECT_EQ(Names(dir.path()), before);
}

// Standard output on a full device: whatever a command writes there, it
// says that the writing failed, and why, and exits 1.
struct FullOutputCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const FullOutputCase& c, std::ostream* os) { *os << c.name; }

class FullStandardOutput : public ::testing::TestWithParam<FullOutputCase> {};

TEST_P(FullStandardOutput, FailsTheCommand) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  TempDir dir;
  fs::copy_file(std::string(PIXLOOM_TEST_DATA) + "/cat/corners.cat", dir.File("s.Cat"));
  const ProcessResult r =
      RunProgramWithStdout(kCli, GetParam().args, dir.path().string(), "/dev/full", {"LC_ALL=C"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "pixloom-cli: cannot write to standard output: No space left on device\n");
}

const FullOutputCase kFullOutputCases[] = {
    {"InfoJson", {"info", "--json", "s.Cat"}},   {"InfoText", {"info", "s.Cat"}},
    {"CheckJson", {"check", "--json", "s.Cat"}}, {"Help", {"--help"}},
    {"CommandHelp", {"extract", "--help"}},      {"Version", {"--version"}},
};
INSTANTIATE_TEST_SUITE_P(Commands, FullStandardOutput, ::testing::ValuesIn(kFullOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A batch whose second output folder is removed while the batch asks whether
// to replace that output: the first and the third are written, the second is
// reported, and the exit status says that one failed.
TEST(FolderRemovedDuringBatch, TheOthersStillConvert) {
  TempDir dir;
  for (const char* folder : {"one", "two", "three"}) {
    fs::create_directory(dir.path() / folder);
    WriteBytes(dir.File(std::string(folder) + "/pic.bmp"), Striped().bytes());
  }
  WriteText(dir.File("two/pic.Cat"), kOld);  // so that the batch asks there

  // The answer comes from a terminal of the test's own.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string terminal_name = ::ptsname(terminal);
  const std::string err_path = dir.File("stderr");
  const std::vector<std::string> args{kCli, "to-cat", "one/pic.bmp", "two/pic.bmp",
                                      "three/pic.bmp"};
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::string cwd = dir.path().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int in = ::open(terminal_name.c_str(), O_RDWR);
    if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
        ::chdir(cwd.c_str()) != 0)
      ::_exit(127);
    ::execv(kCli.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(err);
  ASSERT_GT(pid, 0);

  // Waits for the question, then takes the folder away and answers yes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadText(err_path).find("(y/n)") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_THAT(ReadText(err_path), HasSubstr("(y/n)"));
  EXPECT_TRUE(fs::exists(dir.File("one/pic.Cat")));
  fs::remove_all(dir.path() / "two");
  ASSERT_EQ(::write(terminal, "y\n", 2), 2);
  EXPECT_EQ(WaitProgram(pid, 30'000), 1);
  ::close(terminal);

  const std::string said = ReadText(err_path);
  EXPECT_THAT(said, HasSubstr("two/pic.bmp: Can't create outputfile"));
  EXPECT_THAT(said, HasSubstr("1 of 3 inputs not converted"));
  EXPECT_TRUE(fs::exists(dir.File("one/pic.Cat")));
  EXPECT_TRUE(fs::exists(dir.File("three/pic.Cat")));
  EXPECT_FALSE(fs::exists(dir.path() / "two"));
  EXPECT_EQ(Names(dir.path() / "three"), (std::vector<std::string>{"pic.Cat", "pic.bmp"}));
}

}  // namespace
}  // namespace pixloom::testing
