// The stored options: the nine values read one by one into their holders
// until the first that cannot be read, and written back in the same order,
// over the registry store in memory.
#include "os_integration/settings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/os_integration/fake_registry.h"
#ifndef _WIN32
#include "os_integration/file_store.h"
#include "tests/support/test_files.h"
#endif

namespace pixloom {
namespace {

using testing::FakeRegistryStore;

constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;
constexpr const char* kKey = "Software\\Varnholt\\Pixloom";
// The key as the store's log spells it: the root's full name, a backslash, then kKey. It has to
// follow kMachine and kKey, since the expected log lines below are built from it.
const std::string kLogKey = "HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Pixloom";

// The stored values in the order they are read and written, each with the
// kind it is stored as: REG_DWORD 0 or 1 for a switch, REG_SZ for a text.
struct Field {
  const char* name;
  // The registry's own type number, 4 or 1 here. Encoded chooses by it which alternative of
  // `member` to take, so a row with 4 must hold a bool member and any other kind a string member;
  // otherwise std::get throws std::bad_variant_access.
  std::uint32_t kind;
  std::variant<bool Options::*, std::string Options::*> member;
};

// The row order is part of the tests. A row's index serves as the count of values read before it,
// as the argument of StoreAllBut, and, plus one, as the number of the write that fails. "Black to
// Blue" has index 4, so a load that fails on it has applied four values. A row added or moved
// shifts the numbers in the cases below.
const Field kFields[] = {
    {"Convert to 1-6", 4 /* REG_DWORD */, &Options::convert_to_1_6},
    {"Convert to X", 4 /* REG_DWORD */, &Options::convert_to_x},
    {"CreatorInfo", 1 /* REG_SZ */, &Options::creator_info},
    {"Windows Colours", 4 /* REG_DWORD */, &Options::windows_colours},
    {"Black to Blue", 4 /* REG_DWORD */, &Options::black_to_blue},
    {"LastDir", 1 /* REG_SZ */, &Options::last_dir},
    {"Unloom Display Progress", 4 /* REG_DWORD */, &Options::unloom_display_progress},
    {"Convert to Bmp", 4 /* REG_DWORD */, &Options::convert_to_bmp},
    {"Delete Temporary Backup File", 4 /* REG_DWORD */, &Options::delete_temp_backup},
};
constexpr std::size_t kFieldCount = std::size(kFields);

// The visit hands the lambda a pointer to member of the right type, so one line copies both
// switches and texts and leaves the rest of `to` alone.
void CopyField(const Field& field, Options& to, const Options& from) {
  std::visit([&](auto member) { to.*member = from.*member; }, field.member);
}

// The value as the store holds it, of the field's own kind: a switch as a
// REG_DWORD 0 or 1, a text as a REG_SZ.
RegistryValue Encoded(const Field& field, const Options& options) {
  if (field.kind == 4) {
    RegistryValue value;
    value.kind = 4;
    const bool on = options.*std::get<bool Options::*>(field.member);
    // A REG_DWORD is four bytes, lowest first, so a switch that is on becomes 1, 0, 0, 0.
    value.data = {static_cast<std::uint8_t>(on ? 1 : 0), 0, 0, 0};
    return value;
  }
  return TextValue(options.*std::get<std::string Options::*>(field.member), field.kind);
}

// What the holders show before anything is read: the defaults, and a last
// folder, so that a LastDir read as empty differs from one kept.
Options Held() {
  // The remaining members keep the defaults of Options. The tests use this both as the starting
  // state of the holders and as the expected state when nothing could be read.
  Options options;
  options.last_dir = "/held/dir";
  return options;
}

// Every value differs from what the holders show.
Options Stored() {
  Options options;
  options.convert_to_1_6 = false;
  options.convert_to_x = true;
  // The two escaped bytes are one accented letter in UTF-8, so the text also has to survive the
  // store's encoding outside ASCII.
  options.creator_info = "Ann Example \xC3\xA9";
  options.windows_colours = false;
  options.black_to_blue = true;
  options.last_dir = "/home/ann/pictures";
  options.unloom_display_progress = false;
  options.convert_to_bmp = false;
  options.delete_temp_backup = false;
  return options;
}

// Puts the values straight into the store, past RegistryAccess. That leaves no lines in the log:
// the load test expects its log to start with the opening done by LoadSettings.
void StoreAll(FakeRegistryStore& store, const Options& options) {
  for (const Field& field : kFields)
    store.SetValue(kMachine, kKey, field.name, Encoded(field, options));
}

// Every value but the one at `left_out`.
void StoreAllBut(FakeRegistryStore& store, std::size_t left_out) {
  const Options stored = Stored();
  // The key is made on its own, so a failing read can only come from the value left out and not
  // from a key that is not there.
  store.AddKey(kMachine, kKey);
  for (std::size_t i = 0; i < kFieldCount; ++i)
    if (i != left_out) store.SetValue(kMachine, kKey, kFields[i].name, Encoded(kFields[i], stored));
}

// Loading and saving both expect this line, with "create": either one makes the options key when
// it does not exist yet.
std::string OpenLine() { return "open " + kLogKey + " create"; }
std::string ReadLine(const Field& field) { return "read " + kLogKey + " \"" + field.name + "\""; }
std::string WriteLine(const Field& field) { return "write " + kLogKey + " \"" + field.name + "\""; }

// Stands in for the window. ApplyOptions replaces the whole set, so code that loads one value has
// to take CurrentOptions, change one member and hand everything back; a partly filled Options
// would wipe the other members. `applied` keeps each set handed over, which lets a test see the
// steps and not just the end state.
class FakeHolders : public OptionHolders {
 public:
  // Inside the initializer's parentheses `shown` is the parameter, which hides the member of the
  // same name.
  explicit FakeHolders(Options shown) : shown(std::move(shown)) {}

