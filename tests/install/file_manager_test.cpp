// The file-manager actions that install with the window: the desktop entry
// (the launcher, and "Open With"), Dolphin's service menus and the scripts
// for Files (Nautilus). Each is held against the verbs the window itself
// keeps for Explorer (UpdateShellAssociations, all three options on): the
// same captions, running the same command-line forms, on the same kind of
// file. Then the forms run: the real window started as the desktop entry and
// the service menus say, and the Nautilus scripts run as Nautilus runs them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "os_integration/file_manager_actions.h"
#include "os_integration/registry.h"
#include "os_integration/shell_associations.h"
#include "tests/os_integration/fake_registry.h"
#include "tests/support/builders.h"
#include "tests/support/environment.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace pixloom::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPackaging = PIXLOOM_PACKAGING_DIR;
const std::string kProgram = "/usr/bin/pixloom";

enum class Kind { kBitmap, kCatFile };

// One action: its caption, the arguments after the file, and the kind of
// file it is offered on.
struct Verb {
  std::string caption;
  std::vector<std::string> args;
  Kind kind;
  friend auto operator<=>(const Verb&, const Verb&) = default;
};

std::ostream& operator<<(std::ostream& out, const Verb& verb) {
  out << '"' << verb.caption << "\" (" << (verb.kind == Kind::kBitmap ? ".bmp" : ".cat") << "):";
  for (const std::string& arg : verb.args) out << ' ' << arg;
  return out;
}

// A desktop entry's groups with their keys; comments and blank lines left out.
using Group = std::map<std::string, std::string>;
using DesktopFile = std::map<std::string, Group>;

DesktopFile ReadDesktopFile(const std::string& path) {
  DesktopFile file;
  std::istringstream in(ReadText(path));
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      group = line.substr(1, line.size() - 2);
      EXPECT_FALSE(file.contains(group)) << path << ": group " << group << " twice";
      file[group];
      continue;
    }
    const std::size_t equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << path << ": " << line;
    EXPECT_FALSE(group.empty()) << path << ": a key before the first group: " << line;
    if (equals == std::string::npos) continue;
    file[group][line.substr(0, equals)] = line.substr(equals + 1);
  }
  return file;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, separator))
    if (!item.empty()) parts.push_back(item);
  return parts;
}

// The arguments after "pixloom %f" of an Exec line; a failure when it runs
// anything else.
std::vector<std::string> FormOf(const std::string& exec) {
  std::vector<std::string> words = Split(exec, ' ');
  EXPECT_GE(words.size(), 2u) << exec;
  if (words.size() < 2) return {};
  EXPECT_EQ(words[0], "pixloom") << exec;
  EXPECT_EQ(words[1], "%f") << exec;
  return {words.begin() + 2, words.end()};
}

// The file type of ".cat" files, as packaging/pixloom.xml names it.
std::string CatFileType() {
  std::smatch match;
  const std::string xml = ReadText(kPackaging + "/pixloom.xml");
  EXPECT_TRUE(std::regex_search(xml, match, std::regex("<mime-type type=\"([^\"]+)\"")));
  return match.size() > 1 ? match[1].str() : "";
}

Kind KindOfTypes(const std::string& mime_types, const std::string& where) {
  const std::set<std::string> bitmap = {"image/bmp", "image/x-bmp"};
  const std::vector<std::string> types = Split(mime_types, ';');
  EXPECT_FALSE(types.empty()) << where;
  const bool all_bitmap =
      std::all_of(types.begin(), types.end(), [&](const auto& t) { return bitmap.contains(t); });
  const bool all_cat =
      std::all_of(types.begin(), types.end(), [&](const auto& t) { return t == CatFileType(); });
  EXPECT_TRUE(all_bitmap || all_cat) << where << ": " << mime_types;
  return all_cat ? Kind::kCatFile : Kind::kBitmap;
}

// The verbs the window writes for Explorer with all three options on.
std::set<Verb> WindowVerbs() {
  FakeRegistryStore store;
  RegistryAccess registry(store);
  Options options;
  options.convert_to_1_6 = options.convert_to_x = options.convert_to_bmp = true;
  EXPECT_TRUE(UpdateShellAssociations(registry, options, kProgram).ok());

  const RegistryRoot root = RegistryRoot::kClassesRoot;
  auto text = [&](const std::string& path) {
    const std::optional<RegistryValue> value = store.ReadValue(root, path, "");
    return value ? TextOf(*value).value_or("") : std::string();
  };
  std::string cat_type = text(".cat");
  if (cat_type.empty()) cat_type = "CatFile";
  std::set<Verb> verbs;
  const std::string prefix = "\"" + kProgram + "\" \"%1\"";
  for (const auto& [type, kind] :
       {std::pair{cat_type, Kind::kCatFile}, std::pair{text(".bmp"), Kind::kBitmap}}) {
    for (const std::string& key : store.SubKeys(root, type + "\\shell")) {
      const std::string verb = type + "\\shell\\" + key;
      const std::string command = text(verb + "\\command");
      EXPECT_TRUE(command.starts_with(prefix)) << command;
      verbs.insert({text(verb), Split(command.substr(prefix.size()), ' '), kind});
    }
  }
  EXPECT_EQ(verbs.size(), 8u) << "six pictures, open, and to bitmaps";
  return verbs;
}

