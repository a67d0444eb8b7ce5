// The window program started from the command line, as the file manager's
// verbs start it: the real binary, offscreen, its message boxes written to a
// log (PIXLOOM_DIALOG_LOG) and its store file in a folder of the test's own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/builders.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace pixloom::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kDataName[] = "Data Name:Picture";
constexpr char kStoredOptions[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Pixloom]\r\n"
    "\"Convert to 1-6\"=dword:00000001\r\n"
    "\"Convert to X\"=dword:00000000\r\n"
    "\"CreatorInfo\"=\"Creator: the test.\"\r\n"
    "\"Windows Colours\"=dword:00000001\r\n"
    "\"Black to Blue\"=dword:00000000\r\n"
    "\"LastDir\"=\"\"\r\n"
    "\"Unloom Display Progress\"=dword:00000001\r\n"
    "\"Convert to Bmp\"=dword:00000001\r\n"
    "\"Delete Temporary Backup File\"=dword:00000001\r\n"
    "\r\n";

class CommandLine : public ::testing::Test {
 protected:
  // Runs the window program with `args` in the test's folder; true when it
  // ended with status 0.
  bool Run(const std::vector<std::string>& args, const std::string& answers = "") {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "XDG_CONFIG_HOME=" + config.path().string(),
                                    "PIXLOOM_DIALOG_LOG=" + log,
                                    // A window left open for the user closes itself.
                                    "PIXLOOM_EXIT_AFTER_FIRST_PAINT=1"};
    if (!answers.empty()) env.push_back("PIXLOOM_DIALOG_ANSWERS=" + answers);
    const ProcessResult result = RunProgram(PIXLOOM_WINDOW_PATH, args, dir.path().string(), env);
    return result.status == 0;
  }
  // The boxes the program showed, one line each.
  std::string Shown() const { return fs::exists(log) ? ReadText(log) : std::string(); }
  std::string Bitmap(const std::string& name) const {
    WriteBytes(dir.File(name), Bitmap16(9).bytes());
    return dir.File(name);
  }
  std::string StoreFile() const { return (config.path() / "pixloom" / "registry.reg").string(); }
  // Runs the window program as Run does, but with the size of the files it
  // writes limited to `limit` bytes and SIGXFSZ as a process starts with it,
  // as under `ulimit -f`. The exit status; -1 when a signal ended it.
  int RunWithFileSizeLimit(const std::vector<std::string>& args, rlim_t limit) {
    std::vector<std::string> argv_text{PIXLOOM_WINDOW_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text = {"QT_QPA_PLATFORM=offscreen",
                                         "XDG_CONFIG_HOME=" + config.path().string(),
                                         "PIXLOOM_DIALOG_LOG=" + log,
                                         "PIXLOOM_EXIT_AFTER_FIRST_PAINT=1"};
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : argv_text) argv.push_back(a.data());
    for (std::string& e : env_text) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string cwd = dir.path().string();
    const rlimit file_size{limit, limit};
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only what is safe between fork and exec.
      if (::setrlimit(RLIMIT_FSIZE, &file_size) != 0 || std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR ||
          ::chdir(cwd.c_str()) != 0)
        ::_exit(127);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (pid < 0) return -2;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return -2;
    if (WIFSIGNALED(status)) ADD_FAILURE() << "ended by signal " << WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir dir, config, logs;
  std::string log = logs.File("dialogs.log");
};

TEST_F(CommandLine, ABitmapAndANumberWriteThePictureFileForThatMemory) {
  struct Case {
    const char* number;
    char memory;
  } cases[] = {{"3", '3'}, {"0", '1'}, {"-2", '1'}, {"9", '6'}, {"$5", '5'}};
  for (const Case& c : cases) {
    const std::string bitmap = Bitmap("sun.bmp");
    fs::remove(dir.File("sun.Cat"));
    ASSERT_TRUE(Run({bitmap, c.number})) << c.number;
    const std::string text = ReadText(dir.File("sun.Cat"));
    EXPECT_NE(text.find(std::string(kDataName) + c.memory + "\r\n"), std::string::npos) << c.number;
    EXPECT_EQ(Shown(), "") << c.number;
  }
}

// The run converts with the options read at the start: the stored creator
// text is the one the picture file carries.
TEST_F(CommandLine, ABitmapAndANumberConvertWithTheStoredOptions) {
  fs::create_directories(config.path() / "pixloom");
  WriteText(StoreFile(), kStoredOptions);
  const std::string bitmap = Bitmap("sun.bmp");
  ASSERT_TRUE(Run({bitmap, "3"}));
  EXPECT_EQ(Shown(), "");
  const std::string text = ReadText(dir.File("sun.Cat"));
  EXPECT_NE(text.find("\r\nCreator: the test.\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Creator: unknown."), std::string::npos);
}

TEST_F(CommandLine, ARelativePathIsResolvedAgainstTheCurrentFolder) {
  Bitmap("moon.bmp");
  ASSERT_TRUE(Run({"moon.bmp", "4"}));
  EXPECT_TRUE(fs::exists(dir.File("moon.Cat")));
  EXPECT_EQ(Shown(), "");
}

TEST_F(CommandLine, AWrongArgumentShowsItsMessageAndEnds) {
  struct Case {
    std::vector<std::string> args;
    const char* shown;
  } cases[] = {
      {{"missing.bmp", "3"}, "plain: Invalid parameter: File does not exist.\n"},
      {{"missing.bmp"}, "plain: Invalid parameter: File does not exist.\n"},
      {{"sun.bmp", "three"}, "plain: Invalid 2nd parameter: Not a integer.\n"},
      {{"sun.bmp", "2BMP"}, "plain: Invalid 2nd parameter: Not a integer.\n"},
  };
  Bitmap("sun.bmp");
  for (const Case& c : cases) {
    fs::remove(log);
    ASSERT_TRUE(Run(c.args)) << c.args[0];
    EXPECT_EQ(Shown(), c.shown) << c.args[0];
    EXPECT_FALSE(fs::exists(dir.File("sun.Cat"))) << c.args[0];
  }
}