  Options CurrentOptions() override { return shown; }
  void ApplyOptions(const Options& options) override {
    applied.push_back(options);
    shown = options;
  }

  Options shown;
  std::vector<Options> applied;
  int error_boxes = 0;  // shown by Save
};

// Saves as the window does: a failure is shown in its box.
bool Save(RegistryAccess& registry, FakeHolders& holders) {
  // The result tests true on success, and its error is read only after that test has failed. The
  // check of the message is an EXPECT because an ASSERT can only be used in a function returning
  // void. One failed save adds exactly one box, which is what the tests count.
  const RegistryResult saved = SaveSettings(registry, holders);
  if (saved) return true;
  EXPECT_EQ(RegistryErrorMessage(saved.error()), "Can't acces registry.");
  ++holders.error_boxes;
  return false;
}

// ---------------------------------------------------------------------------
// Loading, then saving what was loaded

struct LoadCase {
  // One store and what loading it should give. `arrange` fills the store, and `as_read` edits a
  // copy of Stored() where a value comes out differently from how it was put in.
  const char* name;
  void (*arrange)(FakeRegistryStore&);
  // Also the index in kFields of the value whose read fails; 9 means that no read fails.
  std::size_t values_read;    // applied before the first failing read
  void (*as_read)(Options&);  // how the stored values come out, when not as stored
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Leaves the store without even the options key, as on a first run. Opening creates the key, but
// the first switch is then missing, so no value is applied.
void Nothing(FakeRegistryStore&) {}
void AsStored(Options&) {}
void Everything(FakeRegistryStore& store) { StoreAll(store, Stored()); }

class LoadThenSave : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadThenSave, AppliesEachValueUntilTheFirstFailingRead) {
  const LoadCase& c = GetParam();
  FakeRegistryStore store;
  c.arrange(store);
  RegistryAccess registry(store);
  FakeHolders holders(Held());

