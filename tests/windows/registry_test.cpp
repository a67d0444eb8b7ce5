// The registry store over Windows' own registry (Wine's, in the tests): the
// store's contract, then the options and the file-manager verbs written and
// read there as the window writes and reads them.
#include "os_integration/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "os_integration/settings.h"
#include "os_integration/shell_associations.h"
#include "os_integration/win32_registry.h"
#include "tests/os_integration/registry_results.h"
#include "tests/os_integration/writer_values.h"
#include "tests/support/run_program.h"

namespace pixloom {
namespace {

using testing::ErrorOf;

constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;
constexpr RegistryRoot kClasses = RegistryRoot::kClassesRoot;
// Written without a leading backslash, as the store's calls take it; Clear puts one in front for
// RegistryAccess.
const std::string kTestKey = "Software\\PixloomTests";

// Keeps the options in memory in the window's place: saving takes them from CurrentOptions, and
// loading hands its result to ApplyOptions, so a test can compare the two sides as plain values.
class Holders : public OptionHolders {
 public:
  Options options;
  int error_boxes = 0;  // the desktop functions never show one
  Options CurrentOptions() override { return options; }
  void ApplyOptions(const Options& applied) override { options = applied; }
};

class Win32RegistryTest : public ::testing::Test {
 protected:
  // Cleared before as well as after, because registry keys outlive the process: a run that broke
  // off would otherwise leave its keys to the next one.
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }

  // Removes the test's keys with everything below them.
  void Clear() {
    RegistryAccess registry(*store_);
    // The root is state of the RegistryAccess and holds for the deletions after it, so each
    // SetRoot has to come before its own group of keys. The results are ignored, since a test
    // usually makes only some of these keys.
    registry.SetRoot(kMachine);
    registry.DeleteKey("\\" + kTestKey);
    registry.DeleteKey("\\Software\\Varnholt");
    registry.DeleteKey("\\Software\\Test");
    registry.SetRoot(kClasses);
    for (const char* key : {"\\.bmp", "\\.cat", "\\Bitmap", "\\CatFile"}) registry.DeleteKey(key);
  }