// Every argument is the program's own, even one that reads like an option of
// the toolkit's.
TEST_F(CommandLine, ArgumentsLikeToolkitOptionsAreThePrograms) {
  struct Case {
    std::vector<std::string> args;
    const char* shown;
    const char* written;  // the picture file the run writes; empty: none
  } cases[] = {
      {{"sun.bmp", "-reverse"}, "plain: Invalid 2nd parameter: Not a integer.\n", ""},
      {{"sun.bmp", "-session"}, "plain: Invalid 2nd parameter: Not a integer.\n", ""},
      // A file and two more: the window opens with nothing loaded.
      {{"notes.bmp", "-style", "3"}, "", ""},
      {{"notes.bmp", "-platform", "minimal"}, "", ""},
      // A bitmap whose name starts with "-".
      {{"-reverse", "3"}, "", "-reverse.Cat"},
      {{"-style", "2"}, "", "-style.Cat"},
  };
  Bitmap("sun.bmp");
  Bitmap("-reverse");
  Bitmap("-style");
  WriteText(dir.File("notes.bmp"), "not a bitmap");
  for (const Case& c : cases) {
    fs::remove(log);
    ASSERT_TRUE(Run(c.args)) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(Shown(), c.shown) << c.args[0] << " " << c.args[1];
    if (*c.written) {
      const std::string text = ReadText(dir.File(c.written));
      EXPECT_NE(text.find(std::string(kDataName) + c.args[1] + "\r\n"), std::string::npos)
          << c.args[0];
    }
  }
  EXPECT_FALSE(fs::exists(dir.File("sun.Cat")));
  EXPECT_FALSE(fs::exists(dir.File("notes.Cat")));
}

TEST_F(CommandLine, ABackupAnd2bmpConvertsItAndStoresNothing) {
  fs::create_directories(config.path() / "pixloom");
  WriteText(StoreFile(), kStoredOptions);
  WriteText(dir.File("calc.cat"), BackupText(BackupImage(SixPictures())));
  ASSERT_TRUE(Run({"calc.cat", "2bmp"}));
  for (int k = 1; k <= 6; ++k)
    EXPECT_TRUE(fs::exists(dir.File("calc" + std::to_string(k) + ".bmp"))) << k;
  EXPECT_EQ(Shown(), "");
  // Display Progress was switched off for the run only: the store is as it was.
  EXPECT_EQ(ReadText(StoreFile()), kStoredOptions);
}

// On a full disk, or past the user's file-size limit, the run says which
// write failed and why; the limit's signal does not end the program.
TEST_F(CommandLine, A2bmpRunPastTheFileSizeLimitShowsTheError) {
  WriteText(dir.File("backup.cat"), BackupText(BackupImage(SixPictures())));
  ASSERT_EQ(RunWithFileSizeLimit({"backup.cat", "2bmp"}, 1000), 0);
  const std::string shown = Shown();
  EXPECT_EQ(shown.rfind("error: ", 0), 0u) << shown;
  EXPECT_NE(shown.find("File too large"), std::string::npos) << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
}

TEST_F(CommandLine, A2bmpRunAsksBeforeReplacingTheFirstBitmap) {
  WriteText(dir.File("sky.cat"), "");
  WriteText(dir.File("sky.bmp"), "old");
  ASSERT_TRUE(Run({"sky.cat", "2bmp"}, "no"));
  EXPECT_EQ(Shown(), "confirm: Bitmap '" + dir.File("sky.bmp") + "'|already exist, Overwrite?\n");
  EXPECT_EQ(ReadText(dir.File("sky.bmp")), "old");
}

TEST_F(CommandLine, AFileAloneThatIsNoBitmapShowsItsMessageAndTheWindowStays) {
  WriteText(dir.File("notes.bmp"), "not a bitmap");
  ASSERT_TRUE(Run({"notes.bmp"}));
  EXPECT_EQ(Shown(), "plain: Inputfile is not a valid windows bitmap.\n");
}

// Closed by the user, the window stores the options and the file manager's
// verbs, whose commands run this very program.
TEST_F(CommandLine, ClosingTheWindowLeavesTheVerbsWithTheProgramsOwnPath) {
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                        "XDG_CONFIG_HOME=" + config.path().string(),
                                        "PIXLOOM_DIALOG_LOG=" + log, "PIXLOOM_CLOSE_AT_START=1"};
  ASSERT_EQ(RunProgram(PIXLOOM_WINDOW_PATH, {}, dir.path().string(), env).status, 0);
  EXPECT_EQ(Shown(), "");
  const std::string store = ReadText(StoreFile());
  const std::string program = fs::canonical(PIXLOOM_WINDOW_PATH).string();
  for (const std::string& line :
       {std::string("[HKEY_CLASSES_ROOT\\Bitmap\\shell\\pixloom_3\\command]"),
        "@=\"\\\"" + program + "\\\" \\\"%1\\\" 3\"",
        std::string("[HKEY_CLASSES_ROOT\\CatFile\\shell\\Unloom\\command]"),
        "@=\"\\\"" + program + "\\\" \\\"%1\\\" 2bmp\"",
        std::string("\"Content Type\"=\"image/bmp\""),
        std::string("\"Convert to 1-6\"=dword:00000001")})
    EXPECT_NE(store.find(line), std::string::npos) << line << "\n" << store;
}

}  // namespace
}  // namespace pixloom::testing