  LoadSettings(registry, holders);

  // What a complete read would give. Only the first `values_read` members of it are used below.
  Options read = Stored();
  c.as_read(read);
  // Each value goes to the holders at once, in order, on top of what they had.
  Options expected = Held();
  // An ASSERT, since the loop indexes `applied` up to this count and must not run past its end.
  ASSERT_EQ(holders.applied.size(), c.values_read);
  for (std::size_t i = 0; i < c.values_read; ++i) {
    // `expected` grows by one member each round. With values_read 4, applied[0] differs from
    // Held() in "Convert to 1-6" alone, and applied[3] in the first four values, while "Black to
    // Blue" and all after it still show what was held.
    CopyField(kFields[i], expected, read);
    EXPECT_EQ(holders.applied[i], expected) << "after " << kFields[i].name;
  }
  EXPECT_EQ(holders.shown, expected);
  EXPECT_EQ(holders.error_boxes, 0);

  // Nothing is read after the failing value.
  std::vector<std::string> log = {OpenLine()};
  // The failing read is logged too, hence `<=`: with values_read 4 there are five read lines, the
  // last for "Black to Blue". With 9 the first condition ends the loop after nine lines.
  for (std::size_t i = 0; i < kFieldCount && i <= c.values_read; ++i)
    log.push_back(ReadLine(kFields[i]));
  EXPECT_EQ(store.log, log);