TEST(FileManagerActions, TheDesktopEntryOpensBitmapsAndOffersNoLauncherActions) {
  const DesktopFile entry = ReadDesktopFile(kPackaging + "/pixloom.desktop");
  ASSERT_TRUE(entry.contains("Desktop Entry"));
  const Group& main = entry.at("Desktop Entry");
  EXPECT_EQ(main.at("Type"), "Application");
  EXPECT_EQ(main.at("Icon"), "pixloom");
  // The entry itself is "Open with Pixloom", which opens bitmaps only.
  EXPECT_EQ(main.at("Exec"), "pixloom %f");
  EXPECT_EQ(KindOfTypes(main.at("MimeType"), "pixloom.desktop"), Kind::kBitmap);
  // A launcher action starts from a menu or a dock, without a file; every
  // other verb needs one, so they are the file manager's alone.
  EXPECT_FALSE(main.contains("Actions")) << main.at("Actions");
  for (const auto& [group, keys] : entry) EXPECT_EQ(group, "Desktop Entry");
}

TEST(FileManagerActions, DolphinsServiceMenusOfferEveryVerbOnItsKindOfFile) {
  std::set<Verb> offered;
  int menus = 0;
  for (const fs::directory_entry& file : fs::directory_iterator(kPackaging + "/dolphin")) {
    const std::string name = file.path().filename().string();
    ++menus;
    const DesktopFile menu = ReadDesktopFile(file.path().string());
    ASSERT_TRUE(menu.contains("Desktop Entry")) << name;
    const Group& main = menu.at("Desktop Entry");
    EXPECT_EQ(main.at("Type"), "Service") << name;
    EXPECT_EQ(main.at("X-KDE-ServiceTypes"), "KonqPopupMenu/Plugin") << name;
    EXPECT_EQ(main.at("X-KDE-Submenu"), "Pixloom") << name;
    const Kind kind = KindOfTypes(main.at("MimeType"), name);
    std::set<std::string> ids;
    for (const std::string& id : Split(main.at("Actions"), ';')) {
      ids.insert(id);
      ASSERT_TRUE(menu.contains("Desktop Action " + id)) << name << ": " << id;
      const Group& action = menu.at("Desktop Action " + id);
      EXPECT_TRUE(offered.insert({action.at("Name"), FormOf(action.at("Exec")), kind}).second)
          << name << ": " << action.at("Name") << " twice";
    }
    // No action group that the menu does not list.
    for (const auto& [group, keys] : menu) {
      if (group != "Desktop Entry") {
        EXPECT_TRUE(ids.contains(group.substr(15))) << name << ": " << group;
      }
    }
  }
  EXPECT_EQ(menus, 2) << "one for bitmaps, one for .cat files";
  EXPECT_EQ(offered, WindowVerbs());
}

// What the window switches for its user at close (kservicemenurc's keys, the
// scripts it copies) is what installs: each action's name in its service
// menu, and its script.
TEST(FileManagerActions, TheWindowSwitchesTheActionsAsInstalled) {
  std::set<std::tuple<std::string, std::string, std::string>> installed, switched;
  for (const fs::directory_entry& file : fs::directory_iterator(kPackaging + "/dolphin")) {
    const std::string name = file.path().filename().string();
    const DesktopFile menu = ReadDesktopFile(file.path().string());
    for (const std::string& id : Split(menu.at("Desktop Entry").at("Actions"), ';'))
      installed.insert({name, id, menu.at("Desktop Action " + id).at("Name")});
  }
  std::set<std::string> scripts, captions;
  for (const fs::directory_entry& script : fs::directory_iterator(PIXLOOM_NAUTILUS_SCRIPTS))
    scripts.insert(script.path().filename().string());
  for (const FileManagerAction& action : FileManagerActions()) {
    switched.insert({std::string(action.service_menu), std::string(action.dolphin_action),
                     std::string(action.caption)});
    captions.insert(std::string(action.caption));
  }
  EXPECT_EQ(switched, installed);
  EXPECT_EQ(captions, scripts);
}

