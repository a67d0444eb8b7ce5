// The user's switches of the file managers' actions, kept in line with the
// three verb options over files in memory: the lines of kservicemenurc that
// change and those that stay, what is written where the service menus and the
// scripts installed (and nothing where they did not), which scripts come and
// go, and how far the update gets when a file refuses.
#include "os_integration/file_manager_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/os_integration/fake_action_files.h"
#include "tests/os_integration/verb_options.h"

namespace pixloom {
namespace {

using testing::FakeActionFiles;
using testing::With;

// ---------------------------------------------------------------------------
// The group [Show] of kservicemenurc

struct ShowCase {
  // Becomes the last part of the test's name through the lambda at the end of the instantiation,
  // so it must be unique among the cases and hold nothing but letters, digits and underscores.
  const char* what;
  std::string text;
  std::vector<ShownAction> shown;
  // The whole text after the change, compared as one string, so that a lost blank line, a moved
  // comment or a changed line end fails the case just as a wrong value does.
  std::string expected;
};
// googletest finds this by argument lookup and prints the short name, where it would otherwise
// dump the raw bytes of the struct with a failure.
void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.what; }

class ServiceMenuShowTextTest : public ::testing::TestWithParam<ShowCase> {};

// Text goes in and text comes out, so these cases need no files. Several expect the very text they
// gave, which pins that a setting already right is not reworded.
TEST_P(ServiceMenuShowTextTest, SetsOnlyTheActionsKeys) {
  EXPECT_EQ(ServiceMenuShowText(GetParam().text, GetParam().shown), GetParam().expected);
}

const std::vector<ShownAction> kOpenHidden = {{"pixloom-open", false}};
const std::vector<ShownAction> kOpenShown = {{"pixloom-open", true}};

// Two cases show the rules best. For "pixloom-open = true" the part left of the equals sign stays,
// with its blank, and all after it is replaced, giving "pixloom-open =false". With [Show] twice,
// pixloom-open is changed where it stands, in the second group, while pixloom-to-bmp, which is in
// neither, goes below the last entry of the first group.
INSTANTIATE_TEST_SUITE_P(
    Texts, ServiceMenuShowTextTest,
    ::testing::Values(
        ShowCase{"no_file_and_a_hidden_action", "", kOpenHidden, "[Show]\npixloom-open=false\n"},
        // A missing key shows: nothing to write.
        ShowCase{"no_file_and_every_action_shown", "", kOpenShown, ""},
        ShowCase{"other_groups_only", "[General]\nx=1\n", kOpenHidden,
                 "[General]\nx=1\n\n[Show]\npixloom-open=false\n"},
        ShowCase{
            "added_after_the_groups_last_entry",
            "[Show]\nimageconverter=false\n\n[Other]\npixloom-open=true\n", kOpenHidden,
            "[Show]\nimageconverter=false\npixloom-open=false\n\n[Other]\npixloom-open=true\n"},
        ShowCase{"an_empty_group_gets_it_below_its_name", "[Show]\n[Other]\na=b\n", kOpenHidden,
                 "[Show]\npixloom-open=false\n[Other]\na=b\n"},
        ShowCase{"shown_again", "[Show]\nfoo=false\npixloom-open=false\n", kOpenShown,
                 "[Show]\nfoo=false\npixloom-open=true\n"},
        ShowCase{"hidden_again_keeps_the_key_as_written", "[Show]\npixloom-open = true\n",
                 kOpenHidden, "[Show]\npixloom-open =false\n"},
        // The words KDE takes for a switch stay as the user wrote them.
        ShowCase{"already_shown_in_another_word", "[Show]\npixloom-open=Yes\n", kOpenShown,
                 "[Show]\npixloom-open=Yes\n"},
        ShowCase{"already_hidden_in_another_word", "[Show]\npixloom-open=off\n", kOpenHidden,
                 "[Show]\npixloom-open=off\n"},
        ShowCase{"a_word_that_is_no_switch", "[Show]\npixloom-open=maybe\n", kOpenShown,
                 "[Show]\npixloom-open=true\n"},
        ShowCase{"a_localised_key_is_not_the_actions", "[Show]\npixloom-open[de]=true\n",
                 kOpenHidden, "[Show]\npixloom-open[de]=true\npixloom-open=false\n"},
        ShowCase{"comments_and_blank_lines_stay",
                 "# mine\n[Show]\n# hidden by hand\npixloom-open=true\n\n", kOpenHidden,
                 "# mine\n[Show]\n# hidden by hand\npixloom-open=false\n\n"},
        ShowCase{"no_last_line_end_stays_so", "[Show]\npixloom-open=true", kOpenHidden,
                 "[Show]\npixloom-open=false"},
        ShowCase{"no_last_line_end_and_a_group_added", "[General]\nx=1", kOpenHidden,
                 "[General]\nx=1\n\n[Show]\npixloom-open=false\n"},
        ShowCase{"the_group_twice", "[Show]\na=false\n[Other]\n[Show]\npixloom-open=true\n",
                 std::vector<ShownAction>{{"pixloom-open", false}, {"pixloom-to-bmp", false}},
                 "[Show]\na=false\npixloom-to-bmp=false\n[Other]\n[Show]\npixloom-open=false\n"},
        ShowCase{
            "several_actions", "[Show]\npixloom-picture-1=false\n",
            std::vector<ShownAction>{
                {"pixloom-picture-1", true}, {"pixloom-picture-2", true}, {"pixloom-open", false}},
            "[Show]\npixloom-picture-1=true\npixloom-open=false\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// The update, over files in memory

const ActionPlaces kPlaces{"/usr/share", "/home/u/.config", "/home/u/.local/share"};
// This path and the three below are spelled out from the folders in kPlaces. Change them together,
// or the tests look in places the update never touches.
const std::string kConfig = "/home/u/.config/kservicemenurc";
// Ends with a slash, so file names are appended directly; the two script folders below have none,
// and their users add it.
const std::string kMenus = "/usr/share/kio/servicemenus/";
const std::string kInstalledScripts = "/usr/share/pixloom/nautilus-scripts/Pixloom";
const std::string kScripts = "/home/u/.local/share/nautilus/scripts/Pixloom";
// The captions double as the file names of the scripts, in the installed folder and in the user's.
// The order here does not matter to the fault tests, which count in the order of the program's own
// table.
const std::vector<std::string> kCaptions = {
    "Convert to picture 1", "Convert to picture 2", "Convert to picture 3", "Convert to picture 4",
    "Convert to picture 5", "Convert to picture 6", "Open with Pixloom",    "Convert to Bmp"};

// Each script's bytes differ by its caption, so a copy of the wrong script under the right name
// shows up when the bytes are compared.
std::string Script(const std::string& caption) { return "#!/bin/sh\n# " + caption + "\n"; }

// The program installed with both service menus and the scripts.
FakeActionFiles Installed() {
  // Neither kservicemenurc nor the user's scripts folder is here: a test that needs one adds it,
  // as their absence is itself a case.
  FakeActionFiles files;
  // The first menu carries the picture actions and pixloom-open, the second pixloom-to-bmp. The
  // test that erases the first one relies on this split.
  files.files[kMenus + "pixloom-bitmap.desktop"] = {"menu", 0755};
  files.files[kMenus + "pixloom-catfile.desktop"] = {"menu", 0755};
  // The fake holds folders apart from files, so the folder has to be entered besides the scripts
  // in it.
  files.folders.insert(kInstalledScripts);
  for (const std::string& caption : kCaptions)
    files.files[kInstalledScripts + "/" + caption] = {Script(caption), 0755};
  return files;
}

// The captions of the scripts in the user's folder.
std::set<std::string> UserScripts(const FakeActionFiles& files) {
  // The slash belongs to the prefix, so a neighbouring folder whose name merely starts the same is
  // not counted. The extra 1 in substr drops that slash: ".../Pixloom/My own" gives "My own".
  std::set<std::string> names;
  for (const auto& [path, file] : files.files)
    if (path.starts_with(kScripts + "/")) names.insert(path.substr(kScripts.size() + 1));
  return names;
}

// Returns whether the update succeeded and leaves the judgement to the caller, as some tests want
// a failure. On a failure it also checks the message, so no test needs to repeat that.
bool Update(FakeActionFiles& files, const Options& options, const ActionPlaces& places = kPlaces) {
  const RegistryResult result = UpdateFileManagerActions(files, places, options);
  if (!result) {
    EXPECT_EQ(RegistryErrorMessage(result.error()), "Can't acces registry.");
  }
  return result.ok();
}

// Sets swallow duplicates. With exactly the eight captions present, two verbs sharing an id would
// leave seven ids, and the last check would fail.
TEST(FileManagerActions, TheTableNamesEachVerbOnceWithItsOption) {
  std::set<std::string> captions, ids;
  for (const FileManagerAction& action : FileManagerActions()) {
    captions.insert(std::string(action.caption));
    ids.insert(std::string(action.dolphin_action));
    EXPECT_TRUE(action.dolphin_action.starts_with("pixloom-")) << action.dolphin_action;
  }
  EXPECT_EQ(captions, std::set<std::string>(kCaptions.begin(), kCaptions.end()));
  EXPECT_EQ(ids.size(), kCaptions.size());
}

TEST(FileManagerActions, NothingInstalledTouchesNothing) {
  // Run from its build folder, or on Windows: no data folder of its own.
  FakeActionFiles files;
  files.folders.insert(kScripts);
  // The three switches are, in order, the pictures, "Open with Pixloom" and "Convert to Bmp". The
  // user's scripts folder exists here, so that the empty data folder alone must keep the update
  // from copying.
  EXPECT_TRUE(Update(files, With(true, false, true),
                     ActionPlaces{"", kPlaces.config_home, kPlaces.data_home}));
  // A data folder without the service menus or the scripts.
  EXPECT_TRUE(Update(files, With(false, false, false)));
  // Counts writes over both updates, so a file written and then removed again would still be
  // noticed.
  EXPECT_EQ(files.writes, 0);
  EXPECT_TRUE(files.files.empty());
}

struct DolphinCase {
  const char* what;
  Options options;
  std::optional<std::string> before;  // kservicemenurc; nullopt: none
  // With nullopt the update must not have created the file, which is different from leaving an
  // empty one.
  std::optional<std::string> after;
};
void PrintTo(const DolphinCase& c, std::ostream* os) { *os << c.what; }

class DolphinShowTest : public ::testing::TestWithParam<DolphinCase> {};

// Runs the update twice with the same options: the first run must give the expected text and mode,
// the second must find nothing left to do.
TEST_P(DolphinShowTest, HidesTheActionsWhoseOptionIsOff) {
  FakeActionFiles files = Installed();
  // The mode 0640 differs from the 0600 of a new file, so the mode check below can tell a kept
  // mode from a fresh one.
  if (GetParam().before) files.files[kConfig] = {*GetParam().before, 0640};
  ASSERT_TRUE(Update(files, GetParam().options));
  const auto found = files.files.find(kConfig);
  if (!GetParam().after) {
    EXPECT_EQ(found, files.files.end());
    return;
  }
  // Stops the test here if the file is missing, since the lines below dereference the iterator.
  ASSERT_NE(found, files.files.end());
  EXPECT_EQ(found->second.bytes, *GetParam().after);
  // A new file is this user's alone; one that was there keeps its mode.
  EXPECT_EQ(found->second.mode, GetParam().before ? 0640u : 0600u);
  // Once in line, the next close writes nothing.
  files.writes = 0;
  ASSERT_TRUE(Update(files, GetParam().options));
  EXPECT_EQ(files.writes, 0);
}

// The keys stand in the order the update appends them. The text serves both as the result of
// hiding everything and as the starting point of "all_on_again".
const std::string kAllHidden =
    "[Show]\npixloom-picture-1=false\npixloom-picture-2=false\npixloom-picture-3=false\n"
    "pixloom-picture-4=false\npixloom-picture-5=false\npixloom-picture-6=false\n"
    "pixloom-open=false\npixloom-to-bmp=false\n";

// Once a key is written it is turned to true, not removed, as "all_on_again" shows, whereas
// "all_on_and_no_file" writes none. The last case has keys named "open" and "to-bmp" from other
// menus: they stay false, and the program's own pixloom-to-bmp is added beside them.
INSTANTIATE_TEST_SUITE_P(
    Options, DolphinShowTest,
    ::testing::Values(
        DolphinCase{"defaults_on_a_first_close", With(true, false, true), std::nullopt,
                    "[Show]\npixloom-open=false\n"},
        DolphinCase{"all_on_and_no_file", With(true, true, true), std::nullopt, std::nullopt},
        DolphinCase{"all_off", With(false, false, false), std::nullopt, kAllHidden},
        DolphinCase{
            "all_on_again", With(true, true, true), kAllHidden,
            "[Show]\npixloom-picture-1=true\npixloom-picture-2=true\npixloom-picture-3=true\n"
            "pixloom-picture-4=true\npixloom-picture-5=true\npixloom-picture-6=true\n"
            "pixloom-open=true\npixloom-to-bmp=true\n"},
        DolphinCase{"other_menus_choices_stay", With(true, true, false),
                    "[General]\nVersion=2\n\n[Show]\nopen=false\nto-bmp=false\n",
                    "[General]\nVersion=2\n\n[Show]\nopen=false\nto-bmp=false\n"
                    "pixloom-to-bmp=false\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FileManagerActions, DolphinsKeysOnlyForTheServiceMenusThatInstalled) {
  FakeActionFiles files = Installed();
  // With every option off all eight keys would be due, but only the action of the remaining menu
  // may be written.
  files.files.erase(kMenus + "pixloom-bitmap.desktop");
  ASSERT_TRUE(Update(files, With(false, false, false)));
  EXPECT_EQ(files.files.at(kConfig).bytes, "[Show]\npixloom-to-bmp=false\n");
}

TEST(FileManagerActions, TheScriptsFolderIsTheUsersToMake) {
  FakeActionFiles files = Installed();
  // All options are on and the scripts are installed, yet without the user's folder nothing may be
  // copied and the update still succeeds.
  ASSERT_TRUE(Update(files, With(true, true, true)));
  EXPECT_TRUE(UserScripts(files).empty());
}

struct ScriptsCase {
  const char* what;
  Options options;
  std::vector<std::string> before;  // the user's copies of the installed scripts
  std::set<std::string> after;
};
void PrintTo(const ScriptsCase& c, std::ostream* os) { *os << c.what; }

class ScriptsTest : public ::testing::TestWithParam<ScriptsCase> {};

// Checks the set of names first, then bytes and mode of each script left, and finally that a
// second update with the same options writes nothing.
TEST_P(ScriptsTest, CopiesAndRemovesTheInstalledScripts) {
  FakeActionFiles files = Installed();
  files.folders.insert(kScripts);
  // The user's copies get 0700, unlike the installed 0755, which lets the mode below reveal
  // whether a script was left alone or copied anew.
  for (const std::string& caption : GetParam().before)
    files.files[kScripts + "/" + caption] = {Script(caption), 0700};
  ASSERT_TRUE(Update(files, GetParam().options));
  EXPECT_EQ(UserScripts(files), GetParam().after);
  for (const std::string& caption : GetParam().after) {
    const FakeActionFiles::File& file = files.files.at(kScripts + "/" + caption);
    EXPECT_EQ(file.bytes, Script(caption)) << caption;
    // A script already present must keep 0700; a new one takes over the 0755 of the installed
    // file. In "all_on" that means 0700 for "Open with Pixloom" and 0755 for the other seven.
    const bool was_there = std::find(GetParam().before.begin(), GetParam().before.end(), caption) !=
                           GetParam().before.end();
    EXPECT_EQ(file.mode, was_there ? 0700u : 0755u) << caption;
  }
  // The folder stays, also with nothing in it: it says the user wants them.
  EXPECT_TRUE(files.folders.contains(kScripts));
  files.writes = 0;
  ASSERT_TRUE(Update(files, GetParam().options));
  EXPECT_EQ(files.writes, 0);
}

const std::set<std::string> kPictures = {"Convert to picture 1", "Convert to picture 2",
                                         "Convert to picture 3", "Convert to picture 4",
                                         "Convert to picture 5", "Convert to picture 6"};

std::set<std::string> PicturesAnd(std::initializer_list<std::string> more) {
  std::set<std::string> names = kPictures;
  names.insert(more);
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    Options, ScriptsTest,
    ::testing::Values(ScriptsCase{"defaults_into_an_empty_folder",
                                  With(true, false, true),
                                  {},
                                  PicturesAnd({"Convert to Bmp"})},
                      ScriptsCase{"all_on",
                                  With(true, true, true),
                                  {"Open with Pixloom"},
                                  PicturesAnd({"Convert to Bmp", "Open with Pixloom"})},
                      ScriptsCase{"all_off", With(false, false, false), kCaptions, {}},
                      ScriptsCase{"pictures_off",
                                  With(false, true, true),
                                  kCaptions,
                                  {"Open with Pixloom", "Convert to Bmp"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FileManagerActions, TheUsersOwnScriptsStay) {
  FakeActionFiles files = Installed();
  files.folders.insert(kScripts);
  const std::string mine = kScripts + "/My own";
  // Has the name of an installed script but other bytes, so the name alone must not decide about
  // removal or overwriting. "My own" matches no installed name at all.
  const std::string edited = kScripts + "/Convert to Bmp";
  files.files[mine] = {"#!/bin/sh\necho mine\n", 0755};
  files.files[edited] = {"#!/bin/sh\n# changed by hand\n", 0755};
  // Off: an edited copy is the user's, and stays.
  ASSERT_TRUE(Update(files, With(false, false, false)));
  // The outer parentheses keep the preprocessor from splitting the macro's arguments at the comma
  // inside the braces.
  EXPECT_EQ(UserScripts(files), (std::set<std::string>{"My own", "Convert to Bmp"}));
  EXPECT_EQ(files.files.at(edited).bytes, "#!/bin/sh\n# changed by hand\n");
  // On: it is not put back as installed.
  ASSERT_TRUE(Update(files, With(false, false, true)));
  EXPECT_EQ(files.files.at(edited).bytes, "#!/bin/sh\n# changed by hand\n");
  EXPECT_EQ(files.files.at(mine).bytes, "#!/bin/sh\necho mine\n");
}

TEST(FileManagerActions, AScriptsFolderLinkedToTheInstalledOneIsNeverChanged) {
  FakeActionFiles files = Installed();
  files.folders.insert(kScripts);
  // With every option off, the names and bytes seen through the link match the installed scripts
  // exactly, so a removal there would delete the installed files themselves.
  files.linked_from = kScripts;
  files.linked_to = kInstalledScripts;
  // A copy of the whole map, not a reference, so it still holds the state before the update.
  const auto before = files.files;
  ASSERT_TRUE(Update(files, With(false, false, false)));
  // kservicemenurc aside, nothing changed.
  files.files.erase(kConfig);
  EXPECT_EQ(files.files, before);
}

// Where an update stops: the file that refuses, and what was done by then.
struct FaultCase {
  const char* what;
  std::string refused;
  // Whether the new text reached kservicemenurc. It is false just where that file itself refuses,
  // because it comes before the scripts.
  bool config_written;
  std::size_t scripts_after;  // of the eight, with every option on
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, StopsAtTheFirstFailureAndKeepsWhatWasDone) {
  FakeActionFiles files = Installed();
  files.folders.insert(kScripts);
  // Holds the opposite of what the options ask, so the update has a reason to write this file and
  // its success can be read from the bytes.
  files.files[kConfig] = {"[Show]\npixloom-open=false\n", 0600};
  files.refused.insert(GetParam().refused);
  EXPECT_FALSE(Update(files, With(true, true, true)));
  // Compares two truth values, so the same line demands the new text in some cases and its absence
  // in others.
  EXPECT_EQ(files.files.at(kConfig).bytes == "[Show]\npixloom-open=true\n",
            GetParam().config_written);
  EXPECT_EQ(UserScripts(files).size(), GetParam().scripts_after);
}

// Traced in table order: if kservicemenurc refuses, no script is reached. If the installed picture
// 3 refuses, pictures 1 and 2 are already copied, so two remain. If the user's picture 2 refuses,
// only picture 1 is there.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultCase{"kservicemenurc", kConfig, false, 0},
                      FaultCase{"an_installed_script", kInstalledScripts + "/Convert to picture 3",
                                true, 2},
                      FaultCase{"a_users_script", kScripts + "/Convert to picture 2", true, 1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FileManagerActions, ScriptsThatCannotBeReadOrRemoved) {
  FakeActionFiles files = Installed();
  files.folders.insert(kScripts);
  for (const std::string& caption : kCaptions)
    files.files[kScripts + "/" + caption] = {Script(caption), 0755};
  // One that cannot be read may be the user's own: it is let be.
  files.refused.insert(kScripts + "/Convert to picture 2");
  // One that cannot be removed ends the update there.
  files.unremovable.insert(kScripts + "/Convert to picture 4");
  // Only the pictures are off. Picture 1 is removed, 2 is skipped as unreadable, 3 is removed, and
  // 4 cannot be removed, which ends the update before 5 and 6.
  EXPECT_FALSE(Update(files, With(false, true, true)));
  EXPECT_EQ(
      UserScripts(files),
      (std::set<std::string>{"Convert to picture 2", "Convert to picture 4", "Convert to picture 5",
                             "Convert to picture 6", "Open with Pixloom", "Convert to Bmp"}));
}

}  // namespace
}  // namespace pixloom