  // Saving stores what the holders show, each in its own kind.
  EXPECT_TRUE(Save(registry, holders));
  EXPECT_EQ(holders.error_boxes, 0);
  // The count covers the load as well, so loading must not commit anything.
  EXPECT_EQ(store.commits, 1);
  // Saving also replaces values of a wrong kind. After the case with "Black to Blue" stored as a
  // string, the value is a REG_DWORD again, holding the switch that was held because the read
  // failed. An expandable text comes back as a plain REG_SZ.
  for (const Field& field : kFields)
    EXPECT_EQ(store.Value(kMachine, kKey, field.name), Encoded(field, holders.shown)) << field.name;
}

// A missing switch, or a value of a kind that does not fit, ends the load at its index. A missing
// text does not: it reads as empty and the load goes on to all nine. The names from the last
// argument become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Stores, LoadThenSave,
    ::testing::Values(
        LoadCase{"FirstRunWithoutKey", Nothing, 0, AsStored},
        LoadCase{"AllNineStored", Everything, 9, AsStored},
        LoadCase{"ConvertTo16Missing", [](FakeRegistryStore& store) { StoreAllBut(store, 0); }, 0,
                 AsStored},
        LoadCase{"BlackToBlueIsAString",
                 [](FakeRegistryStore& store) {
                   Everything(store);
                   // The text "1" is not taken for a switch that is on. The four values before it
                   // are applied, and the ones after it stay as held although they are stored
                   // correctly.
                   store.SetValue(kMachine, kKey, "Black to Blue", TextValue("1"));
                 },
                 4, AsStored},
        LoadCase{"DeleteBackupIsBinary",
                 [](FakeRegistryStore& store) {
                   Everything(store);
                   // These are the same four bytes as a REG_DWORD of 1. The kind decides, not the
                   // length or content, so the read at index 8 fails.
                   store.SetValue(kMachine, kKey, "Delete Temporary Backup File",
                                  RegistryValue{kRegBinary, {1, 0, 0, 0}});
                 },
                 8, AsStored},
        LoadCase{"UnloomProgressMissing", [](FakeRegistryStore& store) { StoreAllBut(store, 6); },
                 6, AsStored},
        LoadCase{"CreatorInfoMissingReadsEmpty",
                 [](FakeRegistryStore& store) { StoreAllBut(store, 2); }, 9,
                 [](Options& o) { o.creator_info.clear(); }},
        LoadCase{"CreatorInfoWithoutDataReadsEmpty",
                 [](FakeRegistryStore& store) {
                   Everything(store);
                   // No data at all, not even the two bytes that end an empty text. It still
                   // counts as an empty text and not as a failure.
                   store.SetValue(kMachine, kKey, "CreatorInfo", RegistryValue{kRegSz, {}});
                 },
                 9, [](Options& o) { o.creator_info.clear(); }},
        LoadCase{"CreatorInfoExpandableText",
                 [](FakeRegistryStore& store) {
                   Everything(store);
                   // An expandable text is accepted for a text option, and the name between the
                   // percent signs is passed on as written, not replaced.
                   store.SetValue(kMachine, kKey, "CreatorInfo", TextValue("%USER%", kRegExpandSz));
                 },
                 9, [](Options& o) { o.creator_info = "%USER%"; }},
        LoadCase{"CreatorInfoIsADword",
                 [](FakeRegistryStore& store) {
                   Everything(store);
                   // Unlike a missing text, a number in the place of a text is a failure, so only
                   // the two switches before it are applied.
                   store.SetValue(kMachine, kKey, "CreatorInfo", DwordValue(1));
                 },
                 2, AsStored},
        LoadCase{"LastDirMissingReadsEmpty",
                 [](FakeRegistryStore& store) { StoreAllBut(store, 5); }, 9,
                 [](Options& o) { o.last_dir.clear(); }},
        LoadCase{"DwordTwoIsOnAndIsWrittenAsOne",
                 [](FakeRegistryStore& store) {
                   Everything(store);
                   // Any number other than 0 means on. The load gives true, and the check after
                   // the save finds 1 instead of the 2 stored here.
                   store.SetValue(kMachine, kKey, "Convert to X", DwordValue(2));
                 },
                 9, AsStored},
        LoadCase{"NamesCompareIgnoringCase",
                 [](FakeRegistryStore& store) {
                   Options stored = Stored();
                   for (const Field& field : kFields) {
                     std::string upper = field.name;
                     // Only the ASCII letters are changed, by plain arithmetic, so the result does
                     // not depend on the locale.
                     for (char& ch : upper)
                       if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                     // Both the key and the value names are in capitals here. The load must still
                     // find all nine, and the check after the save looks them up in their usual
                     // spelling.
                     store.SetValue(kMachine, "SOFTWARE\\VARNHOLT\\PIXLOOM", upper,
                                    Encoded(field, stored));
                   }
                 },
                 9, AsStored},
        LoadCase{"OtherRootsAreNotRead",
                 [](FakeRegistryStore& store) {
                   Options stored = Stored();
                   // The same key and names, but below another root. Reading below kMachine finds
                   // no first switch, so the holders keep all they had.
                   for (const Field& field : kFields)
                     store.SetValue(RegistryRoot::kCurrentUser, kKey, field.name,
                                    Encoded(field, stored));
                 },
                 0, AsStored}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The switch and the palette flag are opposites: a stored 0 turns windows_colours off and makes
// Bitmap() set casio_palette, and a stored 1 does the reverse.
TEST(LoadSettings, WindowsColoursOffSelectsTheCasioPalette) {
  for (const std::uint32_t stored : {0u, 1u}) {
    FakeRegistryStore store;
    StoreAll(store, Stored());
    store.SetValue(kMachine, kKey, "Windows Colours", DwordValue(stored));
    RegistryAccess registry(store);
    FakeHolders holders(Held());

    LoadSettings(registry, holders);

    EXPECT_EQ(holders.shown.windows_colours, stored != 0);
    EXPECT_EQ(holders.shown.Bitmap().casio_palette, stored == 0) << "stored " << stored;
  }
}

TEST(LoadSettings, OpensTheOptionsKeyWhateverWasOpenBefore) {
  FakeRegistryStore store;
  StoreAll(store, Stored());
  store.AddKey(RegistryRoot::kClassesRoot, ".cat");
  RegistryAccess registry(store);
  registry.SetRoot(RegistryRoot::kClassesRoot);
  // The path given to OpenKey starts with a backslash, while the store was given the same key
  // without one. This leaves both the root and the open key different from those LoadSettings
  // needs.
  ASSERT_TRUE(registry.OpenKey("\\.cat", true));
  FakeHolders holders(Held());

  LoadSettings(registry, holders);

  EXPECT_EQ(registry.root(), kMachine);
  // All nine values differ from the held ones, so equality here means that each was read from the
  // options key and none from ".cat".
  EXPECT_EQ(holders.shown, Stored());
}

// ---------------------------------------------------------------------------
// A store that refuses

TEST(RefusingStore, DeniedKeyReadsNothingAndEverySaveShowsTheBoxOnce) {
  FakeRegistryStore store;
  // The values are all present, so that nothing is read can only be due to the refused opening.
  StoreAll(store, Stored());
  store.deny_open = true;
  RegistryAccess registry(store);
  FakeHolders holders(Held());

  LoadSettings(registry, holders);
  EXPECT_TRUE(holders.applied.empty());
  EXPECT_EQ(holders.shown, Held());
  EXPECT_EQ(holders.error_boxes, 0);
  // After a refused opening no read is even tried.
  EXPECT_EQ(store.log, std::vector<std::string>{OpenLine()});

  // Each save opens the key anew and fails on its own, so the count is 1 after the first and 2
  // after the second.
  for (int save = 1; save <= 2; ++save) {
    EXPECT_FALSE(Save(registry, holders));
    EXPECT_EQ(holders.error_boxes, save);
  }
  // rfind with position 0 looks only at the start of the line, so a result of 0 would mean that
  // the line begins with "write".
  for (const std::string& line : store.log) EXPECT_NE(line.rfind("write", 0), 0u) << line;
  for (const Field& field : kFields)
    EXPECT_EQ(store.Value(kMachine, kKey, field.name), Encoded(field, Stored())) << field.name;
}

TEST(SaveSettings, WritesTheNineValuesInOrderThenCommits) {
  FakeRegistryStore store;
  RegistryAccess registry(store);
  Options shown = Stored();
  shown.last_dir.clear();  // an empty text is still written
  FakeHolders holders(shown);

  EXPECT_TRUE(Save(registry, holders));

  std::vector<std::string> log = {OpenLine()};
  for (const Field& field : kFields) log.push_back(WriteLine(field));
  log.push_back("commit");
  // The whole log is compared, so an extra read, a second opening or a write after the commit
  // would fail the test.
  EXPECT_EQ(store.log, log);
  EXPECT_EQ(store.commits, 1);
  EXPECT_EQ(holders.error_boxes, 0);
  EXPECT_TRUE(holders.applied.empty());
  for (const Field& field : kFields)
    EXPECT_EQ(store.Value(kMachine, kKey, field.name), Encoded(field, shown)) << field.name;
  // An empty text is stored as its terminator alone, two zero bytes, which is not the same as a
  // value without data. This and the two checks below spell out the bytes without going through
  // Encoded, so they hold even if that helper changes.
  EXPECT_EQ(store.Value(kMachine, kKey, "LastDir"), (RegistryValue{kRegSz, {0, 0}}));
  EXPECT_EQ(store.Value(kMachine, kKey, "Black to Blue"), (RegistryValue{kRegDword, {1, 0, 0, 0}}));
  EXPECT_EQ(store.Value(kMachine, kKey, "Convert to 1-6"),
            (RegistryValue{kRegDword, {0, 0, 0, 0}}));
}

TEST(SaveSettings, UsesTheOptionsKeyWhateverWasOpenBefore) {
  FakeRegistryStore store;
  store.AddKey(kMachine, "Software\\Other");
  RegistryAccess registry(store);
  registry.SetRoot(kMachine);
  // The root is already the right one and only the key differs, so SaveSettings cannot rely on the
  // root to tell whether its own key is open.
  ASSERT_TRUE(registry.OpenKey("\\Software\\Other", false));
  FakeHolders holders(Stored());

  EXPECT_TRUE(Save(registry, holders));

  for (const Field& field : kFields) {
    EXPECT_EQ(store.Value(kMachine, kKey, field.name), Encoded(field, Stored())) << field.name;
    EXPECT_EQ(store.Value(kMachine, "Software\\Other", field.name), std::nullopt) << field.name;
  }
}

// The write that fails, counted from 1 in the order above.
class FailingWrite : public ::testing::TestWithParam<int> {};

TEST_P(FailingWrite, KeepsTheValuesBeforeItAndShowsTheBoxOnce) {
  // The store counts with an int, while the indexes compared below are std::size_t.
  const auto failing = static_cast<std::size_t>(GetParam());
  FakeRegistryStore store;
  store.fail_write_at = GetParam();
  RegistryAccess registry(store);
  FakeHolders holders(Stored());

  EXPECT_FALSE(Save(registry, holders));

  EXPECT_EQ(holders.error_boxes, 1);
  EXPECT_EQ(store.commits, 1);  // what was written before is kept
  std::vector<std::string> log = {OpenLine()};
  // The failing write is logged as an attempt. With failing 3 there are write lines for indexes 0,
  // 1 and 2, then the commit, and none for the other six values.
  for (std::size_t i = 0; i < failing; ++i) log.push_back(WriteLine(kFields[i]));
  log.push_back("commit");
  EXPECT_EQ(store.log, log);
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    // With failing 3 only indexes 0 and 1 satisfy i + 1 < 3, so two values are stored. The store
    // began empty, so the failed value and those after it must be missing.
    const std::optional<RegistryValue> expected =
        i + 1 < failing ? std::optional(Encoded(kFields[i], Stored())) : std::nullopt;
    EXPECT_EQ(store.Value(kMachine, kKey, kFields[i].name), expected) << kFields[i].name;
  }
}

// The end of Range is left out, so this runs 1 to 9, one for each row of kFields, and has to grow
// with that table.
INSTANTIATE_TEST_SUITE_P(EachValue, FailingWrite, ::testing::Range(1, 10));

TEST(SaveSettings, FailingCommitShowsTheBoxOnce) {
  // Writes are counted from 1, so 0 lets them all succeed and the commit is the sole failure. With
  // 3 both a write and the commit fail, and that still makes one box.
  for (const int fail_write_at : {0, 3}) {
    FakeRegistryStore store;
    store.fail_commit = true;
    store.fail_write_at = fail_write_at;
    RegistryAccess registry(store);
    FakeHolders holders(Stored());

    EXPECT_FALSE(Save(registry, holders)) << "write " << fail_write_at;
    EXPECT_EQ(holders.error_boxes, 1) << "write " << fail_write_at;
    EXPECT_EQ(store.log.back(), "commit");
  }
}

#ifndef _WIN32
// ---------------------------------------------------------------------------
// The options key in the store file: each option under its own name and kind

// The nine values as a save into an empty store file leaves them, in order;
// the switch on `line` on, every other one off.
std::string OptionsFile(std::size_t line) {
  // In the order of kFields. A line ending in "dword:" is unfinished and gets its eight digits in
  // the loop; the two texts are complete. An index of 2 or 5 names a text, so it would leave every
  // switch off.
  const std::vector<std::string> values = {
      "\"Convert to 1-6\"=dword:",
      "\"Convert to X\"=dword:",
      "\"CreatorInfo\"=\"Creator: Ann Example\"",
      "\"Windows Colours\"=dword:",
      "\"Black to Blue\"=dword:",
      "\"LastDir\"=\"/home/ann/last\"",
      "\"Unloom Display Progress\"=dword:",
      "\"Convert to Bmp\"=dword:",
      "\"Delete Temporary Backup File\"=dword:",
  };
  // Each key on the way down has a section of its own, though the upper two hold no values. Lines
  // end in CR LF, and the text is compared in full, so the blank lines count.
  std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Varnholt]\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Pixloom]\r\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += values[i];
    if (values[i].ends_with("dword:")) text += i == line ? "00000001" : "00000000";
    text += "\r\n";
  }
  // The last value already ended its line, so this adds the blank line that closes the section.
  return text + "\r\n";
}