// A folder with files of both kinds, names that a shell or the window could
// take wrongly among them, and a `pixloom` on PATH.
class NautilusScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(bin.path() / "bin");
    environment.Set("PATH", bin.path().string() + "/bin:" + getenv("PATH"));
    for (const char* name : {"sun one.bmp", "SKY.BMP", "-reverse.bmp"})
      WriteBytes(dir.File(name), Bitmap16(9).bytes());
    fs::copy_file(PIXLOOM_TEST_DATA "/cat/corners.cat", dir.File("calc.cat"));
    WriteText(dir.File("notes.txt"), "not a picture\n");
  }
  // Runs the script for `caption` on every file of the folder, by the
  // relative names Nautilus gives.
  ProcessResult Run(const std::string& caption) {
    std::vector<std::string> names;
    for (const fs::directory_entry& file : fs::directory_iterator(dir.path()))
      if (file.is_regular_file()) names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    return RunProgram(std::string(PIXLOOM_NAUTILUS_SCRIPTS) + "/" + caption, names,
                      dir.path().string());
  }

  TempDir dir, bin;
  // Variables the scripts inherit, until the test ends.
  ScopedEnvironment environment;
};

TEST_F(NautilusScripts, EachVerbRunsItsFormOnTheFilesOfItsKind) {
  // A `pixloom` that writes down each start: its arguments, a tab after each.
  const std::string record = bin.File("record");
  WriteText(bin.File("bin/pixloom"),
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\t' \"$a\"; done >>'" + record +
                "'\necho >>'" + record + "'\n");
  fs::permissions(bin.File("bin/pixloom"), fs::perms::owner_all);

  const std::map<Kind, std::vector<std::string>> files = {
      {Kind::kBitmap, {"./-reverse.bmp", "./SKY.BMP", "./sun one.bmp"}},
      {Kind::kCatFile, {"./calc.cat"}}};
  std::set<Verb> scripts;
  for (const fs::directory_entry& script : fs::directory_iterator(PIXLOOM_NAUTILUS_SCRIPTS)) {
    const std::string caption = script.path().filename().string();
    fs::remove(record);
    const ProcessResult result = Run(caption);
    EXPECT_EQ(result.status, 0) << caption << ": " << result.err;
    EXPECT_EQ(result.err, "") << caption;
    // Each start: the file, then the form's arguments.
    std::vector<std::string> started;
    std::set<std::vector<std::string>> forms;
    std::istringstream lines(fs::exists(record) ? ReadText(record) : "");
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> args;
      std::istringstream fields(line);
      for (std::string arg; std::getline(fields, arg, '\t');) args.push_back(arg);
      ASSERT_FALSE(args.empty()) << caption;
      started.push_back(args[0]);
      forms.insert({args.begin() + 1, args.end()});
    }
    ASSERT_EQ(forms.size(), 1u) << caption << ": one form for every file";
    const Kind kind = started.size() == 1 ? Kind::kCatFile : Kind::kBitmap;
    EXPECT_EQ(started, files.at(kind)) << caption;
    scripts.insert({caption, *forms.begin(), kind});
  }
  EXPECT_EQ(scripts, WindowVerbs());
}

TEST_F(NautilusScripts, TheWindowConvertsTheSelectedBitmaps) {
  fs::create_symlink(PIXLOOM_WINDOW_PATH, bin.File("bin/pixloom"));
  const std::string log = bin.File("dialogs.log");
  environment.Set("QT_QPA_PLATFORM", "offscreen");
  environment.Set("XDG_CONFIG_HOME", bin.File("config"));
  environment.Set("PIXLOOM_DIALOG_LOG", log);
  const ProcessResult result = Run("Convert to picture 4");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fs::exists(log) ? ReadText(log) : "", "");
  for (const char* picture : {"sun one.Cat", "SKY.Cat", "-reverse.Cat"})
    EXPECT_NE(ReadText(dir.File(picture)).find("Data Name:Picture4\r\n"), std::string::npos)
        << picture;
  EXPECT_FALSE(fs::exists(dir.File("calc.bmp")));
}

// The window started as a desktop entry says: "pixloom" the window's path,
// "%f" the file, or nothing when there is none (a start from a menu).
class DesktopEntryForms : public ::testing::Test {
 protected:
  ProcessResult Run(const std::string& exec, const std::string& file) {
    std::vector<std::string> args;
    for (const std::string& word : Split(exec, ' '))
      if (word != "pixloom" && !(word == "%f" && file.empty()))
        args.push_back(word == "%f" ? file : word);
    return RunProgram(PIXLOOM_WINDOW_PATH, args, dir.path().string(),
                      {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + dir.File("config"),
                       "PIXLOOM_DIALOG_LOG=" + log,
                       // A window left open for the user closes itself.
                       "PIXLOOM_EXIT_AFTER_FIRST_PAINT=1"});
  }
  std::string Shown() const { return fs::exists(log) ? ReadText(log) : ""; }

