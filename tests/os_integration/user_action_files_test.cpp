// The user's files of the file managers' actions on this system: where they
// are looked for, and the file operations behind the update, on real files
// (links followed and kept, modes kept), then one whole update.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "os_integration/file_manager_actions.h"
#include "tests/os_integration/registry_results.h"
#include "tests/support/environment.h"
#include "tests/support/test_files.h"

namespace pixloom {
namespace {

namespace fs = std::filesystem;
using testing::ErrorOf;
using testing::ReadText;
using testing::ScopedEnvironment;
using testing::TempDir;
using testing::ValueOf;
using testing::WriteText;

// One row of the table below. `what` becomes the last part of the test's name, so it must be
// unique among the rows and hold only letters, digits and underscores. The two optional strings
// are handed to the environment as they are, and `expected` is compared member by member.
struct PlacesCase {
  const char* what;
  std::string program;
  std::optional<std::string> xdg_config_home, xdg_data_home;
  ActionPlaces expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlacesCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PlacesCase& c, std::ostream* os) { *os << c.what; }

// GoogleTest builds a new fixture object for each row, so `environment_` lives for one case only.
class UserActionPlacesTest : public ::testing::TestWithParam<PlacesCase> {
 protected:
  ScopedEnvironment environment_;
};

TEST_P(UserActionPlacesTest, FollowTheProgramAndTheEnvironment) {
  // The home folder is fixed so that the table can spell out whole paths. All three variables have
  // to be set before UserActionPlaces is called.
  environment_.Set("HOME", "/home/u");
  environment_.Set("XDG_CONFIG_HOME", GetParam().xdg_config_home);
  environment_.Set("XDG_DATA_HOME", GetParam().xdg_data_home);
  const ActionPlaces places = UserActionPlaces(GetParam().program);
  EXPECT_EQ(places.installed, GetParam().expected.installed);
  EXPECT_EQ(places.config_home, GetParam().expected.config_home);
  EXPECT_EQ(places.data_home, GetParam().expected.data_home);
}

// The installed folder comes from the program's path: its last two parts give way to "share", so
// /usr/bin/pixloom gives /usr/share, and /bin/pixloom gives /share with a single slash. An
// absolute XDG value wins and loses its trailing slash ("/x/conf/" becomes "/x/conf"); a relative
// one falls back to the default under HOME. An empty program path leaves all three places empty,
// even though HOME is set.
INSTANTIATE_TEST_SUITE_P(
    Programs, UserActionPlacesTest,
    ::testing::Values(PlacesCase{"package",
                                 "/usr/bin/pixloom",
                                 std::nullopt,
                                 std::nullopt,
                                 {"/usr/share", "/home/u/.config", "/home/u/.local/share"}},
                      PlacesCase{
                          "own_prefix",
                          "/home/u/.local/bin/pixloom",
                          std::nullopt,
                          std::nullopt,
                          {"/home/u/.local/share", "/home/u/.config", "/home/u/.local/share"}},
                      PlacesCase{"in_the_root",
                                 "/bin/pixloom",
                                 std::nullopt,
                                 std::nullopt,
                                 {"/share", "/home/u/.config", "/home/u/.local/share"}},
                      PlacesCase{"xdg_set",
                                 "/usr/bin/pixloom",
                                 "/x/conf/",
                                 "/x/data",
                                 {"/usr/share", "/x/conf", "/x/data"}},
                      PlacesCase{"xdg_relative_ignored",
                                 "/usr/bin/pixloom",
                                 "conf",
                                 "data",
                                 {"/usr/share", "/home/u/.config", "/home/u/.local/share"}},
                      PlacesCase{"no_program_path", "", std::nullopt, std::nullopt, {"", "", ""}}),
    [](const auto& info) { return std::string(info.param.what); });

// Follows links, as stat does. The mask drops the file type and keeps the permission bits with
// set-user-ID, set-group-ID and sticky. If stat fails, the test is marked as failed and the zeroed
// struct makes the result 0.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(UserActionFiles, ReplaceKeepsModesAndLinks) {
  TempDir dir;
  const std::unique_ptr<ActionFiles> files = OpenUserActionFiles();
  // A new file gets the mode asked for.
  ASSERT_TRUE(files->ReplaceFile(dir.File("new"), "one\n", 0755));
  EXPECT_EQ(ReadText(dir.File("new")), "one\n");
  EXPECT_EQ(ModeOf(dir.File("new")), 0755u);
  // One that is there keeps its own.
  WriteText(dir.File("kept"), "old\n");
  // Set outright to a mode other than the 0600 passed to ReplaceFile below, so the check can tell
  // a kept mode from a newly applied one.
  fs::permissions(dir.File("kept"), fs::perms(0640));
  ASSERT_TRUE(files->ReplaceFile(dir.File("kept"), "new\n", 0600));
  EXPECT_EQ(ReadText(dir.File("kept")), "new\n");
  EXPECT_EQ(ModeOf(dir.File("kept")), 0640u);
  // A link stays a link; the file it leads to is replaced, a missing one made.
  fs::create_directory(dir.File("dotfiles"));
  WriteText(dir.File("dotfiles/rc"), "[Show]\n");
  // A relative target is resolved from the folder that holds the link, so this leads to
  // dotfiles/rc inside the temporary folder.
  fs::create_symlink("dotfiles/rc", dir.File("rc"));
  // The target's folder exists and only the file itself is missing, so ReplaceFile can create it
  // through the link.
  fs::create_symlink("dotfiles/missing", dir.File("dangling"));
  ASSERT_TRUE(files->ReplaceFile(dir.File("rc"), "[Show]\na=false\n", 0600));
  ASSERT_TRUE(files->ReplaceFile(dir.File("dangling"), "made\n", 0600));
  // is_symlink looks at the link itself. Renaming a new file over "rc" instead of over its target
  // would leave a regular file here and the old text in dotfiles/rc.
  EXPECT_TRUE(fs::is_symlink(dir.File("rc")));
  EXPECT_EQ(ReadText(dir.File("dotfiles/rc")), "[Show]\na=false\n");
  EXPECT_TRUE(fs::is_symlink(dir.File("dangling")));
  EXPECT_EQ(ReadText(dir.File("dotfiles/missing")), "made\n");
  // No temporary file is left beside them.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no set order, so the names are sorted before comparing. It
  // does not descend, so the files inside dotfiles are not in the list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "dotfiles", "kept", "new", "rc"}));
  // Something that is no file is not replaced.
  EXPECT_FALSE(files->ReplaceFile(dir.File("dotfiles"), "x", 0600));
  EXPECT_TRUE(fs::is_directory(dir.File("dotfiles")));
}

TEST(UserActionFiles, TellWhatIsThere) {
  TempDir dir;
  const std::unique_ptr<ActionFiles> files = OpenUserActionFiles();
  fs::create_directory(dir.File("folder"));
  fs::create_directory_symlink("folder", dir.File("link"));
  fs::create_symlink("nowhere", dir.File("dangling"));
  WriteText(dir.File("file"), "text");
  EXPECT_EQ(ValueOf(files->ReadFile(dir.File("file"))), "text");
  // A missing file has an error of its own, apart from the one for a path that is there but cannot
  // be read as a file, such as the folder below.
  EXPECT_EQ(ErrorOf(files->ReadFile(dir.File("missing"))), RegistryError::kMissing);
  EXPECT_EQ(ErrorOf(files->ReadFile(dir.File("folder"))), RegistryError::kFileFailed);
  // The link itself counts as being there, although its target is not; fs::exists would follow it
  // and answer false.
  EXPECT_TRUE(files->Exists(dir.File("dangling")));
  EXPECT_FALSE(files->Exists(dir.File("missing")));
  EXPECT_TRUE(files->IsFolder(dir.File("link")));
  EXPECT_FALSE(files->IsFolder(dir.File("file")));
  EXPECT_TRUE(files->SameFolder(dir.File("link"), dir.File("folder")));
  EXPECT_FALSE(files->SameFolder(dir.File("link"), dir.path().string()));
  EXPECT_TRUE(files->RemoveFile(dir.File("dangling")));
  // Removing what is not there counts as success, so a caller need not check first.
  EXPECT_TRUE(files->RemoveFile(dir.File("missing")));
  // symlink_status does not follow the link. A plain fs::exists on the path would be false even
  // before the removal and would prove nothing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("dangling"))));
}

TEST(UserActionFiles, AWholeUpdateOnThisUsersFolders) {
  TempDir dir;
  // All three places lie inside the temporary folder, so the update works on real files without
  // touching the folders of whoever runs the test.
  const ActionPlaces places{dir.File("usr/share"), dir.File("config"), dir.File("data")};
  fs::create_directories(dir.File("usr/share/kio/servicemenus"));
  WriteText(dir.File("usr/share/kio/servicemenus/pixloom-bitmap.desktop"), "menu");
  fs::create_directories(dir.File("usr/share/pixloom/nautilus-scripts/Pixloom"));
  WriteText(dir.File("usr/share/pixloom/nautilus-scripts/Pixloom/Open with Pixloom"),
            "#!/bin/sh\n");
  fs::create_directories(dir.File("config"));
  WriteText(dir.File("config/kservicemenurc"), "[General]\nx=1\n");
  // The scripts folder is there before the first update; the end of the test checks that it
  // outlives the script put into it.
  fs::create_directories(dir.File("data/nautilus/scripts/Pixloom"));

  const std::unique_ptr<ActionFiles> files = OpenUserActionFiles();
  Options options;
  options.convert_to_1_6 = false;
  options.convert_to_x = true;
  ASSERT_TRUE(UpdateFileManagerActions(*files, places, options).ok());
  // The group already in the file is kept as it was, and [Show] is added after a blank line with
  // one false entry for each of the six picture actions.
  EXPECT_EQ(ReadText(dir.File("config/kservicemenurc")),
            "[General]\nx=1\n\n[Show]\npixloom-picture-1=false\npixloom-picture-2=false\n"
            "pixloom-picture-3=false\npixloom-picture-4=false\npixloom-picture-5=false\n"
            "pixloom-picture-6=false\n");
  const std::string script = dir.File("data/nautilus/scripts/Pixloom/Open with Pixloom");
  EXPECT_EQ(ReadText(script), "#!/bin/sh\n");
  // Nautilus runs only executable files as scripts, so the copy needs its execute bits; the test
  // never sets them on the source file.
  EXPECT_EQ(ModeOf(script), 0755u);

  // Only this option changes between the two updates, so the script's removal follows from it
  // alone.
  options.convert_to_x = false;
  ASSERT_TRUE(UpdateFileManagerActions(*files, places, options).ok());
  EXPECT_FALSE(fs::exists(script));
  EXPECT_TRUE(fs::is_directory(dir.File("data/nautilus/scripts/Pixloom")));
  // The installed files are as they were.
  EXPECT_EQ(ReadText(dir.File("usr/share/pixloom/nautilus-scripts/Pixloom/Open with Pixloom")),
            "#!/bin/sh\n");
}

}  // namespace
}  // namespace pixloom
