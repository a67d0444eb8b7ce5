// The file manager's verbs of ".cat" and ".bmp" files, kept in line with the
// three options over the registry store in memory: where each verb goes, what
// ".bmp" is pointed at, what switching an option off removes, and how far the
// walk gets when the store refuses.
#include "os_integration/shell_associations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/os_integration/fake_registry.h"
#include "tests/os_integration/verb_options.h"

namespace pixloom {
namespace {

using testing::FakeRegistryStore;
using testing::With;

constexpr RegistryRoot kClasses = RegistryRoot::kClassesRoot;
const std::string kProgram = "/opt/pix/pixloom";

// What an update gives the window: whether it succeeded, and the boxes the
// window then shows.
struct Outcome {
  bool ok;
  int error_boxes;
};

// Makes a new RegistryAccess for each call, so no root or open key carries over from one update to
// the next; only the store does. A failure counts as one box, and its message is checked here for
// all the tests that use this helper.
Outcome Update(FakeRegistryStore& store, const Options& options,
               const std::string& program = kProgram) {
  RegistryAccess registry(store);
  const RegistryResult result = UpdateShellAssociations(registry, options, program);
  if (result) return {true, 0};
  EXPECT_EQ(RegistryErrorMessage(result.error()), "Can't acces registry.");
  return {false, 1};
}

// An empty `name` means the key's default value. The result is nullopt when there is no such
// value, which keeps a missing value apart from an empty text.
std::optional<std::string> Text(const FakeRegistryStore& store, const std::string& path,
                                const std::string& name = "") {
  const std::optional<RegistryValue> value = store.Value(kClasses, path, name);
  if (!value) return std::nullopt;
  return TextOf(*value);
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A key's subkey names, in lower case and sorted: the store may keep either
// order and either case.
std::vector<std::string> SubKeysOf(FakeRegistryStore& store, const std::string& path) {
  std::vector<std::string> names = store.SubKeys(kClasses, path);
  for (std::string& name : names) name = Lower(name);
  // Sorted after the names are in lower case, since changing the case can change their order.
  std::sort(names.begin(), names.end());
  return names;
}

// Every verb the program may add, with the option that adds it, where it goes
// and what it holds.
struct Verb {
  // A pointer to member, so that ExpectVerbs can ask any Options whether this verb should be
  // there.
  bool Options::*option;
  std::string key;
  std::string caption;
  std::string command;
};

// Eight verbs, in the order the update writes them: the one for ".cat" files, the six numbered
// ones, then the one that opens the program. WalkWrites builds its list from this order.
// `cat_type` moves only the first verb; the others are always below "Bitmap".
std::vector<Verb> AllVerbs(const std::string& cat_type, const std::string& program) {
  // The program and the file each get their own quotes, so blanks in either do not split it. The
  // shell puts the file's path in place of %1. For kProgram this gives "/opt/pix/pixloom" "%1".
  const std::string run = "\"" + program + "\" \"%1\"";
  std::vector<Verb> verbs = {
      {&Options::convert_to_bmp, cat_type + "\\shell\\Unloom", "Convert to Bmp", run + " 2bmp"}};
  // For n = 4 the key is Bitmap\shell\pixloom_4, the caption "Convert to picture 4", and the
  // command ends in a blank and 4.
  for (int n = 1; n <= 6; ++n) {
    const std::string number = std::to_string(n);
    verbs.push_back({&Options::convert_to_1_6, "Bitmap\\shell\\pixloom_" + number,
                     "Convert to picture " + number, run + " " + number});
  }
  // No further argument follows the file here, which is what sets this command apart from the
  // others.
  verbs.push_back({&Options::convert_to_x, "Bitmap\\shell\\pixloom_X", "Open with Pixloom", run});
  return verbs;
}

// The verbs whose option is on are there with their caption and command;
// the others are gone, "command" and all.
void ExpectVerbs(const FakeRegistryStore& store, const Options& options,
                 const std::string& cat_type = "CatFile", const std::string& program = kProgram) {
  // Each verb is checked in both directions, so a verb left behind by an option that is off fails
  // as surely as one that is missing.
  for (const Verb& verb : AllVerbs(cat_type, program)) {
    if (options.*verb.option) {
      EXPECT_EQ(Text(store, verb.key), verb.caption) << verb.key;
      EXPECT_EQ(Text(store, verb.key + "\\command"), verb.command) << verb.key;
    } else {
      // The key is checked to be gone, not just emptied, since a key left below "shell" would
      // still be a verb.
      EXPECT_FALSE(store.HasKey(kClasses, verb.key)) << verb.key;
      EXPECT_FALSE(store.HasKey(kClasses, verb.key + "\\command")) << verb.key;
    }
  }
}

void ExpectBmpIsBitmap(const FakeRegistryStore& store) {
  EXPECT_EQ(Text(store, ".bmp"), "Bitmap");
  EXPECT_EQ(Text(store, ".bmp", "Content Type"), "image/bmp");
}

// A file type as other programs leave one: a caption, a number, an icon and
// an "open" verb.
void AddPaintType(FakeRegistryStore& store, const std::string& type) {
  // The values differ in kind and sit at different depths, so a copy has to carry over a number as
  // well as texts and go down several levels.
  store.SetValue(kClasses, type, "", TextValue("Bitmap Image"));
  store.SetValue(kClasses, type, "EditFlags", DwordValue(0x10000));
  store.SetValue(kClasses, type + "\\DefaultIcon", "", TextValue("icons.dll,3"));
  // Three keys below the type, of which only the last is given a value. A copy has to pass through
  // the two without values to reach it.
  store.SetValue(kClasses, type + "\\shell\\open\\command", "", TextValue("paint \"%1\""));
}

// Used on the copy and on its source alike. It does not look for additions, so a test that needs
// to rule them out lists the subkeys itself.
void ExpectPaintType(const FakeRegistryStore& store, const std::string& type) {
  EXPECT_EQ(Text(store, type), "Bitmap Image") << type;
  EXPECT_EQ(store.Value(kClasses, type, "EditFlags"), DwordValue(0x10000)) << type;
  EXPECT_EQ(Text(store, type + "\\DefaultIcon"), "icons.dll,3") << type;
  EXPECT_EQ(Text(store, type + "\\shell\\open\\command"), "paint \"%1\"") << type;
}

// ---------------------------------------------------------------------------
// ".bmp" pointed at "Bitmap"

struct BmpCase {
  const char* name;
  void (*arrange)(FakeRegistryStore&);
  // What is special to the case. The test body checks what holds for all of them: success, one
  // commit, the two values of ".bmp" and the verbs.
  void (*check)(FakeRegistryStore&);
};
void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

class BmpType : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpType, PointsBmpAtBitmapWithTheSixVerbs) {
  const BmpCase& c = GetParam();
  FakeRegistryStore store;
  c.arrange(store);