// Every switch off but one, and the two texts told apart.
struct SwitchCase {
  const char* what;
  void (*turn_on)(Options&);
  std::size_t line;  // of OptionsFile
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.what; }

Options OneSwitchOn(const SwitchCase& c) {
  Options options;
  options.convert_to_1_6 = options.convert_to_x = options.windows_colours = options.black_to_blue =
      options.unloom_display_progress = options.convert_to_bmp = options.delete_temp_backup = false;
  options.creator_info = "Creator: Ann Example";
  options.last_dir = "/home/ann/last";
  // Comes after the clearing above, which would otherwise undo it.
  c.turn_on(options);
  return options;
}

class StoredByName : public ::testing::TestWithParam<SwitchCase> {};

// Saving is checked against a written-out file, and loading starts from that same text instead of
// from the saved file. If two names were swapped in both directions, a plain round trip would
// still agree, but each half here would fail.
TEST_P(StoredByName, SaveWritesAndLoadReadsEachOptionUnderItsName) {
  const SwitchCase& c = GetParam();
  const Options options = OneSwitchOn(c);
  testing::TempDir dir;
  {
    const std::string path = dir.File("saved.reg");
    const auto store = OpenFileStore(path);
    RegistryAccess registry(*store);
    FakeHolders holders(options);
    ASSERT_TRUE(Save(registry, holders));
    // Read while the store object is still alive, so the save itself must have put the file on
    // disk.
    EXPECT_EQ(testing::ReadText(path), OptionsFile(c.line));
  }
  {
    const std::string path = dir.File("literal.reg");
    testing::WriteText(path, OptionsFile(c.line));
    const auto store = OpenFileStore(path);
    RegistryAccess registry(*store);
    // The holders show the opposite of every option before the reading.
    Options shown;
    // The switches that are off in the file must be turned off by the load, since every one of
    // them starts as on.
    shown.convert_to_1_6 = shown.convert_to_x = shown.windows_colours = shown.black_to_blue =
        shown.unloom_display_progress = shown.convert_to_bmp = shown.delete_temp_backup = true;
    FakeHolders holders(shown);
    LoadSettings(registry, holders);
    EXPECT_EQ(holders.shown, options);
    EXPECT_EQ(holders.error_boxes, 0);
  }
}

// The line numbers skip 2 and 5, which are the texts in OptionsFile.
INSTANTIATE_TEST_SUITE_P(
    OneSwitchOn, StoredByName,
    ::testing::Values(SwitchCase{"ConvertTo16", [](Options& o) { o.convert_to_1_6 = true; }, 0},
                      SwitchCase{"ConvertToX", [](Options& o) { o.convert_to_x = true; }, 1},
                      SwitchCase{"WindowsColours", [](Options& o) { o.windows_colours = true; }, 3},
                      SwitchCase{"BlackToBlue", [](Options& o) { o.black_to_blue = true; }, 4},
                      SwitchCase{"UnloomDisplayProgress",
                                 [](Options& o) { o.unloom_display_progress = true; }, 6},
                      SwitchCase{"ConvertToBmp", [](Options& o) { o.convert_to_bmp = true; }, 7},
                      SwitchCase{"DeleteTemporaryBackupFile",
                                 [](Options& o) { o.delete_temp_backup = true; }, 8}),
    [](const auto& info) { return std::string(info.param.what); });
#endif

}  // namespace
}  // namespace pixloom
