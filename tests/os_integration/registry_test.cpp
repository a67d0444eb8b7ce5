// The registry's values and the access object's rules, over the store in
// memory: which key a name opens, what a failed open leaves, how values read
// and in what form they are written.
#include "os_integration/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/os_integration/fake_registry.h"
#include "tests/os_integration/registry_results.h"

namespace pixloom {
namespace {

using testing::FakeRegistryStore;
using testing::ValueOf;
using Bytes = std::vector<std::uint8_t>;

// Kind and bytes are stored exactly as given, so tests can build values that TextValue and
// DwordValue would not, such as a dword of three bytes or a text without its ending NUL.
RegistryValue Raw(std::uint32_t kind, Bytes data) { return RegistryValue{kind, std::move(data)}; }

// ---------------------------------------------------------------------------
// Roots and values

TEST(RegistryRootTest, NamesAndBack) {
  // Roots and names are paired by index, and the loop's bound of 5 is written out by hand, so a
  // new root needs an entry in both arrays and a larger bound.
  const RegistryRoot roots[] = {RegistryRoot::kClassesRoot, RegistryRoot::kCurrentUser,
                                RegistryRoot::kLocalMachine, RegistryRoot::kUsers,
                                RegistryRoot::kCurrentConfig};
  const char* names[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                         "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(RootName(roots[i]), names[i]);
    EXPECT_EQ(RootNamed(names[i]), roots[i]);
  }
  // Case is ignored, but the whole text has to be the long name. The short form fails, and so does
  // a name with a path behind it, so a caller holding a full path must cut it at the first
  // backslash first, as the registry dump tool does.
  EXPECT_EQ(RootNamed("hkey_local_machine"), RegistryRoot::kLocalMachine);
  EXPECT_EQ(RootNamed("HKLM"), std::nullopt);
  EXPECT_EQ(RootNamed("HKEY_LOCAL_MACHINE\\Software"), std::nullopt);
  EXPECT_EQ(RootNamed(""), std::nullopt);
}

TEST(RegistryValueTest, DwordIsFourBytesLittleEndian) {
  // The lowest byte comes first: 0x0A0B0C0D is stored as 0D 0C 0B 0A. Four different bytes show a
  // wrong order, which a value such as 0 could not.
  EXPECT_EQ(DwordValue(0x0A0B0C0D), Raw(kRegDword, {0x0D, 0x0C, 0x0B, 0x0A}));
  EXPECT_EQ(DwordValue(0), Raw(kRegDword, {0, 0, 0, 0}));
}

// One text in both encodings. The field `what` becomes part of the test's name, so it may hold
// only letters, digits and underscores and must be unique within its suite; the same holds for the
// other case structs below.
struct TextCase {
  const char* what;
  std::string utf8;
  Bytes utf16;  // with the ending NUL
};
// GoogleTest finds this overload through the argument's type and shows the case's name in its
// messages; without it a failure would print the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class TextValueTest : public ::testing::TestWithParam<TextCase> {};

// TextValue makes kRegSz unless told otherwise. The kind changes only the tag, not the bytes, and
// both kinds must read back to the same UTF-8.
TEST_P(TextValueTest, ConvertsBothWays) {
  const TextCase& c = GetParam();
  EXPECT_EQ(TextValue(c.utf8), Raw(kRegSz, c.utf16));
  EXPECT_EQ(TextValue(c.utf8, kRegExpandSz), Raw(kRegExpandSz, c.utf16));
  EXPECT_EQ(TextOf(Raw(kRegSz, c.utf16)), c.utf8);
  EXPECT_EQ(TextOf(Raw(kRegExpandSz, c.utf16)), c.utf8);
}

// The last case needs two UTF-16 units: U+1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D
// give D83D and whose lower ten bits 0x200 give DE00, each stored low byte first. Even the empty
// text takes two bytes, its NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextValueTest,
    ::testing::Values(TextCase{"empty", "", {0, 0}},
                      TextCase{"ascii", "Ab1", {'A', 0, 'b', 0, '1', 0, 0, 0}},
                      TextCase{"two_byte", "\xC3\xA9", {0xE9, 0x00, 0, 0}},
                      TextCase{"three_byte", "\xE2\x82\xAC", {0xAC, 0x20, 0, 0}},
                      TextCase{
                          "surrogate_pair", "\xF0\x9F\x98\x80", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

// In `text`, nullopt means that the kind is not text at all, while an empty string means a text
// value with no characters; TextOf keeps the two apart.
struct RawTextCase {
  const char* what;
  RegistryValue value;
  std::optional<std::string> text;
};
void PrintTo(const RawTextCase& c, std::ostream* os) { *os << c.what; }

class TextOfTest : public ::testing::TestWithParam<RawTextCase> {};

TEST_P(TextOfTest, ReadsUpToTheFirstNul) { EXPECT_EQ(TextOf(GetParam().value), GetParam().text); }

// Data of any length has to be readable, since a stored value need not end in a NUL or have an
// even size. An unpaired surrogate becomes U+FFFD (EF BF BD) and the unit after it is kept, so
// D83D followed by x gives the replacement and then x. The kind decides before the bytes do: dword
// 65 is 41 00 00 00, which would read as "A" if only the bytes counted.
INSTANTIATE_TEST_SUITE_P(
    Data, TextOfTest,
    ::testing::Values(
        RawTextCase{"no_data", Raw(kRegSz, {}), ""},
        RawTextCase{"no_ending_nul", Raw(kRegSz, {'h', 0, 'i', 0}), "hi"},
        RawTextCase{"stops_at_first_nul", Raw(kRegSz, {'a', 0, 0, 0, 'b', 0, 0, 0}), "a"},
        RawTextCase{"odd_last_byte_ignored", Raw(kRegSz, {'a', 0, 'b'}), "a"},
        RawTextCase{"lone_high_surrogate_at_end", Raw(kRegSz, {'a', 0, 0x3D, 0xD8}),
                    "a\xEF\xBF\xBD"},
        RawTextCase{"high_surrogate_then_letter", Raw(kRegSz, {0x3D, 0xD8, 'x', 0, 0, 0}),
                    "\xEF\xBF\xBDx"},
        RawTextCase{"lone_low_surrogate", Raw(kRegSz, {0x00, 0xDE, 'y', 0}), "\xEF\xBF\xBDy"},
        RawTextCase{"expand_taken_literally", TextValue("%PATH%", kRegExpandSz), "%PATH%"},
        RawTextCase{"dword_is_no_text", DwordValue(65), std::nullopt},
        RawTextCase{"binary_is_no_text", Raw(kRegBinary, {'a', 0, 0, 0}), std::nullopt},
        RawTextCase{"multi_text_is_no_text", Raw(7, {'a', 0, 0, 0, 0, 0}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

// Each bad byte gives its own U+FFFD: one for 80, two for E2 82 and two for C0 AF, five in all.
// The literals are split because a hex escape takes in every hex digit that follows, so an
// unbroken \x80b would be read as one longer escape.
TEST(RegistryValueTest, BadUtf8BecomesReplacementCharacters) {
  // A lone continuation byte, a cut sequence and an overlong slash.
  EXPECT_EQ(TextOf(TextValue("a\x80"
                             "b\xE2\x82"
                             "c\xC0\xAF")),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD"
            "c\xEF\xBF\xBD\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------
// Opening keys

// The store holds HKEY_CURRENT_USER\Software\Varnholt\Pixloom and
// HKEY_CURRENT_USER\Software\Other.
struct OpenCase {
  const char* what;
  // With nullopt no key is open when the tested call is made, so a relative name counts from the
  // root.
  std::optional<std::string> start;  // the key opened first, from the root
  std::string name;
  bool create;
  bool denied;  // the store refuses every open after the first
  bool opens;
  // An empty string and nullopt differ here: empty means the root itself is the open key, nullopt
  // means no key is open.
  std::optional<std::string> current;  // the current key afterwards
  // The path is given as it reaches the store, already joined to the current key and without
  // leading, trailing or doubled backslashes; empty stands for the root itself.
  std::string asked;                   // the path the store was asked for
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.what; }

class OpenKeyTest : public ::testing::TestWithParam<OpenCase> {};

// The starting key is opened before the store begins to refuse and before the log is cleared, so
// the refusal hits only the call under test and the log holds nothing else.
TEST_P(OpenKeyTest, FollowsTheNamingRules) {
  const OpenCase& c = GetParam();
  FakeRegistryStore store;
  store.AddKey(RegistryRoot::kCurrentUser, "Software\\Varnholt\\Pixloom");
  store.AddKey(RegistryRoot::kCurrentUser, "Software\\Other");
  RegistryAccess access(store);
  if (c.start) {
    ASSERT_TRUE(access.OpenKey("\\" + *c.start, false));
  }
  store.deny_open = c.denied;
  store.log.clear();
  // This has to be taken before the call, because an open with create may add the key and the last
  // check compares the two states.
  const bool existed = store.HasKey(RegistryRoot::kCurrentUser, c.asked);

  EXPECT_EQ(access.OpenKey(c.name, c.create).ok(), c.opens);
  // A failed open must leave the earlier key current, so a caller can go on using it after a
  // refusal.
  EXPECT_EQ(access.current_path(), c.current);
  // The whole log is compared, so the name must be resolved with exactly one store call and no
  // separate probing of parents or of existence. For New\Child below Software with create, that
  // call is "open HKEY_CURRENT_USER\Software\New\Child create".
  EXPECT_EQ(store.log, std::vector<std::string>{"open HKEY_CURRENT_USER" +
                                                (c.asked.empty() ? "" : "\\" + c.asked) +
                                                (c.create ? " create" : "")});
  // Only a successful open with create may have made the key.
  EXPECT_EQ(store.HasKey(RegistryRoot::kCurrentUser, c.asked), existed || (c.opens && c.create));
}

INSTANTIATE_TEST_SUITE_P(
    Names, OpenKeyTest,
    ::testing::Values(
        OpenCase{"from_root_no_key_open", std::nullopt, "\\Software\\Varnholt", false, false, true,
                 "Software\\Varnholt", "Software\\Varnholt"},
        OpenCase{"relative_no_key_open_counts_from_root", std::nullopt, "Software\\Varnholt", false,
                 false, true, "Software\\Varnholt", "Software\\Varnholt"},
        OpenCase{"relative_to_current_key", "Software", "Varnholt\\Pixloom", false, false, true,
                 "Software\\Varnholt\\Pixloom", "Software\\Varnholt\\Pixloom"},
        OpenCase{"leading_backslash_ignores_current_key", "Software\\Varnholt", "\\Software\\Other",
                 false, false, true, "Software\\Other", "Software\\Other"},
        OpenCase{"relative_name_not_taken_from_root_when_key_open", "Software\\Other", "Software",
                 false, false, false, "Software\\Other", "Software\\Other\\Software"},
        OpenCase{"missing_without_create_keeps_current", "Software", "Missing", false, false, false,
                 "Software", "Software\\Missing"},
        OpenCase{"missing_without_create_no_key_open", std::nullopt, "\\Missing", false, false,
                 false, std::nullopt, "Missing"},
        OpenCase{"missing_with_create_made_and_current", "Software", "New\\Child", true, false,
                 true, "Software\\New\\Child", "Software\\New\\Child"},
        OpenCase{"create_from_root", "Software\\Other", "\\Fresh", true, false, true, "Fresh",
                 "Fresh"},
        OpenCase{"existing_with_create", std::nullopt, "\\Software\\Other", true, false, true,
                 "Software\\Other", "Software\\Other"},
        OpenCase{"empty_components_dropped", std::nullopt, "\\\\Software\\\\\\Varnholt\\", false,
                 false, true, "Software\\Varnholt", "Software\\Varnholt"},
        OpenCase{"empty_components_dropped_relative", "Software", "Varnholt\\\\Pixloom\\", true,
                 false, true, "Software\\Varnholt\\Pixloom", "Software\\Varnholt\\Pixloom"},
        OpenCase{"trailing_backslash_on_relative", "Software", "Other\\", false, false, true,
                 "Software\\Other", "Software\\Other"},
        OpenCase{"backslash_alone_opens_the_root", "Software", "\\", false, false, true, "", ""},
        OpenCase{"denied_keeps_current", "Software", "Other", true, true, false, "Software",
                 "Software\\Other"},
        OpenCase{"denied_with_no_key_open", std::nullopt, "\\Software", false, true, false,
                 std::nullopt, "Software"}),
    [](const auto& info) { return std::string(info.param.what); });

// Software is added only under HKEY_LOCAL_MACHINE, so the same name fails under the default root
// and opens once the root is changed.
TEST(RegistryAccessTest, RootChoosesWhereKeysAreOpened) {
  FakeRegistryStore store;
  store.AddKey(RegistryRoot::kLocalMachine, "Software");
  RegistryAccess access(store);
  EXPECT_EQ(access.root(), RegistryRoot::kCurrentUser);
  EXPECT_FALSE(access.OpenKey("\\Software", false));

  access.SetRoot(RegistryRoot::kLocalMachine);
  ASSERT_TRUE(access.OpenKey("\\Software", false));
  EXPECT_EQ(store.log.back(), "open HKEY_LOCAL_MACHINE\\Software");

  // The same root again leaves the key open.
  access.SetRoot(RegistryRoot::kLocalMachine);
  EXPECT_EQ(access.current_path(), "Software");

  // Another root closes it, and a relative name then counts from that root.
  access.SetRoot(RegistryRoot::kUsers);
  EXPECT_EQ(access.root(), RegistryRoot::kUsers);
  EXPECT_EQ(access.current_path(), std::nullopt);
  // HKEY_USERS has no keys yet, so create is needed. Had the old path survived the change of root,
  // the store would have been asked for Software\Made instead of Made.
  EXPECT_TRUE(access.OpenKey("Made", true));
  EXPECT_EQ(store.log.back(), "open HKEY_USERS\\Made create");
  EXPECT_TRUE(store.HasKey(RegistryRoot::kUsers, "Made"));
}

// B exists only below A, which makes it show whether a closed key still takes part in resolving
// names.
TEST(RegistryAccessTest, CloseLeavesNoKeyAndNamesCountFromTheRoot) {
  FakeRegistryStore store;
  store.AddKey(RegistryRoot::kCurrentUser, "A\\B");
  RegistryAccess access(store);
  ASSERT_TRUE(access.OpenKey("A", false));
  access.CloseKey();
  EXPECT_EQ(access.current_path(), std::nullopt);
  // Without an open key even a string read is an error; in an open key a missing string would read
  // as empty.
  EXPECT_EQ(ValueOf(access.ReadString("x")), std::nullopt);
  EXPECT_FALSE(access.OpenKey("B", false));  // not A\B: nothing is open
  EXPECT_EQ(store.log.back(), "open HKEY_CURRENT_USER\\B");
  access.CloseKey();  // closing with nothing open is harmless
  EXPECT_TRUE(access.OpenKey("A\\B", false));
}

// ---------------------------------------------------------------------------
// Reading and writing values

class ValueAccessTest : public ::testing::Test {
 protected:
  // The root is set before the key is opened because changing the root closes the open key. A root
  // other than the default also shows that reads and writes follow the chosen one.
  void SetUp() override {
    store_.AddKey(RegistryRoot::kLocalMachine, "Software\\Varnholt\\Pixloom");
    access_.SetRoot(RegistryRoot::kLocalMachine);
    ASSERT_TRUE(access_.OpenKey("\\Software\\Varnholt\\Pixloom", false));
  }
  // The value goes straight into the store under the fixed name v, so read tests do not depend on
  // the write methods and can hold data those would not produce.
  void Put(const RegistryValue& value) {
    store_.SetValue(RegistryRoot::kLocalMachine, "Software\\Varnholt\\Pixloom", "v", value);
  }
  // This looks into the store itself rather than reading through the access object, so write tests
  // see the exact kind and bytes; nullopt means no such value.
  std::optional<RegistryValue> Stored(const std::string& name) {
    return store_.Value(RegistryRoot::kLocalMachine, "Software\\Varnholt\\Pixloom", name);
  }

  // The store must be declared before the access object, which is built on it: members are
  // constructed in this order and destroyed in reverse.
  FakeRegistryStore store_;
  RegistryAccess access_{store_};
};

struct BoolCase {
  const char* what;
  // With nullopt nothing is put into the store, which makes the case one of a missing value;
  // nullopt in `read` stands for a failed read.
  std::optional<RegistryValue> stored;
  std::optional<bool> read;
};
void PrintTo(const BoolCase& c, std::ostream* os) { *os << c.what; }

// The parameter comes in through WithParamInterface because ValueAccessTest already derives from
// Test; TestWithParam would bring in a second Test base.
class ReadBoolTest : public ValueAccessTest, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(ReadBoolTest, ReadsOnlyFourByteDwords) {
  if (GetParam().stored) Put(*GetParam().stored);
  EXPECT_EQ(ValueOf(access_.ReadBool("v")), GetParam().read);
  EXPECT_EQ(store_.log.back(), "read HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Pixloom \"v\"");
}

// Any nonzero dword is true, and all four bytes count: 0x01000000 is stored as 00 00 00 01, so
// looking at the first byte alone would give false. Kind and size must both fit, as the binary
// value has the same bytes as dword 1 and still fails.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadBoolTest,
    ::testing::Values(BoolCase{"missing_fails", std::nullopt, std::nullopt},
                      BoolCase{"zero_is_false", DwordValue(0), false},
                      BoolCase{"one_is_true", DwordValue(1), true},
                      BoolCase{"two_is_true", DwordValue(2), true},
                      BoolCase{"high_byte_only_is_true", DwordValue(0x01000000), true},
                      BoolCase{"all_ones_is_true", DwordValue(0xFFFFFFFF), true},
                      BoolCase{"string_fails", TextValue("1"), std::nullopt},
                      BoolCase{"binary_of_four_bytes_fails", Raw(kRegBinary, {1, 0, 0, 0}),
                               std::nullopt},
                      BoolCase{"short_dword_fails", Raw(kRegDword, {1, 0, 0}), std::nullopt},
                      BoolCase{"long_dword_fails", Raw(kRegDword, {1, 0, 0, 0, 0}), std::nullopt},
                      BoolCase{"empty_dword_fails", Raw(kRegDword, {}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

struct StringCase {
  const char* what;
  std::optional<RegistryValue> stored;
  std::optional<std::string> read;
};
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.what; }

class ReadStringTest : public ValueAccessTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(ReadStringTest, ReadsTextsLiterally) {
  if (GetParam().stored) Put(*GetParam().stored);
  EXPECT_EQ(ValueOf(access_.ReadString("v")), GetParam().read);
}

// Unlike ReadBool, a missing value is not an error here but an empty text, so a caller cannot tell
// the two apart. Size zero is accepted whatever the kind: an empty binary value reads as "", while
// one holding data fails.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadStringTest,
    ::testing::Values(StringCase{"missing_is_empty", std::nullopt, ""},
                      StringCase{"size_zero_is_empty", Raw(kRegSz, {}), ""},
                      StringCase{"size_zero_of_another_kind_is_empty", Raw(kRegBinary, {}), ""},
                      StringCase{"text", TextValue("C:\\Pictures"), "C:\\Pictures"},
                      StringCase{"expand_not_expanded", TextValue("%PATH%;%HOME%", kRegExpandSz),
                                 "%PATH%;%HOME%"},
                      StringCase{"ends_at_first_nul",
                                 Raw(kRegSz, {'o', 0, 'k', 0, 0, 0, 'x', 0, 0, 0}), "ok"},
                      StringCase{"without_ending_nul", Raw(kRegSz, {'o', 0, 'k', 0}), "ok"},
                      StringCase{"non_ascii",
                                 TextValue("Gr\xC3\xBC\xC3\x9F"
                                           "e"),
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e"},
                      StringCase{"binary_fails", Raw(kRegBinary, {'a', 0, 0, 0}), std::nullopt},
                      StringCase{"dword_fails", DwordValue(1), std::nullopt},
                      StringCase{"other_kind_fails", Raw(7, {'a', 0, 0, 0, 0, 0}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ValueAccessTest, ValueNamesIgnoreCase) {
  Put(DwordValue(1));
  EXPECT_EQ(ValueOf(access_.ReadBool("V")), true);
}

// The exact bytes matter because the stored form is what other readers of the registry see. A
// text's size includes its NUL: "Ab" takes six bytes, and the empty text takes two and so is not a
// value of size zero.
TEST_F(ValueAccessTest, WritesBoolsAsDwordsAndTextsWithTheirNul) {
  EXPECT_TRUE(access_.WriteBool("on", true));
  EXPECT_TRUE(access_.WriteBool("off", false));
  EXPECT_TRUE(access_.WriteString("text", "Ab"));
  EXPECT_TRUE(access_.WriteString("empty", ""));
  EXPECT_EQ(Stored("on"), Raw(kRegDword, {1, 0, 0, 0}));
  EXPECT_EQ(Stored("off"), Raw(kRegDword, {0, 0, 0, 0}));
  EXPECT_EQ(Stored("text"), Raw(kRegSz, {'A', 0, 'b', 0, 0, 0}));
  EXPECT_EQ(Stored("empty"), Raw(kRegSz, {0, 0}));
  EXPECT_EQ(store_.log.back(), "write HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Pixloom \"empty\"");
  // And they read back.
  EXPECT_EQ(ValueOf(access_.ReadBool("on")), true);
  EXPECT_EQ(ValueOf(access_.ReadBool("off")), false);
  EXPECT_EQ(ValueOf(access_.ReadString("text")), "Ab");
  EXPECT_EQ(ValueOf(access_.ReadString("empty")), "");
}

// Writes are counted from 1, so only the second is refused. The third succeeds, which shows that
// one failure does not block the writes after it.
TEST_F(ValueAccessTest, WritesFailWhenTheStoreRefuses) {
  store_.fail_write_at = 2;
  EXPECT_TRUE(access_.WriteBool("first", true));
  EXPECT_FALSE(access_.WriteString("second", "x"));
  EXPECT_TRUE(access_.WriteString("third", "x"));
  EXPECT_EQ(Stored("second"), std::nullopt);

  // The refused name is matched without regard to case, as "Named" stops the write of "named".
  store_.fail_write_of = "Named";
  EXPECT_FALSE(access_.WriteBool("named", true));
  EXPECT_TRUE(access_.WriteBool("other", true));
}

TEST_F(ValueAccessTest, NothingReadOrWrittenWithoutAKey) {
  Put(DwordValue(1));
  access_.CloseKey();
  // The log is cleared after the key is closed, so an empty log at the end proves that all four
  // calls were turned down before the store was asked.
  store_.log.clear();
  EXPECT_EQ(ValueOf(access_.ReadBool("v")), std::nullopt);
  EXPECT_EQ(ValueOf(access_.ReadString("v")), std::nullopt);
  EXPECT_FALSE(access_.WriteBool("v", false));
  EXPECT_FALSE(access_.WriteString("v", "x"));
  EXPECT_TRUE(store_.log.empty());
  // The attempted write of false would have changed this value, had it still gone to the key that
  // was open before.
  EXPECT_EQ(Stored("v"), DwordValue(1));
}

// ---------------------------------------------------------------------------
// Whole keys: whether one exists, deleting and copying trees

constexpr RegistryRoot kHkcu = RegistryRoot::kCurrentUser;

struct ExistsCase {
  const char* what;
  std::optional<std::string> start;  // the key opened first, from the root
  std::string name;
  bool denied;
  // False covers a refused open as well as a missing key, so it does not prove that nothing is
  // there.
  bool exists;
  std::string asked;  // the path the store was asked for
};
void PrintTo(const ExistsCase& c, std::ostream* os) { *os << c.what; }

class RegistryKeyExistsTest : public ::testing::TestWithParam<ExistsCase> {};

// KeyExists is allowed one open without create and nothing more. The current key is noted
// beforehand, nullopt included, since asking about another key must not move it.
TEST_P(RegistryKeyExistsTest, AsksWithoutCreatingAndKeepsTheCurrentKey) {
  const ExistsCase& c = GetParam();
  FakeRegistryStore store;
  store.AddKey(kHkcu, "Software\\Varnholt\\Pixloom");
  RegistryAccess access(store);
  if (c.start) {
    ASSERT_TRUE(access.OpenKey("\\" + *c.start, false));
  }
  const std::optional<std::string> current = access.current_path();
  store.deny_open = c.denied;
  store.log.clear();
  const bool existed = store.HasKey(kHkcu, c.asked);

  EXPECT_EQ(access.KeyExists(c.name), c.exists);
  EXPECT_EQ(store.log, std::vector<std::string>{"open HKEY_CURRENT_USER" +
                                                (c.asked.empty() ? "" : "\\" + c.asked)});
  EXPECT_EQ(access.current_path(), current);
  EXPECT_EQ(store.HasKey(kHkcu, c.asked), existed);
}

// Names resolve by the same rules as in OpenKey. In the denied case Software\Varnholt is in the
// store, yet the answer is false because the open is refused.
INSTANTIATE_TEST_SUITE_P(
    Names, RegistryKeyExistsTest,
    ::testing::Values(
        ExistsCase{"from_root", std::nullopt, "\\Software\\Varnholt", false, true,
                   "Software\\Varnholt"},
        ExistsCase{"relative_no_key_open", std::nullopt, "Software", false, true, "Software"},
        ExistsCase{"relative_to_current_key", "Software", "Varnholt\\Pixloom", false, true,
                   "Software\\Varnholt\\Pixloom"},
        ExistsCase{"relative_name_not_from_root_when_key_open", "Software\\Varnholt", "Software",
                   false, false, "Software\\Varnholt\\Software"},
        ExistsCase{"leading_backslash_ignores_current_key", "Software\\Varnholt\\Pixloom",
                   "\\Software", false, true, "Software"},
        ExistsCase{"missing_is_not_made", "Software", "Missing", false, false, "Software\\Missing"},
        ExistsCase{"denied_counts_as_not_there", "Software", "Varnholt", true, false,
                   "Software\\Varnholt"}),
    [](const auto& info) { return std::string(info.param.what); });

// Top with subkeys made in the order A, A\A1, A\A2, A\A2\Deep, B; Keep beside.
class RegistryDeleteKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Adding a path also makes the keys above it, so Top and Top\A exist without being added
    // themselves.
    for (const char* path : {"Top\\A\\A1", "Top\\A\\A2\\Deep", "Top\\B", "Keep"})
      store_.AddKey(kHkcu, path);
    store_.SetValue(kHkcu, "Top\\A\\A1", "v", DwordValue(1));
    // The open key lies outside Top, so the tests can check that a deletion leaves it current. The
    // log is cleared last to keep this open out of the expected calls.
    ASSERT_TRUE(access_.OpenKey("\\Keep", false));
    store_.log.clear();
  }

  // Every call the deletion of Top makes: each key's subkeys are listed,
  // then deleted from the last to the first, each before its parent.
  static std::vector<std::string> DeletionOfTop() {
    std::vector<std::string> log;
    const auto subkeys = [&](const std::string& path) {
      log.push_back("subkeys HKEY_CURRENT_USER\\" + path);
    };
    const auto del = [&](const std::string& path) {
      log.push_back("delete HKEY_CURRENT_USER\\" + path);
    };
    // Top lists A and B, so B goes first; then A lists A1 and A2, and A2 is emptied of Deep before
    // A1 is looked at. Each of the six keys appears once as "subkeys" and once as "delete", twelve
    // calls in all. A parent has to come after its children because the Windows call for deleting
    // a key refuses one that still has subkeys.
    subkeys("Top");
    subkeys("Top\\B");
    del("Top\\B");
    subkeys("Top\\A");
    subkeys("Top\\A\\A2");
    subkeys("Top\\A\\A2\\Deep");
    del("Top\\A\\A2\\Deep");
    del("Top\\A\\A2");
    subkeys("Top\\A\\A1");
    del("Top\\A\\A1");
    del("Top\\A");
    del("Top");
    return log;
  }

  FakeRegistryStore store_;
  RegistryAccess access_{store_};
};

TEST_F(RegistryDeleteKeyTest, DeletesTheLastSubkeyFirstAndEachBeforeItsParent) {
  access_.DeleteKey("\\Top");
  // Comparing the whole log fixes the order and also rules out extra calls, such as an open of Top
  // or a separate removal of values.
  EXPECT_EQ(store_.log, DeletionOfTop());
  for (const char* gone : {"Top", "Top\\A", "Top\\A\\A1", "Top\\A\\A2\\Deep", "Top\\B"})
    EXPECT_FALSE(store_.HasKey(kHkcu, gone)) << gone;
  EXPECT_EQ(store_.Value(kHkcu, "Top\\A\\A1", "v"), std::nullopt);
  EXPECT_TRUE(store_.HasKey(kHkcu, "Keep"));
  EXPECT_EQ(access_.current_path(), "Keep");
}

// A second Top is put below the open key, so the test can tell which one the relative name
// reaches. The lower-case name finds it, and the log keeps the spelling that was passed in.
TEST_F(RegistryDeleteKeyTest, NameCountsFromTheCurrentKey) {
  store_.AddKey(kHkcu, "Keep\\Top\\Inner");
  access_.DeleteKey("top");
  EXPECT_FALSE(store_.HasKey(kHkcu, "Keep\\Top"));
  EXPECT_TRUE(store_.HasKey(kHkcu, "Top\\A\\A2\\Deep"));
  EXPECT_EQ(store_.log.back(), "delete HKEY_CURRENT_USER\\Keep\\top");
  EXPECT_EQ(access_.current_path(), "Keep");

  access_.CloseKey();
  access_.DeleteKey("Top\\B");  // nothing open: from the root
  EXPECT_FALSE(store_.HasKey(kHkcu, "Top\\B"));
  EXPECT_TRUE(store_.HasKey(kHkcu, "Top\\A"));
}

// The list of calls is the same as for a deletion that works: a refused child neither stops its
// siblings nor keeps the parent from being tried.
TEST_F(RegistryDeleteKeyTest, FailedDeletionsAreIgnoredAndTheRestIsTried) {
  store_.fail_delete = true;
  access_.DeleteKey("\\Top");
  EXPECT_EQ(store_.log, DeletionOfTop());
  EXPECT_TRUE(store_.HasKey(kHkcu, "Top\\A\\A2\\Deep"));
  EXPECT_EQ(access_.current_path(), "Keep");
}

// There is no check for existence beforehand; a missing key lists no subkeys, and its one deletion
// simply fails.
TEST_F(RegistryDeleteKeyTest, MissingKeyIsOnlyAskedFor) {
  access_.DeleteKey("\\Nowhere");
  EXPECT_EQ(store_.log, (std::vector<std::string>{"subkeys HKEY_CURRENT_USER\\Nowhere",
                                                  "delete HKEY_CURRENT_USER\\Nowhere"}));
}

// Both names come to the empty path, the first by its backslash and the second because nothing is
// open. Going on would wipe everything under HKEY_CURRENT_USER, so the empty path is turned down
// before any store call.
TEST_F(RegistryDeleteKeyTest, TheRootIsNeverEmptied) {
  access_.DeleteKey("\\");
  access_.CloseKey();
  access_.DeleteKey("");
  EXPECT_TRUE(store_.log.empty());
  EXPECT_TRUE(store_.HasKey(kHkcu, "Top\\A\\A2\\Deep"));
}

// A key and everything below it, each line "path|name|kind|data" or "path"
// for a key, paths relative to `top`, in the store's order.
std::vector<std::string> Tree(FakeRegistryStore& store, RegistryRoot root, const std::string& top,
                              const std::string& below = "") {
  // The key's own line is added whether or not the store holds the key, so a tree of one line does
  // not show that the key exists; tests that care ask HasKey too.
  std::vector<std::string> lines{below};
  const std::string path = below.empty() ? top : top + "\\" + below;
  for (const auto& [name, value] : store.Values(root, path)) {
    // The value Multi directly in the top key becomes "|Multi|7|97,0,0,0,0,0,". A value without
    // data ends in a bar and a default value has two bars side by side; ExpectedCopy relies on
    // both.
    std::string line = below + "|" + name + "|" + std::to_string(value.kind) + "|";
    for (std::uint8_t byte : value.data) line += std::to_string(byte) + ",";
    lines.push_back(line);
  }
  // Subkeys follow their parent's values, depth first, so a key's line comes before everything
  // that belongs to it.
  for (const std::string& name : store.SubKeys(root, path)) {
    const std::vector<std::string> more =
        Tree(store, root, top, below.empty() ? name : below + "\\" + name);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

// Src holds values of every kind, the default value not first, values
// without data, and subkeys three deep with values of their own.
class RegistryCopyKeyTest : public ::testing::Test {
 protected:
  static constexpr RegistryRoot kRoot = RegistryRoot::kClassesRoot;

  void SetUp() override {
    access_.SetRoot(kRoot);
    Put("Src", "Text", TextValue("words"));
    // The default is deliberately put second, so a copy that only kept the source's order would
    // fail the check that it is written first.
    Put("Src", "", TextValue("the default"));
    Put("Src", "Expand", TextValue("%HOME%\\x", kRegExpandSz));
    Put("Src", "Binary", Raw(kRegBinary, {0, 1, 2, 255}));
    Put("Src", "Number", DwordValue(0xA1B2C3D4));
    Put("Src", "Multi", Raw(7, {'a', 0, 0, 0, 0, 0}));
    Put("Src", "Kindless", Raw(kRegNone, {9}));
    Put("Src", "Empty", Raw(kRegBinary, {}));
    Put("Src", "Empty text", Raw(kRegSz, {}));
    Put("Src\\Shell\\Open\\Command", "", TextValue("pixloom \"%1\""));
    Put("Src\\Shell\\Open\\Command", "DelegateExecute", Raw(kRegSz, {}));
    Put("Src\\Shell\\Open", "MultiSelectModel", TextValue("Player"));
    Put("Src\\Shell\\Print", "", Raw(kRegSz, {}));  // a default without data
    Put("Src\\DefaultIcon", "", TextValue("pixloom.exe,0"));
    // Below has neither values nor subkeys, which shows whether keys are copied for their own sake
    // and not just as holders of values.
    store_.AddKey(kRoot, "Src\\Shell\\Open\\Command\\Below");
    store_.AddKey(kRoot, "Other");
    // With Other open, a name wrongly taken as relative would resolve below Other and the copy
    // would miss its source.
    ASSERT_TRUE(access_.OpenKey("\\Other", false));
    source_ = Tree(store_, kRoot, "Src");
    store_.log.clear();
  }
  void Put(const std::string& path, const std::string& name, const RegistryValue& value) {
    store_.SetValue(kRoot, path, name, value);
  }
  // The names written under `path`, in order.
  std::vector<std::string> WritesTo(const std::string& path) const {
    // The space and quote after the path limit the match to this very key: writes to its subkeys
    // go on with a backslash at that point. What remains of the line is the name and its closing
    // quote, which is cut off.
    const std::string start = "write HKEY_CLASSES_ROOT\\" + path + " \"";
    std::vector<std::string> names;
    for (const std::string& line : store_.log)
      if (line.starts_with(start))
        names.push_back(line.substr(start.size(), line.size() - start.size() - 1));
    return names;
  }
  // The tree of Src as its copy should be: without the values that have no
  // data, the default value of each key first.
  std::vector<std::string> ExpectedCopy() const {
    std::vector<std::string> lines;
    for (const std::string& line : source_) {
      // Lines for keys have no bar at all, so only values are dropped here. Shell\Print therefore
      // stays as a key although its one value has no data.
      if (line.ends_with("|")) continue;  // no data
      const std::size_t bar = line.find('|');
      // A name that is empty leaves nothing between the first two bars, as in
      // "Shell\Open\Command||", and that marks the default value.
      const bool is_default = bar != std::string::npos && line.compare(bar, 2, "||") == 0;
      // A default goes right after its key's line.
      if (is_default) {
        // The key's line is found by the text before the first bar, which is empty for Src itself.
        // It is certain to be there, since key lines come first in the tree and are never dropped.
        // For Src this moves the default from behind Text to the place right after the key.
        auto key = std::find(lines.begin(), lines.end(), line.substr(0, bar));
        lines.insert(key + 1, line);
      } else {
        lines.push_back(line);
      }
    }
    return lines;
  }

  // The copy's order is the order the source's keys and values were made in.
  FakeRegistryStore store_{FakeRegistryStore::InMemory{}};
  RegistryAccess access_{store_};
  std::vector<std::string> source_;
};

// Both names count from the root, not from the open key Other.
TEST_F(RegistryCopyKeyTest, CopiesEveryValueAndSubkeyAndLeavesTheSourceAlone) {
  EXPECT_TRUE(access_.CopyKey("Src", "\\New\\Copy"));
  // CopyKey leaves no key open, whether it copies, finds nothing to do or fails, so a caller has
  // to open its key again before reading or writing.
  EXPECT_EQ(access_.current_path(), std::nullopt);
  // Src has nine values but only seven are written: Empty and "Empty text" have no data and are
  // left out. The default comes first, and the rest keep their order.
  EXPECT_EQ(WritesTo("New\\Copy"), (std::vector<std::string>{"", "Text", "Expand", "Binary",
                                                             "Number", "Multi", "Kindless"}));
  EXPECT_EQ(WritesTo("New\\Copy\\Shell\\Open\\Command"), std::vector<std::string>{""});
  EXPECT_TRUE(WritesTo("New\\Copy\\Shell\\Print").empty());
  EXPECT_EQ(Tree(store_, kRoot, "New\\Copy"), ExpectedCopy());
  EXPECT_TRUE(store_.HasKey(kRoot, "New\\Copy\\Shell\\Open\\Command\\Below"));
  EXPECT_EQ(Tree(store_, kRoot, "Src"), source_);
  // Nothing was written anywhere but in the copy.
  for (const std::string& line : store_.log) {
    if (line.starts_with("write ")) {
      EXPECT_TRUE(line.starts_with("write HKEY_CLASSES_ROOT\\New\\Copy")) << line;
    }
  }
}

// The destination lies inside the source, so a copy that listed Shell's subkeys after making Saved
// could find its own output there and go on copying it into itself. Saved must not turn up again
// inside the copy, while the rest of Shell must still arrive in full.
TEST_F(RegistryCopyKeyTest, CopyIntoItsOwnTreeEnds) {
  EXPECT_TRUE(access_.CopyKey("\\Src", "Src\\Shell\\Saved"));
  EXPECT_FALSE(store_.HasKey(kRoot, "Src\\Shell\\Saved\\Shell\\Saved"));
  EXPECT_TRUE(store_.HasKey(kRoot, "Src\\Shell\\Saved\\Shell\\Open\\Command\\Below"));
  EXPECT_EQ(store_.Value(kRoot, "Src\\Shell\\Saved", ""), TextValue("the default"));
}

struct NoCopyCase {
  const char* what;
  std::string from;
  std::string to;
  std::optional<std::string> existing;  // made before the copy
  bool denied;
};
void PrintTo(const NoCopyCase& c, std::ostream* os) { *os << c.what; }

// Src and the open key Other come from the base fixture's SetUp, so each case starts from the same
// tree.
class RegistryNoCopyTest : public RegistryCopyKeyTest,
                           public ::testing::WithParamInterface<NoCopyCase> {};

TEST_P(RegistryNoCopyTest, SucceedsWithoutWritingAnything) {
  const NoCopyCase& c = GetParam();
  if (c.existing) store_.AddKey(kRoot, *c.existing);
  // The destination's state is taken before the call, because in some cases it exists already and
  // has to come out unchanged.
  const bool there = store_.HasKey(kRoot, c.to);
  const std::vector<std::string> before = Tree(store_, kRoot, c.to);
  store_.log.clear();
  store_.deny_open = c.denied;
  // True only means that nothing went wrong, not that a copy was made: a source that is missing or
  // cannot be opened and a destination that is already there all count as success.
  EXPECT_TRUE(access_.CopyKey(c.from, c.to));
  EXPECT_EQ(access_.current_path(), std::nullopt);
  for (const std::string& line : store_.log) {
    EXPECT_FALSE(line.starts_with("write ")) << line;
    // An open with create would leave an empty destination key behind without any write, so it is
    // ruled out separately.
    EXPECT_FALSE(line.ends_with(" create")) << line;
  }
  store_.deny_open = false;
  EXPECT_EQ(Tree(store_, kRoot, "Src"), source_);
  EXPECT_EQ(store_.HasKey(kRoot, c.to), there);
  EXPECT_EQ(Tree(store_, kRoot, c.to), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryNoCopyTest,
    ::testing::Values(NoCopyCase{"missing_source", "Nowhere", "Dst", std::nullopt, false},
                      NoCopyCase{"existing_destination", "Src", "Dst", "Dst", false},
                      NoCopyCase{"existing_destination_other_case", "Src", "\\dst\\", "Dst", false},
                      NoCopyCase{"same_key", "Src", "SRC", std::nullopt, false},
                      NoCopyCase{"source_denied", "Src", "Dst", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.what); });

struct FailedCopyCase {
  const char* what;
  // Counts writes from 1; 0 means that no write fails by its number, as in the case that picks the
  // failing value by name.
  int fail_write_at;
  std::optional<std::string> fail_write_of;
  int writes;  // writes tried, the failing one included
};
void PrintTo(const FailedCopyCase& c, std::ostream* os) { *os << c.what; }

class RegistryFailedCopyTest : public RegistryCopyKeyTest,
                               public ::testing::WithParamInterface<FailedCopyCase> {};

TEST_P(RegistryFailedCopyTest, StopsAtTheFirstFailedWrite) {
  const FailedCopyCase& c = GetParam();
  store_.fail_write_at = c.fail_write_at;
  store_.fail_write_of = c.fail_write_of;
  EXPECT_FALSE(access_.CopyKey("Src", "Dst"));
  EXPECT_EQ(access_.current_path(), std::nullopt);
  const auto writes =
      std::count_if(store_.log.begin(), store_.log.end(),
                    [](const std::string& line) { return line.starts_with("write "); });
  EXPECT_EQ(writes, c.writes);
  // The last call being a write means that nothing follows the failure: no further keys are made,
  // and those already copied are not deleted again.
  EXPECT_EQ(store_.log.back().starts_with("write "), true) << store_.log.back();
  EXPECT_EQ(Tree(store_, kRoot, "Src"), source_);
}

// The third write is Expand, after the default and Text. Src accounts for seven writes and Shell
// has no values of its own, so the eighth is MultiSelectModel in Shell\Open, which is why the case
// that fails by name also counts eight.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryFailedCopyTest,
    ::testing::Values(FailedCopyCase{"first_write", 1, std::nullopt, 1},
                      FailedCopyCase{"in_the_middle_of_the_values", 3, std::nullopt, 3},
                      // Src's seven, then the default three keys down.
                      FailedCopyCase{"in_a_subkey", 8, std::nullopt, 8},
                      FailedCopyCase{"a_named_value_below", 0, "MultiSelectModel", 8}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace pixloom