  // With the default options the ".cat" verb and the six numbered ones are on and "pixloom_X" is
  // off.
  const Outcome outcome = Update(store, Options{});

  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.error_boxes, 0);
  EXPECT_EQ(store.commits, 1);
  ExpectBmpIsBitmap(store);
  ExpectVerbs(store, Options{});
  c.check(store);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, BmpType,
    ::testing::Values(
        BmpCase{"OtherTypeIsCopied",
                [](FakeRegistryStore& store) {
                  // The type is copied because ".bmp" names one that exists and there is no
                  // "Bitmap" yet. If either condition is missing, nothing is copied, as the cases
                  // below show.
                  store.SetValue(kClasses, ".bmp", "", TextValue("Paint.Picture"));
                  AddPaintType(store, "Paint.Picture");
                },
                [](FakeRegistryStore& store) {
                  ExpectPaintType(store, "Bitmap");
                  // The type it was copied from keeps what it had, and no more.
                  ExpectPaintType(store, "Paint.Picture");
                  // The new verbs go into the copy alone, so the source still has its single
                  // "open".
                  EXPECT_EQ(SubKeysOf(store, "Paint.Picture\\shell"),
                            std::vector<std::string>{"open"});
                  // The copied "open" stays beside the six new verbs.
                  EXPECT_EQ(SubKeysOf(store, "Bitmap\\shell"),
                            (std::vector<std::string>{"open", "pixloom_1", "pixloom_2", "pixloom_3",
                                                      "pixloom_4", "pixloom_5", "pixloom_6"}));
                }},
        BmpCase{"AlreadyBitmapRewritesTheVerbs",
                [](FakeRegistryStore& store) {
                  store.SetValue(kClasses, ".bmp", "", TextValue("Bitmap"));
                  store.SetValue(kClasses, "Bitmap", "", TextValue("Own caption"));
                  // A verb left from a program at another path. ExpectVerbs in the test body
                  // requires the new caption and command for it, so an existing verb must be
                  // overwritten and not skipped.
                  store.SetValue(kClasses, "Bitmap\\shell\\pixloom_3", "", TextValue("Old"));
                  store.SetValue(kClasses, "Bitmap\\shell\\pixloom_3\\command", "",
                                 TextValue("\"/old/pixloom\" \"%1\" 3"));
                },
                [](FakeRegistryStore& store) {
                  // The caption of an existing "Bitmap" belongs to whoever set it, and the update
                  // leaves it alone.
                  EXPECT_EQ(Text(store, "Bitmap"), "Own caption");
                  EXPECT_EQ(SubKeysOf(store, "Bitmap"), std::vector<std::string>{"shell"});
                }},
        BmpCase{"OtherTypeWhileBitmapExistsIsNotCopied",
                [](FakeRegistryStore& store) {
                  store.SetValue(kClasses, ".bmp", "", TextValue("Paint.Picture"));
                  AddPaintType(store, "Paint.Picture");
                  // This one value makes "Bitmap" exist, and that alone prevents the copy. ".bmp"
                  // is still pointed at it, so bitmap files lose the other type's "open" verb
                  // while the type itself stays whole.
                  store.SetValue(kClasses, "Bitmap", "", TextValue("Own caption"));
                },
                [](FakeRegistryStore& store) {
                  EXPECT_EQ(Text(store, "Bitmap"), "Own caption");
                  EXPECT_EQ(store.Value(kClasses, "Bitmap", "EditFlags"), std::nullopt);
                  EXPECT_FALSE(store.HasKey(kClasses, "Bitmap\\DefaultIcon"));
                  EXPECT_FALSE(store.HasKey(kClasses, "Bitmap\\shell\\open"));
                  ExpectPaintType(store, "Paint.Picture");
                }},
        BmpCase{"NamedTypeMissingGivesOnlyTheVerbs",
                [](FakeRegistryStore& store) {
                  // ".bmp" names a type that has no key. That is not a failure; the update goes on
                  // as if there were nothing to copy.
                  store.SetValue(kClasses, ".bmp", "", TextValue("Gone.Type"));
                },
                [](FakeRegistryStore& store) {
                  // Looking for the type must not create it.
                  EXPECT_FALSE(store.HasKey(kClasses, "Gone.Type"));
                  EXPECT_EQ(SubKeysOf(store, "Bitmap"), std::vector<std::string>{"shell"});
                  // "Bitmap" comes into being only as the parent of "shell", so it has no caption
                  // of its own.
                  EXPECT_TRUE(store.Values(kClasses, "Bitmap").empty());
                  EXPECT_EQ(SubKeysOf(store, "Bitmap\\shell").size(), 6u);
                }},
        BmpCase{"NoBmpKeyIsCreated", [](FakeRegistryStore&) {},
                [](FakeRegistryStore& store) {
                  EXPECT_EQ(SubKeysOf(store, ".bmp"), std::vector<std::string>{});
                  // The default value and "Content Type", and nothing besides.
                  EXPECT_EQ(store.Values(kClasses, ".bmp").size(), 2u);
                }},
        BmpCase{"EmptyTypeNameCopiesNothing",
                [](FakeRegistryStore& store) {
                  // An empty name is treated as no type at all. The check below finds only "shell"
                  // in "Bitmap", so nothing was copied into it.
                  store.SetValue(kClasses, ".bmp", "", TextValue(""));
                  store.SetValue(kClasses, ".bmp", "PerceivedType", TextValue("image"));
                },
                [](FakeRegistryStore& store) {
                  // Pointing ".bmp" elsewhere replaces its default value and leaves its other
                  // values alone.
                  EXPECT_EQ(Text(store, ".bmp", "PerceivedType"), "image");
                  EXPECT_EQ(SubKeysOf(store, "Bitmap"), std::vector<std::string>{"shell"});
                }}),
    [](const ::testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The ".cat" verb

struct CatCase {
  const char* name;
  std::optional<RegistryValue> cat_default;  // nullopt: ".cat" has no default value
  bool cat_key;                              // whether ".cat" is there before
  const char* type;                          // where the verb goes
};
void PrintTo(const CatCase& c, std::ostream* os) { *os << c.name; }

class CatVerb : public ::testing::TestWithParam<CatCase> {};

TEST_P(CatVerb, GoesBelowTheTypeCatNamesAndLeavesCatAsItWas) {
  const CatCase& c = GetParam();
  FakeRegistryStore store;
  // Adds the key without values, so a key with no default value can be told apart from no key at
  // all.
  if (c.cat_key) store.AddKey(kClasses, ".cat");
  if (c.cat_default) store.SetValue(kClasses, ".cat", "", *c.cat_default);

  const Outcome outcome = Update(store, Options{});

  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.error_boxes, 0);
  // Holds in the case without the key too: the update creates ".cat" when it looks for the type.
  EXPECT_TRUE(store.HasKey(kClasses, ".cat"));
  // The default value is only read. Where there was none there is still none, so "CatFile" is used
  // as a fallback without being written into ".cat".
  EXPECT_EQ(store.Value(kClasses, ".cat", ""), c.cat_default);
  ExpectVerbs(store, Options{}, c.type);
  // The type name this case does not use. A verb that went to both places, or to the fallback
  // despite a named type, would have created its key.
  const std::string other = std::string(c.type) == "CatFile" ? "Casio.Picture" : "CatFile";
  EXPECT_FALSE(store.HasKey(kClasses, other));
}

// An expandable text serves as a type name just like a plain one. No default value, an empty one,
// one without data and a missing key all lead to "CatFile".
INSTANTIATE_TEST_SUITE_P(
    Stores, CatVerb,
    ::testing::Values(CatCase{"NamedType", TextValue("Casio.Picture"), true, "Casio.Picture"},
                      CatCase{"ExpandableTypeName", TextValue("Casio.Picture", kRegExpandSz), true,
                              "Casio.Picture"},
                      CatCase{"NoDefaultValue", std::nullopt, true, "CatFile"},
                      CatCase{"EmptyDefaultValue", TextValue(""), true, "CatFile"},
                      CatCase{"DefaultWithoutData", RegistryValue{kRegSz, {}}, true, "CatFile"},
                      CatCase{"NoCatKey", std::nullopt, false, "CatFile"}),
    [](const ::testing::TestParamInfo<CatCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Switching an option off after a close that added its verbs

struct SwitchOffCase {
  const char* name;
  // The option to switch off. It must match `shell`, since the foreign verb is planted below that
  // key.
  bool Options::*option;
  const char* shell;  // the key whose verbs it removes
};
void PrintTo(const SwitchOffCase& c, std::ostream* os) { *os << c.name; }

class SwitchOff : public ::testing::TestWithParam<SwitchOffCase> {};

TEST_P(SwitchOff, RemovesItsVerbsAndLeavesTheOthers) {
  const SwitchOffCase& c = GetParam();
  FakeRegistryStore store;
  const Options all_on = With(true, true, true);
  // Puts the verbs there first through the update itself, and ExpectVerbs confirms them, so the
  // later check for their absence means that they were removed.
  ASSERT_TRUE(Update(store, all_on).ok);
  ExpectVerbs(store, all_on);
  // Another program's verb, with its command and a value of its own.
  const std::string open = std::string(c.shell) + "\\open";
  // Planted next to the verbs to be removed, in the same "shell" key. Removing that key as a whole
  // would take this verb with it.
  store.SetValue(kClasses, open, "", TextValue("&Open"));
  store.SetValue(kClasses, open + "\\command", "", TextValue("viewer \"%1\""));

  Options off = all_on;
  // The member access binds first, so this sets the member of `off` that c.option points to.
  off.*c.option = false;
  const Outcome outcome = Update(store, off);

  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.error_boxes, 0);
  // Checks both halves at once: the verbs of the option now off are gone, and those of the two
  // others still have their captions and commands.
  ExpectVerbs(store, off);
  EXPECT_EQ(Text(store, open), "&Open");
  EXPECT_EQ(Text(store, open + "\\command"), "viewer \"%1\"");
  // "shell" stays even when the last of the program's verbs has left it.
  EXPECT_TRUE(store.HasKey(kClasses, c.shell));

  // Off again: nothing left to remove, and that is no failure.
  EXPECT_TRUE(Update(store, off).ok);
  ExpectVerbs(store, off);
}

INSTANTIATE_TEST_SUITE_P(
    EachOption, SwitchOff,
    ::testing::Values(SwitchOffCase{"ConvertTo16", &Options::convert_to_1_6, "Bitmap\\shell"},
                      SwitchOffCase{"ConvertToX", &Options::convert_to_x, "Bitmap\\shell"},
                      SwitchOffCase{"ConvertToBmp", &Options::convert_to_bmp, "CatFile\\shell"}),
    [](const ::testing::TestParamInfo<SwitchOffCase>& info) {
      return std::string(info.param.name);
    });

TEST(ShellAssociations, VerbKeysCompareIgnoringCase) {
  FakeRegistryStore store;
  // Setting the value deep down creates the keys above it, so the verb exists with a spelling that
  // differs from the program's in every part.
  store.SetValue(kClasses, "BITMAP\\SHELL\\PIXLOOM_2\\COMMAND", "", TextValue("stale"));
  store.SetValue(kClasses, "catfile\\shell\\unloom\\command", "", TextValue("stale"));

  // With all three options off the update only removes verbs, and it must find them by its own
  // spelling of the names.
  EXPECT_TRUE(Update(store, With(false, false, false)).ok);

  EXPECT_FALSE(store.HasKey(kClasses, "Bitmap\\shell\\pixloom_2"));
  EXPECT_FALSE(store.HasKey(kClasses, "CatFile\\shell\\Unloom"));
}

TEST(ShellAssociations, AllOffOnACleanStoreWritesOnlyTheBmpType) {
  FakeRegistryStore store;

  const Outcome outcome = Update(store, With(false, false, false));

  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.error_boxes, 0);
  std::vector<std::string> writes;
  for (const std::string& line : store.log)
    if (line.rfind("write", 0) == 0) writes.push_back(line);
  // Two writes in all, with an empty name for the default value. The removals find nothing and
  // write nothing, but ".bmp" is pointed at "Bitmap" whatever the options say.
  EXPECT_EQ(writes, (std::vector<std::string>{"write HKEY_CLASSES_ROOT\\.bmp \"\"",
                                              "write HKEY_CLASSES_ROOT\\.bmp \"Content Type\""}));
  EXPECT_EQ(store.log.back(), "commit");
  EXPECT_EQ(store.commits, 1);
  ExpectBmpIsBitmap(store);
  // None of these was written to. They exist because the update opens them, and opening creates
  // them.
  for (const char* key : {".cat", "CatFile\\shell", "Bitmap\\shell"})
    EXPECT_TRUE(store.HasKey(kClasses, key)) << key;
  EXPECT_EQ(store.Value(kClasses, ".cat", ""), std::nullopt);
  EXPECT_EQ(SubKeysOf(store, "CatFile\\shell"), std::vector<std::string>{});
  EXPECT_EQ(SubKeysOf(store, "Bitmap\\shell"), std::vector<std::string>{});
}

TEST(ShellAssociations, UsesClassesRootWhateverWasOpenBefore) {
  // Whatever root and key were current before, the verbs go below
  // HKEY_CLASSES_ROOT, and nothing is written below the other root.
  FakeRegistryStore store;
  store.AddKey(RegistryRoot::kLocalMachine, "Software\\Varnholt\\Pixloom");
  RegistryAccess registry(store);
  registry.SetRoot(RegistryRoot::kLocalMachine);
  ASSERT_TRUE(registry.OpenKey("\\Software\\Varnholt\\Pixloom", false));
  // Setting up opened a key below HKEY_LOCAL_MACHINE, and the log would still name it. Clearing
  // leaves only the lines of the update for the loop below.
  store.log.clear();

  // Called directly, since Update would make a RegistryAccess of its own and the root and key
  // opened above would not matter.
  EXPECT_TRUE(UpdateShellAssociations(registry, Options{}, kProgram).ok());

  // The root is left at HKEY_CLASSES_ROOT and not put back, so a caller has to set its own again.
  EXPECT_EQ(registry.root(), kClasses);
  ExpectVerbs(store, Options{});
  for (const std::string& line : store.log)
    EXPECT_EQ(line.find("HKEY_LOCAL_MACHINE"), std::string::npos) << line;
}

// ---------------------------------------------------------------------------
// The program's path in the commands

TEST(ShellAssociations, AMovedProgramIsWrittenIntoEveryCommandThatIsOn) {
  struct Move {
    std::string program;
    Options options;
  };
  // Run one after another over the same store. The first two differ only in the path. The third
  // switches one option off; the fourth switches it on again and another off, so verbs are also
  // removed and then added anew with the path of that moment.
  const Move moves[] = {
      {"/opt/pix/pixloom", With(true, true, true)},
      {"/opt/my pix/pixloom", With(true, true, true)},
      {"/usr/local/bin/pixloom", With(false, true, true)},
      {"/home/ann/Pixloom Apps/pix loom", With(true, false, true)},
  };
  FakeRegistryStore store;
  store.SetValue(kClasses, ".cat", "", TextValue("Casio.Picture"));
  for (const Move& move : moves) {
    const Outcome outcome = Update(store, move.options, move.program);
    EXPECT_TRUE(outcome.ok) << move.program;
    // `move.program` is passed on, so a command still holding the path of an earlier row fails
    // here.
    ExpectVerbs(store, move.options, "Casio.Picture", move.program);
  }
  // Blanks in the path stay inside the quotes, one piece.
  EXPECT_EQ(Text(store, "Casio.Picture\\shell\\Unloom\\command"),
            "\"/home/ann/Pixloom Apps/pix loom\" \"%1\" 2bmp");
  EXPECT_EQ(Text(store, "Bitmap\\shell\\pixloom_4\\command"),
            "\"/home/ann/Pixloom Apps/pix loom\" \"%1\" 4");
}

// ---------------------------------------------------------------------------
// A store that refuses

TEST(ShellAssociationsRefused, DeniedKeysShowTheBoxOnceAndCommitAnyway) {
  FakeRegistryStore store;
  store.deny_open = true;

  for (const Options& options : {Options{}, With(false, false, false), With(true, true, true)}) {
    // The store and its log are shared by the three rounds, so the search below starts at the
    // first line of the current round.
    const std::size_t log_before = store.log.size();
    const Outcome outcome = Update(store, options);

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error_boxes, 1);
    EXPECT_EQ(store.log.back(), "commit");
    // Nothing opens, so the first write fails: with the verb of ".cat" on,
    // that is before ".bmp" is opened at all.
    bool bmp_opened = false;
    for (std::size_t i = log_before; i < store.log.size(); ++i)
      if (store.log[i].find(".bmp") != std::string::npos) bmp_opened = true;
    // With convert_to_bmp on, the first write is the caption of the verb below "CatFile"; it fails
    // and the walk ends there. With it off there is nothing to write for ".cat", so the walk
    // reaches ".bmp" and fails at that key instead.
    EXPECT_EQ(bmp_opened, !options.convert_to_bmp);
  }
  // One for each round: the commit is made even though every round failed.
  EXPECT_EQ(store.commits, 3);
  for (const char* key : {".cat", ".bmp", "CatFile", "Bitmap"})
    EXPECT_FALSE(store.HasKey(kClasses, key)) << key;
}

// One write of the walk with all three options on, on a clean store, in order.
struct Write {
  std::string key;
  std::string name;
  std::string text;
};

// Each verb gives two writes, its caption and then its command. The two values of ".bmp" come
// straight after the ".cat" verb, before the first one below "Bitmap". That makes 8 * 2 + 2 = 18
// writes: number 3 is the default value of ".bmp" and number 5 the caption of "pixloom_1".
std::vector<Write> WalkWrites() {
  std::vector<Write> writes;
  for (const Verb& verb : AllVerbs("CatFile", kProgram)) {
    writes.push_back({verb.key, "", verb.caption});
    writes.push_back({verb.key + "\\command", "", verb.command});
    // Only the ".cat" verb belongs to this option, so the pair is added once.
    if (verb.option == &Options::convert_to_bmp) {
      writes.push_back({".bmp", "", "Bitmap"});
      writes.push_back({".bmp", "Content Type", "image/bmp"});
    }
  }
  return writes;
}

// The write that fails, counted from 1.
class FailingVerbWrite : public ::testing::TestWithParam<int> {};

TEST_P(FailingVerbWrite, KeepsWhatWasWrittenBeforeAndStops) {
  const auto failing = static_cast<std::size_t>(GetParam());
  const std::vector<Write> writes = WalkWrites();
  // Ties the range of the parameter to the list: a number beyond the last write would never make
  // the store fail.
  ASSERT_LE(failing, writes.size());
  FakeRegistryStore store;
  store.fail_write_at = GetParam();

  const Outcome outcome = Update(store, With(true, true, true));

  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error_boxes, 1);
  EXPECT_EQ(store.commits, 1);
  std::size_t write_lines = 0;
  for (const std::string& line : store.log)
    if (line.rfind("write", 0) == 0) ++write_lines;
  // The failing write is logged as well, so the number of lines equals its own number and shows
  // that no further write was tried.
  EXPECT_EQ(write_lines, failing);
  // After the failing write only the commit.
  ASSERT_GE(store.log.size(), 2u);
  EXPECT_EQ(store.log[store.log.size() - 2].rfind("write", 0), 0u);
  EXPECT_EQ(store.log.back(), "commit");
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const Write& write = writes[i];
    // With failing 4 the first three writes are there: the caption and command of the ".cat" verb
    // and the default value of ".bmp". "Content Type" and all that follows must be missing, so
    // nothing is rolled back and nothing is skipped over.
    const std::optional<std::string> expected =
        i + 1 < failing ? std::optional(write.text) : std::nullopt;
    EXPECT_EQ(Text(store, write.key, write.name), expected) << write.key << " " << write.name;
  }
}