  TempDir dir;
  std::string log = dir.File("dialogs.log");
};

TEST_F(DesktopEntryForms, EveryFileTypeTheEntryOpensIsTakenWithoutAMessage) {
  // A sample of each type the entry may list.
  const std::map<std::string, std::string> samples = {
      {"image/bmp", "sun.bmp"}, {"image/x-bmp", "sun.bmp"}, {CatFileType(), "calc.cat"}};
  WriteBytes(dir.File("sun.bmp"), Bitmap16(9).bytes());
  fs::copy_file(PIXLOOM_TEST_DATA "/cat/corners.cat", dir.File("calc.cat"));
  const Group main = ReadDesktopFile(kPackaging + "/pixloom.desktop").at("Desktop Entry");
  for (const std::string& type : Split(main.at("MimeType"), ';')) {
    ASSERT_TRUE(samples.contains(type)) << type;
    fs::remove(log);
    const ProcessResult result = Run(main.at("Exec"), dir.File(samples.at(type)));
    EXPECT_EQ(result.status, 0) << type;
    EXPECT_EQ(Shown(), "") << type;
  }
}

TEST_F(DesktopEntryForms, AStartFromTheMenuOrTheDockOpensTheWindowWithoutAMessage) {
  // The entry and each of its actions, as a menu starts them: without a file.
  const DesktopFile entry = ReadDesktopFile(kPackaging + "/pixloom.desktop");
  const Group& main = entry.at("Desktop Entry");
  std::vector<std::pair<std::string, std::string>> starts = {{"the entry", main.at("Exec")}};
  if (main.contains("Actions"))
    for (const std::string& id : Split(main.at("Actions"), ';'))
      starts.emplace_back(id, entry.at("Desktop Action " + id).at("Exec"));
  for (const auto& [name, exec] : starts) {
    fs::remove(log);
    EXPECT_EQ(Run(exec, "").status, 0) << name;
    EXPECT_EQ(Shown(), "") << name << ": " << exec;
  }
}

TEST_F(DesktopEntryForms, EachServiceMenuActionConvertsAFileOfItsVerbsKind) {
  std::map<std::string, Kind> kinds;
  for (const Verb& verb : WindowVerbs()) kinds[verb.caption] = verb.kind;
  int conversions = 0;
  for (const fs::directory_entry& file : fs::directory_iterator(kPackaging + "/dolphin")) {
    const DesktopFile menu = ReadDesktopFile(file.path().string());
    for (const std::string& id : Split(menu.at("Desktop Entry").at("Actions"), ';')) {
      const Group& action = menu.at("Desktop Action " + id);
      const std::string& caption = action.at("Name");
      ASSERT_TRUE(kinds.contains(caption)) << caption;
      const std::vector<std::string> form = FormOf(action.at("Exec"));
      // "Open with Pixloom" converts nothing; the entry's own test above
      // starts `pixloom %f`.
      if (form.empty()) continue;
      ++conversions;
      fs::remove(log);
      std::string made;
      if (kinds.at(caption) == Kind::kBitmap) {
        // "Convert to picture N": the picture file for memory N.
        WriteBytes(dir.File("sun.bmp"), Bitmap16(9).bytes());
        fs::remove(dir.File("sun.Cat"));
        EXPECT_EQ(Run(action.at("Exec"), dir.File("sun.bmp")).status, 0) << caption;
        made = dir.File("sun.Cat");
        ASSERT_EQ(form.size(), 1u) << caption;
        EXPECT_NE(ReadText(made).find("Data Name:Picture" + form[0] + "\r\n"), std::string::npos)
            << caption;
      } else {
        // "Convert to Bmp": the picture file's bitmap.
        fs::remove(dir.File("calc.cat"));
        fs::copy_file(PIXLOOM_TEST_DATA "/cat/corners.cat", dir.File("calc.cat"));
        fs::remove(dir.File("calc.bmp"));
        EXPECT_EQ(Run(action.at("Exec"), dir.File("calc.cat")).status, 0) << caption;
        made = dir.File("calc.bmp");
        EXPECT_EQ(ReadText(made).substr(0, 2), "BM") << caption;
      }
      EXPECT_TRUE(fs::exists(made)) << caption;
      EXPECT_EQ(Shown(), "") << caption;
    }
  }
  EXPECT_EQ(conversions, 7) << "six pictures and to bitmaps";
}

}  // namespace
}  // namespace pixloom::testing