  // Opened while the fixture is constructed, so it is there when SetUp calls Clear. Each test gets
  // a fixture, and with it a store, of its own.
  std::unique_ptr<RegistryStore> store_ = OpenWin32Registry();
};

TEST_F(Win32RegistryTest, KeysOpenAsTheContractSays) {
  EXPECT_EQ(ErrorOf(store_->OpenKey(kMachine, kTestKey + "\\a\\b", false)),
            RegistryError::kMissing);
  // Creating a\b makes the missing parent a on the way; the call before, with false, had to leave
  // nothing behind.
  EXPECT_TRUE(store_->OpenKey(kMachine, kTestKey + "\\a\\b", true));
  // Key names match without regard to case. The list below still holds the single name "a", so
  // opening A\B neither made a second key nor changed the stored spelling.
  EXPECT_TRUE(store_->OpenKey(kMachine, kTestKey + "\\A\\B", false));
  EXPECT_EQ(store_->SubKeys(kMachine, kTestKey), std::vector<std::string>{"a"});
  // Only a key without subkeys goes.
  EXPECT_FALSE(store_->DeleteKey(kMachine, kTestKey + "\\a"));
  // Deleted from the leaf up: a can go only once b has gone.
  EXPECT_TRUE(store_->DeleteKey(kMachine, kTestKey + "\\a\\b"));
  EXPECT_TRUE(store_->DeleteKey(kMachine, kTestKey + "\\a"));
  EXPECT_EQ(ErrorOf(store_->OpenKey(kMachine, kTestKey + "\\a", false)), RegistryError::kMissing);
}

TEST_F(Win32RegistryTest, ValuesKeepTheirKindAndBytes) {
  ASSERT_TRUE(store_->OpenKey(kMachine, kTestKey, true));
  // The snowman has no place in code page 1252, so the text survives only if it goes through the
  // registry as wide characters.
  const RegistryValue text = TextValue("Creator: J\xC3\xBCrgen \xE2\x98\x83");
  // Four different bytes, so a changed byte order would show.
  const RegistryValue number = DwordValue(0x01020304);
  // The leading zero would cut the value short if it were handled as a null-terminated string.
  const RegistryValue binary{kRegBinary, {0, 1, 2, 255}};
  // Text of no bytes at all, without even a terminating null, which must not come back with one
  // added. It is stored under the empty name, the key's default value.
  const RegistryValue empty{kRegSz, {}};
  EXPECT_TRUE(store_->WriteValue(kMachine, kTestKey, "Text", text));
  EXPECT_TRUE(store_->WriteValue(kMachine, kTestKey, "Number", number));
  EXPECT_TRUE(store_->WriteValue(kMachine, kTestKey, "Binary", binary));
  EXPECT_TRUE(store_->WriteValue(kMachine, kTestKey, "", empty));
  // Writing a value does not create its key; OpenKey with true has to come first.
  EXPECT_FALSE(store_->WriteValue(kMachine, kTestKey + "\\missing", "x", text));

  EXPECT_EQ(store_->ReadValue(kMachine, kTestKey, "text"), text);
  EXPECT_EQ(store_->ReadValue(kMachine, kTestKey, "Number"), number);
  EXPECT_EQ(store_->ReadValue(kMachine, kTestKey, "Binary"), binary);
  EXPECT_EQ(store_->ReadValue(kMachine, kTestKey, ""), empty);
  EXPECT_EQ(store_->ReadValue(kMachine, kTestKey, "missing"), std::nullopt);
  EXPECT_EQ(TextOf(*store_->ReadValue(kMachine, kTestKey, "Text")),
            std::optional<std::string>("Creator: J\xC3\xBCrgen \xE2\x98\x83"));

  auto values = store_->Values(kMachine, kTestKey);
  // Sorted by name so that the checks by index do not depend on the order of enumeration: "",
  // Binary, Number, Text.
  std::sort(values.begin(), values.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // An assertion that ends the test, as the lines below index four elements.
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], (std::pair<std::string, RegistryValue>{"", empty}));
  EXPECT_EQ(values[1], (std::pair<std::string, RegistryValue>{"Binary", binary}));
  EXPECT_EQ(values[2], (std::pair<std::string, RegistryValue>{"Number", number}));
  EXPECT_EQ(values[3], (std::pair<std::string, RegistryValue>{"Text", text}));
  EXPECT_TRUE(store_->Commit());
}

// The nine options stored when the window closes come back at the next start.
TEST_F(Win32RegistryTest, OptionsSavedAndLoaded) {
  Holders saving;
  saving.options.convert_to_1_6 = false;
  saving.options.convert_to_x = true;
  saving.options.creator_info = "Creator: \xC3\x84nnchen.";
  saving.options.windows_colours = false;
  saving.options.black_to_blue = true;
  saving.options.last_dir = "C:\\pics\\";
  saving.options.unloom_display_progress = false;
  saving.options.convert_to_bmp = false;
  saving.options.delete_temp_backup = false;
  {
    RegistryAccess registry(*store_);
    EXPECT_TRUE(SaveSettings(registry, saving).ok());
  }
  Holders loading;
  // A second store, so that the options are read from the registry itself and not from anything
  // the first store might hold.
  auto fresh = OpenWin32Registry();
  RegistryAccess again(*fresh);
  LoadSettings(again, loading);
  EXPECT_EQ(loading.error_boxes, 0);
  EXPECT_EQ(loading.options, saving.options);
}