// The end is left out, so this runs 1 to 18, one for each entry of WalkWrites.
INSTANTIATE_TEST_SUITE_P(EachWrite, FailingVerbWrite, ::testing::Range(1, 19));

TEST(ShellAssociations, WritesInThisOrderWithAllOn) {
  FakeRegistryStore store;
  ASSERT_TRUE(Update(store, With(true, true, true)).ok);
  const std::vector<Write> writes = WalkWrites();
  std::vector<std::string> expected;
  // A default value has an empty name, so its line ends in a pair of quotes with nothing between
  // them.
  for (const Write& write : writes)
    expected.push_back("write HKEY_CLASSES_ROOT\\" + write.key + " \"" + write.name + "\"");
  std::vector<std::string> logged;
  for (const std::string& line : store.log)
    if (line.rfind("write", 0) == 0) logged.push_back(line);
  EXPECT_EQ(logged, expected);
}

TEST(ShellAssociationsRefused, FailingCommitShowsTheBoxOnce) {
  // With 0 every write succeeds and only the commit fails. With 5 the caption of "pixloom_1" fails
  // first, since the default options make two writes for the ".cat" verb and two for ".bmp" before
  // it. Two failures in one update still give one box.
  for (const int fail_write_at : {0, 5}) {
    FakeRegistryStore store;
    store.fail_commit = true;
    store.fail_write_at = fail_write_at;

    const Outcome outcome = Update(store, Options{});

    EXPECT_FALSE(outcome.ok) << "write " << fail_write_at;
    EXPECT_EQ(outcome.error_boxes, 1) << "write " << fail_write_at;
    EXPECT_EQ(store.log.back(), "commit");
  }
}

// A stored value that makes the walk fail before any write of its own.
struct BadValueCase {
  const char* name;
  void (*arrange)(FakeRegistryStore&);
  // Shows how far the walk came, since a commit follows the failure and these keys stay.
  std::vector<const char*> kept;    // keys the walk made before failing
  std::vector<const char*> absent;  // keys it would have made after
};
void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.name; }

class BadTypeValue : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(BadTypeValue, FailsWithTheBoxAndStops) {
  const BadValueCase& c = GetParam();
  FakeRegistryStore store;
  c.arrange(store);

  const Outcome outcome = Update(store, Options{});

  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error_boxes, 1);
  EXPECT_EQ(store.commits, 1);
  for (const char* key : c.kept) EXPECT_TRUE(store.HasKey(kClasses, key)) << key;
  for (const char* key : c.absent) EXPECT_FALSE(store.HasKey(kClasses, key)) << key;
}

// The ".cat" verb is complete before the type of ".bmp" is read, so a bad value there leaves that
// verb in place and "Bitmap" unmade. A bad value in ".cat" stops the walk before it has chosen
// where the first verb goes, so only ".cat" itself is there.
INSTANTIATE_TEST_SUITE_P(
    Stores, BadTypeValue,
    ::testing::Values(
        BadValueCase{
            "BmpTypeIsADword",
            [](FakeRegistryStore& store) { store.SetValue(kClasses, ".bmp", "", DwordValue(7)); },
            {"CatFile\\shell\\Unloom\\command"},
            {"Bitmap"}},
        BadValueCase{"BmpTypeIsBinary",
                     [](FakeRegistryStore& store) {
                       store.SetValue(kClasses, ".bmp", "", RegistryValue{kRegBinary, {1, 2}});
                     },
                     {"CatFile\\shell\\Unloom\\command"},
                     {"Bitmap"}},
        BadValueCase{
            "CatTypeIsADword",
            [](FakeRegistryStore& store) { store.SetValue(kClasses, ".cat", "", DwordValue(7)); },
            {".cat"},
            {"CatFile", ".bmp", "Bitmap"}},
        BadValueCase{"CopyOfTheBmpTypeFails",
                     [](FakeRegistryStore& store) {
                       store.SetValue(kClasses, ".bmp", "", TextValue("Paint.Picture"));
                       AddPaintType(store, "Paint.Picture");
                       // Set after AddPaintType has stored its own "EditFlags", so the write that
                       // fails is the one made while copying. The walk stops there and adds no
                       // numbered verb. "Bitmap" is not listed as absent, because the copy has
                       // begun.
                       store.fail_write_of = "EditFlags";
                     },
                     {"CatFile\\shell\\Unloom\\command"},
                     {"Bitmap\\shell\\pixloom_1"}}),
    [](const ::testing::TestParamInfo<BadValueCase>& info) {
      return std::string(info.param.name);
    });

TEST(ShellAssociations, BmpTypeThatIsNoTextIsLeftAsItWas) {
  FakeRegistryStore store;
  store.SetValue(kClasses, ".bmp", "", DwordValue(7));

  EXPECT_FALSE(Update(store, Options{}).ok);

  // A default value of another kind is not replaced by "Bitmap". "Content Type" is missing as
  // well, so the type is read before either value of ".bmp" is written.
  EXPECT_EQ(store.Value(kClasses, ".bmp", ""), DwordValue(7));
  EXPECT_EQ(store.Value(kClasses, ".bmp", "Content Type"), std::nullopt);
}

}  // namespace
}  // namespace pixloom