// The verbs the setup page's three boxes ask for land in the classes root
// with the commands that run this program.
TEST_F(Win32RegistryTest, FileManagerVerbsFollowTheOptions) {
  const std::string program = "C:\\Program Files\\Pixloom\\pixloom.exe";
  Holders holders;
  holders.options.convert_to_1_6 = true;
  holders.options.convert_to_x = true;
  holders.options.convert_to_bmp = true;
  RegistryAccess registry(*store_);
  ASSERT_TRUE(UpdateShellAssociations(registry, holders.options, program).ok());
  EXPECT_EQ(holders.error_boxes, 0);

  // Reads the default value when no name is given. A missing value gives nullopt, so it fails the
  // comparison instead of being dereferenced.
  auto text = [&](const std::string& path, const std::string& name = "") {
    const std::optional<RegistryValue> value = store_->ReadValue(kClasses, path, name);
    return value ? TextOf(*value) : std::nullopt;
  };
  EXPECT_EQ(text(".bmp"), std::optional<std::string>("Bitmap"));
  EXPECT_EQ(text(".bmp", "Content Type"), std::optional<std::string>("image/bmp"));
  for (int k = 1; k <= 6; ++k) {
    const std::string verb = "Bitmap\\shell\\pixloom_" + std::to_string(k);
    EXPECT_EQ(text(verb), "Convert to picture " + std::to_string(k));
    // For k = 3 the command is "C:\Program Files\Pixloom\pixloom.exe" "%1" 3. The quotes keep a
    // path with spaces in one argument, and the shell puts the chosen file in place of %1.
    EXPECT_EQ(text(verb + "\\command"), "\"" + program + "\" \"%1\" " + std::to_string(k));
  }
  EXPECT_EQ(text("Bitmap\\shell\\pixloom_X"), std::optional<std::string>("Open with Pixloom"));
  EXPECT_EQ(text("CatFile\\shell\\Unloom"), std::optional<std::string>("Convert to Bmp"));
  EXPECT_EQ(text("CatFile\\shell\\Unloom\\command"), "\"" + program + "\" \"%1\" 2bmp");

  // Switched off, the verbs go again.
  holders.options.convert_to_1_6 = false;
  holders.options.convert_to_x = false;
  holders.options.convert_to_bmp = false;
  ASSERT_TRUE(UpdateShellAssociations(registry, holders.options, program).ok());
  // The keys themselves must be gone, not just their values, since a verb's key alone is enough to
  // put it in the menu. Numbers 1 and 6 stand for the ends of the range.
  for (const std::string verb : {"Bitmap\\shell\\pixloom_1", "Bitmap\\shell\\pixloom_6",
                                 "Bitmap\\shell\\pixloom_X", "CatFile\\shell\\Unloom"})
    EXPECT_EQ(ErrorOf(store_->OpenKey(kClasses, verb, false)), RegistryError::kMissing) << verb;
}

// Two programs saving different keys at the same moments, over and over:
// neither loses a value to the other (pixloom_store_writer).
TEST_F(Win32RegistryTest, TwoProgramsSavingAtOnceLoseNothing) {
  // Opens the registry anew for each look, so it sees what the two programs left there.
  auto values_of = [](const std::string& key) {
    return testing::WriterValues(*OpenWin32Registry(), key);
  };
  for (int round = 1; round <= 3; ++round) {
    // The rounds run 1 to 50, 51 to 100 and 101 to 150. As the numbers never repeat, a value left
    // from an earlier round cannot pass for a new one.
    const std::string first = std::to_string((round - 1) * 50 + 1),
                      last = std::to_string(round * 50);
    testing::ProcessResult a, b;
    // One program is run from a second thread so that both are at work together. That thread alone
    // writes b, which is read only after the join; the join also comes before any assertion that
    // could leave the test with the thread still joinable.
    std::thread other([&] {
      b = testing::RunProgram(PIXLOOM_STORE_WRITER_PATH, {"-", "B", first, last});
    });
    a = testing::RunProgram(PIXLOOM_STORE_WRITER_PATH, {"-", "A", first, last});
    other.join();
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    // After round 2, for example, all ten values must read 100; a lost write would leave a lower
    // number or a shorter list.
    ASSERT_EQ(values_of("A"), std::vector<std::string>(10, last)) << "round " << round;
    ASSERT_EQ(values_of("B"), std::vector<std::string>(10, last)) << "round " << round;
  }
}

}  // namespace
}  // namespace pixloom
