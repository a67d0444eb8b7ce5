// The store file: what it writes and reads back, files written by hand or by
// regedit, files it cannot parse, and commits from several programs at once.
#include "os_integration/file_store.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/os_integration/registry_results.h"
#include "tests/support/test_files.h"

namespace pixloom {
namespace {

using testing::ErrorOf;
using testing::ReadBytes;
using testing::ReadText;
using testing::TempDir;
using testing::WriteBytes;
using testing::WriteText;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr RegistryRoot kHkcu = RegistryRoot::kCurrentUser;
constexpr RegistryRoot kHklm = RegistryRoot::kLocalMachine;
constexpr const char* kOptionsKey = "Software\\Varnholt\\Pixloom";

// Builds a value from bytes exactly as given, including ones no text or number helper would
// produce, such as a text without its NUL.
RegistryValue Raw(std::uint32_t kind, Bytes data) { return RegistryValue{kind, std::move(data)}; }

// Lines joined with `end` after each.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  // The last line gets its end too. A case that wants none has to cut it off itself.
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::string Utf16WithBom(const std::string& utf8) {
  // TextValue gives the UTF-16 little-endian bytes with a closing NUL of two bytes. A text file
  // has no such terminator, so it is cut before the byte order mark FF FE goes in front.
  Bytes data = TextValue(utf8).data;
  data.resize(data.size() - 2);  // no NUL
  return "\xFF\xFE" + std::string(data.begin(), data.end());
}

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  // Takes every entry, folders and temporary files included, so a comparison with an exact set
  // also proves that nothing else was left behind.
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Gives the date and time as they appear in the name of a broken file, in local time: eight
// digits, a hyphen, six digits. These 15 characters and the NUL fit the buffer of 32.
std::string LocalStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Whether the store opens keys, i.e. is not refusing.
bool Usable(RegistryStore& store) { return store.OpenKey(kHkcu, "", false).ok(); }

// ---------------------------------------------------------------------------
// Writing and reading back

struct Named {
  std::string name;
  RegistryValue value;
};

// Built once and shared by the tests. The order is the order of writing, and the names must differ
// by more than case, since the store treats names that differ only in case as one.
const std::vector<Named>& EveryKind() {
  static const std::vector<Named> values = [] {
    Bytes blob(200), quad{1, 2, 3, 4, 5, 6, 7, 8};
    // The cast keeps the low byte, so the values wrap: 36 gives 252, 37 gives 259 and thus 3. No
    // byte repeats within the 200, so a swapped or lost one is noticed.
    for (int i = 0; i < 200; ++i) blob[i] = static_cast<std::uint8_t>(i * 7);
    return std::vector<Named>{
        {"CreatorInfo",
         TextValue("Creator: \"me\" in C:\\dir\\ \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")},
        {"", TextValue("the default")},
        {"Black to Blue", DwordValue(10)},
        {"All ones", DwordValue(0xFFFFFFFF)},
        {"Path", TextValue("%HOME%\\pictures", kRegExpandSz)},
        {"Blob", Raw(kRegBinary, blob)},
        {"Empty blob", Raw(kRegBinary, {})},
        {"Empty text", TextValue("")},
        {"Multi", Raw(7, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
        {"Quad", Raw(0xB, quad)},
        {"None", Raw(kRegNone, {1, 2})},
        {"Big kind", Raw(0x12345678, {9})},
        {"a \"quoted\" \\ name", TextValue("x")},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         TextValue("\xC3\xA4")},
        // Texts the "text" form cannot hold exactly go as hex(1).
        {"Size zero text", Raw(kRegSz, {})},
        {"Nul inside", Raw(kRegSz, {'a', 0, 0, 0, 'b', 0, 0, 0})},
        {"No nul", Raw(kRegSz, {'a', 0})},
        {"Odd size", Raw(kRegSz, {'a', 0, 0})},
        {"Line break", TextValue("one\r\ntwo")},
        {"Lone surrogate", Raw(kRegSz, {0x3D, 0xD8, 0, 0})},
        {"Short dword", Raw(kRegDword, {1, 2})},
    };
  }();
  return values;
}

// Writes through one store and reads through another opened later, so the values must have passed
// through the file. The path has two folders that do not exist yet, which the commit has to make.
TEST(FileStoreTest, EveryKindRoundTripsThroughAFreshStore) {
  TempDir dir;
  const std::string path = dir.File("config/pixloom/registry.reg");
  {
    auto store = OpenFileStore(path);
    ASSERT_TRUE(store->OpenKey(kHklm, kOptionsKey, true));
    for (const Named& each : EveryKind())
      ASSERT_TRUE(store->WriteValue(kHklm, kOptionsKey, each.name, each.value)) << each.name;
    // Only the lower key is asked for; the checks at the end expect "Empty" above it to exist as
    // well.
    ASSERT_TRUE(store->OpenKey(kHkcu, "Empty\\Key", true));
    ASSERT_TRUE(store->OpenKey(RegistryRoot::kClassesRoot, ".cat", true));
    ASSERT_TRUE(
        store->WriteValue(RegistryRoot::kClassesRoot, ".cat", "", TextValue("Pixloom.Cat")));
    ASSERT_TRUE(store->Commit());
  }
  // The folders it made are the user's own.
  for (const char* folder : {"config", "config/pixloom"}) {
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(stat(dir.File(folder).c_str(), &info), 0);
    // The mask drops the bits for the file type, leaving the permissions alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }

  // The first store is gone by now, so nothing can be answered from its memory.
  auto fresh = OpenFileStore(path);
  ASSERT_TRUE(Usable(*fresh));
  for (const Named& each : EveryKind())
    EXPECT_EQ(fresh->ReadValue(kHklm, kOptionsKey, each.name), each.value) << each.name;
  EXPECT_EQ(fresh->ReadValue(RegistryRoot::kClassesRoot, ".cat", ""), TextValue("Pixloom.Cat"));
  for (const char* key : {"Empty\\Key", "Empty"})
    EXPECT_TRUE(fresh->OpenKey(kHkcu, key, false)) << key;
  EXPECT_EQ(ErrorOf(fresh->OpenKey(kHkcu, "Empty\\Other", false)), RegistryError::kMissing);
}

TEST(FileStoreTest, WritesRegeditsFormat) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  {
    auto store = OpenFileStore(path);
    ASSERT_TRUE(store->OpenKey(kHklm, kOptionsKey, true));
    for (const Named& each : EveryKind())
      ASSERT_TRUE(store->WriteValue(kHklm, kOptionsKey, each.name, each.value));
    ASSERT_TRUE(store->Commit());
  }
  const std::string text = ReadText(path);
  EXPECT_TRUE(text.starts_with("Windows Registry Editor Version 5.00\r\n\r\n")) << text;
  EXPECT_TRUE(text.ends_with("\r\n\r\n"));
  // The value "Path" shows the wrapping. Its 15 characters and the NUL make 32 bytes. The start of
  // the line takes 14 columns, 21 bytes take 63, and the backslash makes 78; another byte would
  // need 81. The other 11 bytes follow on the next line, after two blanks.
  const std::string expected_lines[] = {
      "[HKEY_LOCAL_MACHINE\\Software]",
      "[HKEY_LOCAL_MACHINE\\Software\\Varnholt]",
      "[HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Pixloom]",
      "\"CreatorInfo\"=\"Creator: \\\"me\\\" in C:\\\\dir\\\\ "
      "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
      "@=\"the default\"",
      "\"Black to Blue\"=dword:0000000a",
      "\"All ones\"=dword:ffffffff",
      "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,5c,00,70,00,69,00,63,00,74,\\",
      "  00,75,00,72,00,65,00,73,00,00,00",
      "\"Empty blob\"=hex:",
      "\"Empty text\"=\"\"",
      "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00",
      "\"Quad\"=hex(b):01,02,03,04,05,06,07,08",
      "\"None\"=hex(0):01,02",
      "\"Big kind\"=hex(12345678):09",
      "\"a \\\"quoted\\\" \\\\ name\"=\"x\"",
      "\"Size zero text\"=hex(1):",
      "\"No nul\"=hex(1):61,00",
      "\"Short dword\"=hex(4):01,02",
  };
  std::vector<std::string> lines;
  // Splits at each LF and demands a CR before it, so a single bare LF or a last line without an
  // end fails the test.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    // An empty line still has its CR, so the LF can never be the first character; this also keeps
    // the index below inside the current line.
    ASSERT_GT(end, at);
    ASSERT_EQ(text[end - 1], '\r') << "every line ends with CR LF";
    // Stores the line without its CR and LF, so the expected lines above can be written plainly.
    lines.push_back(text.substr(at, end - 1 - at));
    at = end + 1;
  }
  for (const std::string& line : expected_lines)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // Hex lists wrap before 80 columns; the next line goes on indented.
  int continued = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Matches the first line of a hex list and, by the two blanks, the lines that continue it.
    // Long text values are left out, as they are not wrapped.
    if (lines[i].find("=hex") != std::string::npos || lines[i].starts_with("  ")) {
      EXPECT_LE(lines[i].size(), 80u) << lines[i];
    }
    // A closing backslash means continuation only in a hex list; the second condition leaves out
    // text values, in which backslashes belong to the data.
    if (lines[i].ends_with("\\") && lines[i].find("=\"") == std::string::npos) {
      ASSERT_LT(i + 1, lines.size());
      EXPECT_TRUE(lines[i + 1].starts_with("  ")) << lines[i + 1];
      ++continued;
    }
  }
  EXPECT_GE(continued, 8);  // the 200 bytes of "Blob" alone take nine lines
}

// The first spelling of a key or a value name is the one kept. Later spellings find the same entry
// and may replace its data, but they do not rename it.
TEST(FileStoreTest, CaseIsIgnoredButKept) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  {
    auto store = OpenFileStore(path);
    ASSERT_TRUE(store->OpenKey(kHkcu, "Software\\MixedCase", true));
    EXPECT_TRUE(store->OpenKey(kHkcu, "SOFTWARE\\mixedcase", false));
    EXPECT_TRUE(store->WriteValue(kHkcu, "software\\MIXEDCASE", "LastDir", TextValue("a")));
    // Hits the value written as "LastDir" above: the data becomes "b" while the name in the file
    // stays "LastDir".
    EXPECT_TRUE(store->WriteValue(kHkcu, "Software\\MixedCase", "LASTDIR", TextValue("b")));
    EXPECT_EQ(store->ReadValue(kHkcu, "SOFTWARE\\MIXEDCASE", "lastdir"), TextValue("b"));
    ASSERT_TRUE(store->Commit());
  }
  const std::string text = ReadText(path);
  // Searches for the section, its one value and the closing blank line as one piece, so a second
  // entry for the other spelling could not slip in between.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\MixedCase]\r\n\"LastDir\"=\"b\"\r\n\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("mixedcase"), std::string::npos);
  EXPECT_EQ(text.find("LASTDIR"), std::string::npos);
}

TEST(FileStoreTest, RefusesWhatTheFileCannotHold) {
  TempDir dir;
  auto store = OpenFileStore(dir.File("registry.reg"));
  EXPECT_EQ(ErrorOf(store->OpenKey(kHkcu, "Missing", false)), RegistryError::kMissing);
  // Writing does not create the key. It has to be opened with the create flag first.
  EXPECT_FALSE(store->WriteValue(kHkcu, "Missing", "x", DwordValue(1)));
  // Names end up on a single line of the file, so a line break in one could not be read back. The
  // refusal comes at once and not at the commit.
  EXPECT_EQ(ErrorOf(store->OpenKey(kHkcu, "Two\nLines", true)), RegistryError::kDenied);
  ASSERT_TRUE(store->OpenKey(kHkcu, "Key", true));
  EXPECT_FALSE(store->WriteValue(kHkcu, "Key", "two\nlines", DwordValue(1)));
  // The byte FF occurs nowhere in valid UTF-8, and the store reads a file that is not UTF-8 as
  // broken.
  EXPECT_FALSE(store->WriteValue(kHkcu, "Key", "bad \xFF utf-8", DwordValue(1)));
  // The refusals above must leave the store working and the key open to valid names.
  EXPECT_TRUE(store->WriteValue(kHkcu, "Key", "fine", DwordValue(1)));
}

// ---------------------------------------------------------------------------
// Files written by hand or by regedit

struct Expected {
  RegistryRoot root;
  std::string path;
  std::string name;
  std::optional<RegistryValue> value;  // nullopt: no such value
};

struct HandCase {
  const char* what;
  // The complete content of the file, byte order mark and line ends included, written to disk as
  // it stands.
  std::string bytes;
  std::vector<Expected> values;
  std::vector<std::string> keys;          // that exist, in HKEY_CURRENT_USER
  std::vector<std::string> missing_keys;  // that do not
};
void PrintTo(const HandCase& c, std::ostream* os) { *os << c.what; }

// Kept as lines without ends, so that the cases can join them with CR LF, with bare LF or with
// trailing blanks. The two blank lines in a row and the comment inside a section are deliberate
// parts of the input.
const std::vector<std::string> kCommentedFile = {
    "Windows Registry Editor Version 5.00",
    "",
    "; The options, typed in by hand",
    "[HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Pixloom]",
    "; a comment among the values",
    "@=\"default text\"",
    "\"LastDir\"=\"C:\\\\Pictures\\\\\"",
    "\"Black to Blue\"=dword:00000001",
    "",
    "",
    "[HKEY_CURRENT_USER\\Other]",
    "\"Quote\"=\"say \\\"hi\\\"\"",
};

class HandWrittenFileTest : public ::testing::TestWithParam<HandCase> {
 protected:
  // Run on the store that read the handwritten file and again on one that read the rewritten file,
  // so both must give the same answers. ReadValue returns an optional, so a nullopt in the table
  // demands that the value is absent.
  void Check(RegistryStore& store) {
    for (const Expected& e : GetParam().values)
      EXPECT_EQ(store.ReadValue(e.root, e.path, e.name), e.value) << e.path << " " << e.name;
    for (const std::string& key : GetParam().keys)
      EXPECT_TRUE(store.OpenKey(kHkcu, key, false)) << key;
    for (const std::string& key : GetParam().missing_keys)
      EXPECT_EQ(ErrorOf(store.OpenKey(kHkcu, key, false)), RegistryError::kMissing) << key;
  }
};

TEST_P(HandWrittenFileTest, ReadsTheValuesAndKeepsThemThroughACommit) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  WriteText(path, GetParam().bytes);
  {
    auto store = OpenFileStore(path);
    ASSERT_TRUE(Usable(*store));
    // The file must be accepted as it is; a store that moved it aside as broken would report a
    // path here.
    EXPECT_EQ(BrokenFileMovedTo(*store), std::nullopt);
    Check(*store);
    // The commit needs a change to write anything at all. Without this key the file would stay in
    // its handwritten form and the second half would prove nothing.
    ASSERT_TRUE(store->OpenKey(kHkcu, "Added", true));
    ASSERT_TRUE(store->WriteValue(kHkcu, "Added", "n", DwordValue(5)));
    ASSERT_TRUE(store->Commit());
  }
  // Rewritten in our own form, it holds the same.
  auto fresh = OpenFileStore(path);
  ASSERT_TRUE(Usable(*fresh));
  Check(*fresh);
  EXPECT_EQ(fresh->ReadValue(kHkcu, "Added", "n"), DwordValue(5));
}

// Some forms are read but not written: dword:A is 10, a hex item may be the single digit 0, and
// "C:\Temp" keeps its lone backslash. In the LF case the last three characters, two blanks and the
// LF, are cut off. Sections that differ in case merge, and the later value wins, so LastDir is
// "new". Delete lines act in file order and take the subkeys along.
INSTANTIATE_TEST_SUITE_P(
    Files, HandWrittenFileTest,
    ::testing::Values(
        HandCase{"comments_blank_lines_default_value",
                 Lines(kCommentedFile),
                 {{kHklm, kOptionsKey, "", TextValue("default text")},
                  {kHklm, kOptionsKey, "LastDir", TextValue("C:\\Pictures\\")},
                  {kHklm, kOptionsKey, "Black to Blue", DwordValue(1)},
                  {kHkcu, "Other", "Quote", TextValue("say \"hi\"")}},
                 {"Other"},
                 {}},
        HandCase{"lf_only_trailing_blanks_no_last_line_end",
                 Lines(kCommentedFile, "  \n").substr(0, Lines(kCommentedFile, "  \n").size() - 3),
                 {{kHklm, kOptionsKey, "", TextValue("default text")},
                  {kHkcu, "Other", "Quote", TextValue("say \"hi\"")}},
                 {},
                 {}},
        HandCase{"utf8_with_bom",
                 "\xEF\xBB\xBF" + Lines(kCommentedFile),
                 {{kHklm, kOptionsKey, "LastDir", TextValue("C:\\Pictures\\")}},
                 {},
                 {}},
        HandCase{"utf16le_with_bom_from_regedit",
                 Utf16WithBom(Lines({"Windows Registry Editor Version 5.00", "",
                                     "[HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9]",
                                     "\"Name \xE2\x82\xAC\"=\"\xF0\x9F\x98\x80 smile\"",
                                     "\"Path\"=hex(2):25,00,41,00,25,00,00,00", ""})),
                 {{kHkcu, "Software\\Caf\xC3\xA9", "Name \xE2\x82\xAC",
                   TextValue("\xF0\x9F\x98\x80 smile")},
                  {kHkcu, "Software\\Caf\xC3\xA9", "Path", TextValue("%A%", kRegExpandSz)}},
                 {"Software\\Caf\xC3\xA9"},
                 {}},
        HandCase{
            "escapes_and_a_lone_backslash",
            Lines({"Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\E]",
                   "\"na\\\"me\\\\x\"=\"v\"", "\"Temp\"=\"C:\\Temp\"", "\"Both\"=\"\\\\\\\"\""}),
            {{kHkcu, "E", "na\"me\\x", TextValue("v")},
             {kHkcu, "E", "Temp", TextValue("C:\\Temp")},
             {kHkcu, "E", "Both", TextValue("\\\"")}},
            {},
            {}},
        HandCase{"hex_lists_over_several_lines",
                 Lines({"Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\H]",
                        "\"Blob\"=hex:01,02,\\", "  03,04,\\", "\t     05",
                        "\"Split\"=hex(7):61,\\", "  00,00,00,00,00", "\"Upper\"=hex:AB,cD,0",
                        "\"Quad\"=hex(b):01,02,03,04,05,06,07,08",
                        "\"None\"=hex(0):", "\"Short\"=dword:A", "\"Caps\"=DWORD:0000000B",
                        "\"After\"=\"still in the key\""}),
                 {{kHkcu, "H", "Blob", Raw(kRegBinary, {1, 2, 3, 4, 5})},
                  {kHkcu, "H", "Split", Raw(7, {0x61, 0, 0, 0, 0, 0})},
                  {kHkcu, "H", "Upper", Raw(kRegBinary, {0xAB, 0xCD, 0})},
                  {kHkcu, "H", "Quad", Raw(0xB, {1, 2, 3, 4, 5, 6, 7, 8})},
                  {kHkcu, "H", "None", Raw(kRegNone, {})},
                  {kHkcu, "H", "Short", DwordValue(10)},
                  {kHkcu, "H", "Caps", DwordValue(11)},
                  {kHkcu, "H", "After", TextValue("still in the key")}},
                 {},
                 {}},
        HandCase{
            "case_duplicates_and_empty_keys",
            Lines({"Windows Registry Editor Version 5.00", "",
                   "[hkey_local_machine\\SOFTWARE\\varnholt\\PIXLOOM]", "\"lastdir\"=\"old\"", "",
                   "[HKEY_CURRENT_USER\\Empty]", "", "[HKEY_CURRENT_USER\\Deep\\Down\\Here]", "",
                   "[HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Pixloom]", "\"LASTDIR\"=\"new\"",
                   "\"Other\"=dword:00000002"}),
            {{kHklm, kOptionsKey, "LastDir", TextValue("new")},
             {kHklm, kOptionsKey, "other", DwordValue(2)}},
            {"Empty", "Deep\\Down\\Here", "deep\\down", "Deep"},
            {"Deep\\Down\\Here\\Below", "Down"}},
        HandCase{"delete_lines_applied",
                 Lines({"Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\Gone]",
                        "\"a\"=dword:00000001", "", "[HKEY_CURRENT_USER\\Gone\\Child]", "",
                        "[HKEY_CURRENT_USER\\Kept]", "\"x\"=\"1\"", "\"y\"=\"2\"", "\"x\"=-", "",
                        "[-HKEY_CURRENT_USER\\gone]"}),
                 {{kHkcu, "Gone", "a", std::nullopt},
                  {kHkcu, "Kept", "x", std::nullopt},
                  {kHkcu, "Kept", "y", TextValue("2")}},
                 {"Kept"},
                 {"Gone", "Gone\\Child"}},
        HandCase{"empty_file_is_an_empty_registry", "", {}, {}, {"Anything"}},
        HandCase{"header_only", "Windows Registry Editor Version 5.00\r\n", {}, {}, {"Anything"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FileStoreTest, CommitWithNoChangesWritesNothing) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  // Joined with bare LF, although the store writes CR LF. Had the commit rewritten the file, even
  // with the same values, the comparison below would fail.
  const std::string hand = Lines(kCommentedFile, "\n");
  WriteText(path, hand);
  auto store = OpenFileStore(path);
  EXPECT_TRUE(store->OpenKey(kHklm, kOptionsKey, true));  // exists already
  EXPECT_TRUE(store->ReadValue(kHklm, kOptionsKey, "LastDir"));
  EXPECT_TRUE(store->Commit());
  EXPECT_EQ(ReadText(path), hand);
  // Not even a lock file may appear, so a commit without changes has to return before it takes the
  // lock.
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"registry.reg"});

  // Nor does a store over no file make its folder.
  auto empty = OpenFileStore(dir.File("sub/registry.reg"));
  // Asking for a missing key without the create flag is no change either, so the following commit
  // has nothing to write and makes no folder.
  EXPECT_EQ(ErrorOf(empty->OpenKey(kHkcu, "Missing", false)), RegistryError::kMissing);
  EXPECT_TRUE(empty->Commit());
  EXPECT_FALSE(fs::exists(dir.File("sub")));
}

// ---------------------------------------------------------------------------
// Files that cannot be parsed

const std::regex kBrokenName(R"(.*/registry\.reg\.broken-\d{8}-\d{6}(-\d+)?)");

// What a store must do once it has given up on its file: each operation fails, also the harmless
// opening of the root key, which works on a usable store. Denied, not missing, tells the caller
// that the answer is unknown.
void ExpectRefusing(RegistryStore& store) {
  EXPECT_EQ(ErrorOf(store.OpenKey(kHkcu, "", false)), RegistryError::kDenied);
  EXPECT_EQ(ErrorOf(store.OpenKey(kHkcu, "Anything", true)), RegistryError::kDenied);
  EXPECT_FALSE(store.WriteValue(kHkcu, "", "x", DwordValue(1)));
  EXPECT_EQ(store.ReadValue(kHkcu, "", "x"), std::nullopt);
  EXPECT_FALSE(store.Commit());
}

struct BrokenCase {
  const char* what;
  std::string bytes;
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

class BrokenFileTest : public ::testing::TestWithParam<BrokenCase> {};

// The broken content must survive under the new name, in the same folder, and the original name
// must be free afterwards. The store then refuses to work and does not start again with an empty
// registry.
TEST_P(BrokenFileTest, IsMovedAsideUnchangedAndTheStoreRefuses) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  WriteText(path, GetParam().bytes);
  auto store = OpenFileStore(path);

  const std::optional<std::string> moved = BrokenFileMovedTo(*store);
  // Ends the test if nothing was moved, as the lines below dereference the optional.
  ASSERT_TRUE(moved);
  EXPECT_TRUE(std::regex_match(*moved, kBrokenName)) << *moved;
  EXPECT_EQ(fs::path(*moved).parent_path(), dir.path());
  EXPECT_EQ(ReadText(*moved), GetParam().bytes);
  EXPECT_FALSE(fs::exists(path));
  ExpectRefusing(*store);
  EXPECT_FALSE(fs::exists(path));  // not even the failed commit wrote it
}

// A correct header, so that a file built with Bad is refused for its lines and not for a missing
// first line.
const std::string kHead = "Windows Registry Editor Version 5.00\r\n\r\n";
std::string Bad(const std::vector<std::string>& lines) { return kHead + Lines(lines); }

// Several cases sit close to something accepted. "C:\" ends in a backslash that escapes the quote,
// so the text never closes, while "C:\Temp" is fine. Eight digits make a dword, nine do not. One
// hex digit is a byte, three are not. A value after the blank line that ends a section belongs to
// no key.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFileTest,
    ::testing::Values(
        BrokenCase{"value_outside_any_section", Bad({"\"a\"=\"b\""})},
        BrokenCase{"value_after_the_blank_line_ending_a_section",
                   Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=\"b\"", "", "\"c\"=\"d\""})},
        BrokenCase{"garbage_line", Bad({"[HKEY_CURRENT_USER\\A]", "this is no value"})},
        BrokenCase{"no_header", Lines({"[HKEY_CURRENT_USER\\A]", "\"a\"=\"b\""})},
        BrokenCase{"older_header", Lines({"REGEDIT4", "", "[HKEY_CURRENT_USER\\A]"})},
        BrokenCase{"unknown_root", Bad({"[HKEY_NOWHERE\\A]"})},
        BrokenCase{"unclosed_section", Bad({"[HKEY_CURRENT_USER\\A"})},
        BrokenCase{"unterminated_text", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=\"b"})},
        BrokenCase{"escaped_last_quote", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=\"C:\\\""})},
        BrokenCase{"text_then_more", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=\"b\" c"})},
        BrokenCase{"no_equals_sign", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\" \"b\""})},
        BrokenCase{"unknown_data", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=qword:1"})},
        BrokenCase{"dword_too_long", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=dword:000000001"})},
        BrokenCase{"dword_not_hex", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=dword:0000000g"})},
        BrokenCase{"dword_empty", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=dword:"})},
        BrokenCase{"hex_not_a_byte", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=hex:01,zz"})},
        BrokenCase{"hex_three_digits", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=hex:123"})},
        BrokenCase{"hex_empty_item", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=hex:01,,02"})},
        BrokenCase{"hex_bad_kind", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=hex(zz):01"})},
        BrokenCase{"hex_continued_past_the_end", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=hex:01,\\"})},
        BrokenCase{"not_utf8", Bad({"[HKEY_CURRENT_USER\\A]", "\"a\"=\"\xFF\""})},
        BrokenCase{"nul_byte", Bad({"[HKEY_CURRENT_USER\\A]", std::string("\"a\"=\"\0\"", 6)})},
        BrokenCase{"utf16_odd_length", Utf16WithBom(Bad({"[HKEY_CURRENT_USER\\A]"})) + "x"},
        BrokenCase{"utf16_lone_surrogate",
                   Utf16WithBom(Bad({"[HKEY_CURRENT_USER\\A]"})) + std::string("\x00\xD8", 2)},
        BrokenCase{"binary_noise", [] {
                     std::string noise;
                     // Counts down from 255, so the noise begins with FF FE, the byte order mark
                     // of UTF-16 little-endian, and a reader that goes by the mark takes the rest
                     // for UTF-16 text.
                     for (int i = 0; i < 256; ++i) noise += static_cast<char>(255 - i);
                     return noise;
                   }()}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FileStoreTest, BrokenFileGetsANameNotYetTaken) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  // Every name the next seconds could give is taken already.
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> taken;
  // The name depends on the second in which the store is opened. Taking 30 seconds in advance lets
  // the test run slowly and still meet an occupied name.
  for (int second = 0; second < 30; ++second) {
    taken.push_back(path + ".broken-" + LocalStamp(now + second));
    WriteText(taken.back(), "taken " + std::to_string(second));
  }
  WriteText(path, "garbage");
  auto store = OpenFileStore(path);
  const std::optional<std::string> moved = BrokenFileMovedTo(*store);
  ASSERT_TRUE(moved);
  // The first name tried has no number, so the next one ends in 2.
  EXPECT_TRUE(moved->ends_with("-2")) << *moved;
  // Without the two characters "-2" the name must be one of those taken before, which shows that
  // the number was added because of a clash.
  EXPECT_NE(std::find(taken.begin(), taken.end(), moved->substr(0, moved->size() - 2)),
            taken.end());
  EXPECT_EQ(ReadText(*moved), "garbage");
  for (int second = 0; second < 30; ++second)
    EXPECT_EQ(ReadText(taken[second]), "taken " + std::to_string(second));

  // A second broken file goes beside both.
  WriteText(path, "more garbage");
  // Both the plain name and the one with -2 may be occupied now, if the second is still the same.
  // Whichever name is chosen, neither earlier file may be overwritten.
  auto again = OpenFileStore(path);
  const std::optional<std::string> moved_again = BrokenFileMovedTo(*again);
  ASSERT_TRUE(moved_again);
  EXPECT_NE(*moved_again, *moved);
  EXPECT_EQ(ReadText(*moved_again), "more garbage");
  EXPECT_EQ(ReadText(*moved), "garbage");
}

// Commit reads the file again before it writes. If that fails to parse, the file is moved aside,
// the commit fails, and the store refuses from then on, although it was healthy when opened.
TEST(FileStoreTest, FileBrokenBeforeACommitIsMovedAsideThen) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  WriteText(path, Lines(kCommentedFile));
  auto store = OpenFileStore(path);
  ASSERT_TRUE(store->OpenKey(kHkcu, "Mine", true));
  ASSERT_TRUE(store->WriteValue(kHkcu, "Mine", "v", DwordValue(1)));
  EXPECT_EQ(BrokenFileMovedTo(*store), std::nullopt);

  const std::string garbage = "written by something else\r\n";
  WriteText(path, garbage);
  // The pending key "Mine" is not written to a fresh file either: the path must stay empty
  // afterwards.
  EXPECT_FALSE(store->Commit());
  const std::optional<std::string> moved = BrokenFileMovedTo(*store);
  ASSERT_TRUE(moved);
  EXPECT_EQ(ReadText(*moved), garbage);
  EXPECT_FALSE(fs::exists(path));
  ExpectRefusing(*store);
  EXPECT_FALSE(fs::exists(path));
}

TEST(FileStoreTest, UnreadableFileRefusesWithoutMovingIt) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  // A folder in place of the file cannot be read at all, which is a different failure from text
  // that does not parse. The folder inside it shows afterwards that nothing was moved or removed.
  fs::create_directories(fs::path(path) / "inside");
  auto store = OpenFileStore(path);
  ExpectRefusing(*store);
  EXPECT_EQ(BrokenFileMovedTo(*store), std::nullopt);
  EXPECT_TRUE(fs::is_directory(fs::path(path) / "inside"));
}

TEST(FileStoreTest, StoresOfWorkingFilesReportNoMove) {
  TempDir dir;
  auto store = OpenFileStore(dir.File("registry.reg"));
  EXPECT_EQ(BrokenFileMovedTo(*store), std::nullopt);
}

// ---------------------------------------------------------------------------
// Commits

TEST(FileStoreTest, CommitMergesWithWhatOthersCommittedMeanwhile) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  // Both stores are opened before there is a file, so neither can know of the other's changes
  // until it commits.
  auto first = OpenFileStore(path);
  auto second = OpenFileStore(path);
  ASSERT_TRUE(first->OpenKey(kHklm, kOptionsKey, true));
  ASSERT_TRUE(second->OpenKey(kHklm, kOptionsKey, true));
  ASSERT_TRUE(first->OpenKey(kHkcu, "OnlyFirst", true));
  ASSERT_TRUE(first->WriteValue(kHklm, kOptionsKey, "first", DwordValue(1)));
  ASSERT_TRUE(first->WriteValue(kHklm, kOptionsKey, "shared", TextValue("from first")));
  ASSERT_TRUE(second->WriteValue(kHklm, kOptionsKey, "second", DwordValue(2)));
  // Both stores write this name, and the one that commits last wins.
  ASSERT_TRUE(second->WriteValue(kHklm, kOptionsKey, "shared", TextValue("from second")));
  ASSERT_TRUE(first->Commit());

  // Someone edits the file by hand in between.
  std::string text = ReadText(path);
  // Appends a section the way a user would, with no blank line at its end. The next commit has to
  // read it and keep it.
  text += "[HKEY_CURRENT_USER\\ByHand]\r\n\"typed\"=\"yes\"\r\n";
  WriteText(path, text);

  // This commit applies the changes of the second store to the file as it is now, not to the state
  // it saw when it was opened. Otherwise "first", "OnlyFirst" and "ByHand" would be lost.
  ASSERT_TRUE(second->Commit());
  // The later commit sees everything at once.
  EXPECT_EQ(second->ReadValue(kHklm, kOptionsKey, "first"), DwordValue(1));
  // The key came from the other store, so the commit also refreshed what this store holds in
  // memory.
  EXPECT_TRUE(second->OpenKey(kHkcu, "OnlyFirst", false));

  auto fresh = OpenFileStore(path);
  EXPECT_EQ(fresh->ReadValue(kHklm, kOptionsKey, "first"), DwordValue(1));
  EXPECT_EQ(fresh->ReadValue(kHklm, kOptionsKey, "second"), DwordValue(2));
  EXPECT_EQ(fresh->ReadValue(kHklm, kOptionsKey, "shared"), TextValue("from second"));
  EXPECT_EQ(fresh->ReadValue(kHkcu, "ByHand", "typed"), TextValue("yes"));
  EXPECT_TRUE(fresh->OpenKey(kHkcu, "OnlyFirst", false));
}

// ---------------------------------------------------------------------------
// Listing and deleting keys

// Sections in an order of their own, names in mixed case, a key that only a
// section below it makes exist (Tree\Implied), and the default value between
// others.
const char* const kListedFile =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Tree\\Zeta]\r\n"
    "\"b\"=dword:00000002\r\n"
    "@=\"default\"\r\n"
    "\"A\"=\"first a\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Tree]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Tree\\Implied\\Deep]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Tree\\Alpha]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Tree\\zeta\\Inner]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Tree\\Other]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Tree\\ZETA]\r\n"
    "\"a\"=\"second a\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\TreeLike]\r\n\r\n";

TEST(FileStoreTest, ListsSubkeysAndValuesInTheFilesOrder) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  WriteText(path, kListedFile);
  auto store = OpenFileStore(path);
  using Names = std::vector<std::string>;
  // Names come in the order of their first appearance and in their first spelling. Zeta opens the
  // file, Implied is known from its subkey Deep, and Alpha follows. The sections zeta\Inner and
  // ZETA add nothing new, and TreeLike is a neighbour, not a subkey.
  EXPECT_EQ(store->SubKeys(kHkcu, "Tree"), (Names{"Zeta", "Implied", "Alpha"}));
  // A different case and a backslash at the end still lead to the same key, and its two sections
  // count as one.
  EXPECT_EQ(store->SubKeys(kHkcu, "tree\\ZETA\\"), Names{"Inner"});
  EXPECT_EQ(store->SubKeys(kHkcu, "Tree\\Implied"), Names{"Deep"});
  // The empty path stands for the root key. Tree\Other belongs to another root and does not show
  // here.
  EXPECT_EQ(store->SubKeys(kHkcu, ""), (Names{"Tree", "TreeLike"}));
  EXPECT_EQ(store->SubKeys(kHklm, "Tree"), Names{"Other"});
  EXPECT_TRUE(store->SubKeys(kHkcu, "Tree\\Alpha").empty());
  EXPECT_TRUE(store->SubKeys(kHkcu, "Missing").empty());

  using Listed = std::vector<std::pair<std::string, RegistryValue>>;
  // The later section gives "a" again. The entry keeps its third place and its name "A", but takes
  // the data "second a".
  EXPECT_EQ(
      store->Values(kHkcu, "TREE\\zeta"),
      (Listed{{"b", DwordValue(2)}, {"", TextValue("default")}, {"A", TextValue("second a")}}));
  EXPECT_TRUE(store->Values(kHkcu, "Tree\\Implied").empty());
  EXPECT_TRUE(store->Values(kHkcu, "Missing").empty());

  // What this program adds comes after, until the file says otherwise.
  ASSERT_TRUE(store->OpenKey(kHkcu, "Tree\\New\\Below", true));
  ASSERT_TRUE(store->WriteValue(kHkcu, "Tree\\Zeta", "c", DwordValue(3)));
  // Replaces the data of "b" where it stands, first in the list, while the new "c" goes to the
  // end.
  ASSERT_TRUE(store->WriteValue(kHkcu, "Tree\\Zeta", "B", DwordValue(4)));
  EXPECT_EQ(store->SubKeys(kHkcu, "Tree"), (Names{"Zeta", "Implied", "Alpha", "New"}));
  EXPECT_EQ(store->Values(kHkcu, "Tree\\Zeta"), (Listed{{"b", DwordValue(4)},
                                                        {"", TextValue("default")},
                                                        {"A", TextValue("second a")},
                                                        {"c", DwordValue(3)}}));
  ASSERT_TRUE(store->Commit());
  auto fresh = OpenFileStore(path);
  EXPECT_EQ(fresh->SubKeys(kHkcu, "Tree"), (Names{"Zeta", "Implied", "Alpha", "New"}));
  // Compares the reread file with the store that wrote it, so the order of the values must survive
  // the commit as well.
  EXPECT_EQ(fresh->Values(kHkcu, "Tree\\Zeta"), store->Values(kHkcu, "Tree\\Zeta"));
}

struct DeleteCase {
  const char* what;
  RegistryRoot root;
  std::string path;
  bool deleted;
  // Written exactly as in the list of keys in the test, since the comparison there respects case.
  std::vector<std::string> gone;  // HKCU keys missing afterwards
};
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.what; }

class FileStoreDeleteKeyTest : public ::testing::TestWithParam<DeleteCase> {};

// Checks the full list of keys after the deletion, so that a key lost by mistake is found as well
// as one that stayed. The same check runs again on a store that reads the committed file.
TEST_P(FileStoreDeleteKeyTest, DeletesOnlyAKeyWithoutSubkeys) {
  const DeleteCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  WriteText(path, kListedFile);
  auto store = OpenFileStore(path);
  // The keys of the current user that kListedFile contains, including Tree\Implied, which has no
  // section of its own.
  const std::vector<std::string> keys = {
      "Tree",        "Tree\\Zeta", "Tree\\Zeta\\Inner", "Tree\\Implied", "Tree\\Implied\\Deep",
      "Tree\\Alpha", "TreeLike"};
  EXPECT_EQ(store->DeleteKey(c.root, c.path).ok(), c.deleted);
  for (const std::string& key : keys) {
    const bool gone = std::find(c.gone.begin(), c.gone.end(), key) != c.gone.end();
    // ErrorOf gives nullopt for a success, so one comparison covers both outcomes: missing for a
    // deleted key, no error for the others.
    EXPECT_EQ(ErrorOf(store->OpenKey(kHkcu, key, false)),
              gone ? std::optional(RegistryError::kMissing) : std::nullopt)
        << key;
  }
  // And so it stays after a commit.
  ASSERT_TRUE(store->Commit());
  auto fresh = OpenFileStore(path);
  for (const std::string& key : keys) {
    const bool gone = std::find(c.gone.begin(), c.gone.end(), key) != c.gone.end();
    EXPECT_EQ(ErrorOf(fresh->OpenKey(kHkcu, key, false)),
              gone ? std::optional(RegistryError::kMissing) : std::nullopt)
        << key;
  }
  // The same names under the other root must be untouched, whatever was deleted here.
  EXPECT_TRUE(fresh->OpenKey(kHklm, "Tree\\Other", false));
}

// Tree\Alph is the beginning of Tree\Alpha but no key itself, so a search by prefix alone would
// wrongly delete something. Tree\Implied has no section, yet its subkey Deep makes it count as a
// key with a subkey, and it is refused.
INSTANTIATE_TEST_SUITE_P(
    Keys, FileStoreDeleteKeyTest,
    ::testing::Values(
        DeleteCase{"leaf", kHkcu, "Tree\\Alpha", true, {"Tree\\Alpha"}},
        DeleteCase{"leaf_other_case", kHkcu, "tree\\ALPHA\\", true, {"Tree\\Alpha"}},
        DeleteCase{
            "leaf_under_split_sections", kHkcu, "Tree\\Zeta\\Inner", true, {"Tree\\Zeta\\Inner"}},
        // Tree\Implied had no section; it stays all the same.
        DeleteCase{"leaf_under_key_without_section",
                   kHkcu,
                   "Tree\\Implied\\Deep",
                   true,
                   {"Tree\\Implied\\Deep"}},
        DeleteCase{"key_with_a_subkey", kHkcu, "Tree\\Zeta", false, {}},
        DeleteCase{"key_made_only_by_its_subkey", kHkcu, "Tree\\Implied", false, {}},
        DeleteCase{"missing", kHkcu, "Tree\\Missing", false, {}},
        DeleteCase{"prefix_of_a_name", kHkcu, "Tree\\Alph", false, {}},
        DeleteCase{"other_root", kHklm, "Tree\\Alpha", false, {}},
        DeleteCase{"root", kHkcu, "", false, {}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FileStoreTest, DeletedKeyLeavesTheFile) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  {
    auto store = OpenFileStore(path);
    ASSERT_TRUE(store->OpenKey(kHkcu, "Keep\\Gone", true));
    ASSERT_TRUE(store->WriteValue(kHkcu, "Keep\\Gone", "v", DwordValue(1)));
    ASSERT_TRUE(store->WriteValue(kHkcu, "Keep", "k", DwordValue(2)));
    ASSERT_TRUE(store->Commit());
  }
  auto store = OpenFileStore(path);
  // Made, written and deleted before one commit: none of it is written.
  ASSERT_TRUE(store->OpenKey(kHkcu, "Keep\\Brief", true));
  ASSERT_TRUE(store->WriteValue(kHkcu, "Keep\\Brief", "b", DwordValue(3)));
  // Keep can be deleted further down only because both of its subkeys go first, here and on the
  // next line.
  EXPECT_TRUE(store->DeleteKey(kHkcu, "Keep\\Brief"));
  EXPECT_TRUE(store->DeleteKey(kHkcu, "Keep\\Gone"));
  EXPECT_EQ(store->ReadValue(kHkcu, "Keep\\Gone", "v"), std::nullopt);
  // A write must not bring the deleted key back, and deleting it a second time fails, just as for
  // a key that never existed.
  EXPECT_FALSE(store->WriteValue(kHkcu, "Keep\\Gone", "v", DwordValue(1)));
  EXPECT_FALSE(store->DeleteKey(kHkcu, "Keep\\Gone"));
  // Deleted and made again: the new key, empty.
  EXPECT_TRUE(store->DeleteKey(kHkcu, "Keep"));
  ASSERT_TRUE(store->OpenKey(kHkcu, "Keep", true));
  // Making the key again must not uncover the old value, which is still in the file at this
  // moment.
  EXPECT_EQ(store->ReadValue(kHkcu, "Keep", "k"), std::nullopt);
  ASSERT_TRUE(store->Commit());

  const std::string text = ReadText(path);
  // Compares the entire file. Even the section of the deleted and recreated key is there once,
  // without any value.
  EXPECT_EQ(text,
            Lines({"Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\Keep]", ""}));
  auto fresh = OpenFileStore(path);
  EXPECT_EQ(ErrorOf(fresh->OpenKey(kHkcu, "Keep\\Gone", false)), RegistryError::kMissing);
  EXPECT_EQ(ErrorOf(fresh->OpenKey(kHkcu, "Keep\\Brief", false)), RegistryError::kMissing);
  EXPECT_TRUE(fresh->Values(kHkcu, "Keep").empty());
}

TEST(FileStoreTest, DeletionMergesWithWhatOthersCommittedMeanwhile) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  WriteText(path, Lines({"Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\Old]",
                         "[HKEY_CURRENT_USER\\Old\\Leaf]", "\"x\"=dword:00000001", "",
                         "[HKEY_CURRENT_USER\\Busy]", "\"y\"=dword:00000002", "",
                         "[HKEY_CURRENT_USER\\Elsewhere]", ""}));
  auto first = OpenFileStore(path);
  auto second = OpenFileStore(path);
  // Both deletions succeed in memory, because at this moment neither key has a subkey. Whether
  // they hold is decided when this store commits.
  ASSERT_TRUE(first->DeleteKey(kHkcu, "Old\\Leaf"));
  ASSERT_TRUE(first->DeleteKey(kHkcu, "Busy"));
  ASSERT_TRUE(second->WriteValue(kHkcu, "Elsewhere", "z", DwordValue(3)));
  // The other program gives Busy a subkey before the deletion is committed.
  ASSERT_TRUE(second->OpenKey(kHkcu, "Busy\\New", true));
  // The order matters: the second store has to commit before the first for its new subkey to stand
  // in the way of the deletion.
  ASSERT_TRUE(second->Commit());
  // Succeeds although one deletion is dropped. Old\Leaf goes, but Busy has gained a subkey in the
  // meantime, so it stays, with its value.
  ASSERT_TRUE(first->Commit());

  auto fresh = OpenFileStore(path);
  // The store that committed and a fresh one must agree, so the dropped deletion also has to
  // disappear from the first store's memory.
  for (RegistryStore* store : {first.get(), fresh.get()}) {
    EXPECT_EQ(ErrorOf(store->OpenKey(kHkcu, "Old\\Leaf", false)), RegistryError::kMissing);
    EXPECT_TRUE(store->OpenKey(kHkcu, "Old", false));
    EXPECT_EQ(store->ReadValue(kHkcu, "Elsewhere", "z"), DwordValue(3));
    EXPECT_EQ(store->SubKeys(kHkcu, "Busy"), std::vector<std::string>{"New"});
    EXPECT_EQ(store->ReadValue(kHkcu, "Busy", "y"), DwordValue(2));
  }
  EXPECT_EQ(ReadText(path).find("Leaf"), std::string::npos);
}

// Something in the way of a commit, and how to take it away again. The store
// is opened at <dir>/conf/registry.reg while conf does not exist yet.
struct Obstacle {
  const char* what;
  // Called after the change is pending and just before the commit, with the folder that is to hold
  // the store file.
  std::function<void(const fs::path& conf)> put;
  std::function<void(const fs::path& conf)> take_away;
};
void PrintTo(const Obstacle& c, std::ostream* os) { *os << c.what; }

class FailedCommitTest : public ::testing::TestWithParam<Obstacle> {};

// A failed commit must keep the pending changes, so that the same store can commit them once the
// obstacle is gone, without the caller writing them again.
TEST_P(FailedCommitTest, FailsAndLaterCommitsThePendingChanges) {
  TempDir dir;
  const fs::path conf = dir.path() / "conf";
  const std::string path = (conf / "registry.reg").string();
  auto store = OpenFileStore(path);
  ASSERT_TRUE(store->OpenKey(kHkcu, "Key", true));
  ASSERT_TRUE(store->WriteValue(kHkcu, "Key", "v", DwordValue(7)));

  GetParam().put(conf);
  EXPECT_FALSE(store->Commit());
  // Asks for a regular file and not for mere existence, because in one case a folder stands at
  // this path.
  EXPECT_FALSE(fs::is_regular_file(path));
  EXPECT_TRUE(Usable(*store));  // a failed commit is no broken file
  GetParam().take_away(conf);

  ASSERT_TRUE(store->Commit());
  EXPECT_EQ(OpenFileStore(path)->ReadValue(kHkcu, "Key", "v"), DwordValue(7));
}

// The obstacles stop a commit at different points: when it makes the folder, when it opens the
// lock file, and when it deals with the store file itself.
INSTANTIATE_TEST_SUITE_P(
    Obstacles, FailedCommitTest,
    ::testing::Values(
        Obstacle{"folder_is_a_file", [](const fs::path& conf) { WriteText(conf.string(), "x"); },
                 [](const fs::path& conf) { fs::remove(conf); }},
        Obstacle{"lock_is_a_folder",
                 [](const fs::path& conf) { fs::create_directories(conf / "registry.reg.lock"); },
                 [](const fs::path& conf) { fs::remove(conf / "registry.reg.lock"); }},
        Obstacle{"store_file_is_a_folder",
                 [](const fs::path& conf) { fs::create_directories(conf / "registry.reg"); },
                 [](const fs::path& conf) { fs::remove(conf / "registry.reg"); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FileStoreTest, FailedCommitLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  const std::string hand = Lines(kCommentedFile);
  WriteText(path, hand);
  auto store = OpenFileStore(path);
  ASSERT_TRUE(store->WriteValue(kHklm, kOptionsKey, "LastDir", TextValue("changed")));
  // A folder with the name of the lock file makes the locking fail, and without the lock the file
  // must not be touched.
  fs::create_directories(path + ".lock");
  EXPECT_FALSE(store->Commit());
  EXPECT_EQ(ReadText(path), hand);
}

// Runs `body` in a child process; its exit status is what `body` returned.
pid_t Child(const std::function<int()>& body) {
  const pid_t pid = fork();
  // _exit ends the child without running destructors or exit handlers. Otherwise the child would
  // carry on with the rest of the test, and its copy of TempDir could clean up the folder that the
  // parent still uses.
  if (pid == 0) _exit(body());
  return pid;
}

// Waits for the child. A normal end gives its own status; an end by a signal gives 128 plus the
// signal's number, as shells do, so SIGKILL, which is 9, becomes 137.
int ExitStatus(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FileStoreTest, ConcurrentCommitsLoseNoValue) {
  TempDir dir;
  const std::string path = dir.File("pixloom/registry.reg");
  // Six writers with eight rounds commit 48 differently named values to a single key. If a commit
  // overwrote the file from an outdated state, some of them would be missing at the end.
  constexpr int kWriters = 6, kRounds = 8;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  // Every child waits until the parent closes the pipe, so that they all
  // start at once.
  auto wait_for_start = [&start] {
    // The child has inherited a copy of the writing end. While any copy is open, the read below
    // cannot see the end of the pipe, so each child has to close its own.
    close(start[1]);
    char byte;
    // Nobody writes to the pipe. The read blocks until the last writing end is closed and then
    // returns 0.
    return read(start[0], &byte, 1) == 0;
  };
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    children.push_back(Child([&, writer] {
      if (!wait_for_start()) return 2;
      for (int round = 0; round < kRounds; ++round) {
        // A new store for each round, so that it starts from whatever the others have committed so
        // far. The different return values tell which step failed, as the parent sees only the
        // exit status.
        auto store = OpenFileStore(path);
        const std::string name =
            "writer " + std::to_string(writer) + " round " + std::to_string(round);
        if (!store->OpenKey(kHklm, kOptionsKey, true)) return 3;
        if (!store->OpenKey(kHkcu, "Writer" + std::to_string(writer), true)) return 4;
        // Writer 3 in round 5 stores 305. The numbers are unique, so a value that ended up under a
        // wrong name would be found.
        if (!store->WriteValue(kHklm, kOptionsKey, name, DwordValue(writer * 100 + round)))
          return 5;
        if (!store->WriteValue(kHklm, kOptionsKey, "Last", TextValue(name))) return 6;
        if (!store->Commit()) return 7;
      }
      return 0;
    }));
  }
  // A reader that only ever finds whole files.
  children.push_back(Child([&] {
    if (!wait_for_start()) return 2;
    // Opens the store again and again while the others commit. A half-written file would fail to
    // parse and be moved aside, which the next line reports as 8.
    for (int i = 0; i < 200; ++i) {
      auto store = OpenFileStore(path);
      if (!Usable(*store) || BrokenFileMovedTo(*store)) return 8;
    }
    return 0;
  }));
  close(start[0]);
  // Closing the parent's writing end, after all children are started, lets them go. The statuses
  // are collected next, so the file is read only when no child is running.
  close(start[1]);
  for (pid_t child : children) EXPECT_EQ(ExitStatus(child), 0);

  auto store = OpenFileStore(path);
  ASSERT_TRUE(Usable(*store));
  for (int writer = 0; writer < kWriters; ++writer) {
    EXPECT_TRUE(store->OpenKey(kHkcu, "Writer" + std::to_string(writer), false));
    for (int round = 0; round < kRounds; ++round) {
      const std::string name =
          "writer " + std::to_string(writer) + " round " + std::to_string(round);
      EXPECT_EQ(store->ReadValue(kHklm, kOptionsKey, name), DwordValue(writer * 100 + round))
          << name;
    }
  }
  // Each writer stores its own name here, and which commit comes last is open, so only the
  // presence of the value can be checked.
  EXPECT_TRUE(store->ReadValue(kHklm, kOptionsKey, "Last"));
  // The lock file may stay behind, but none of the temporary files of the 48 commits.
  EXPECT_EQ(Entries(dir.path() / "pixloom"),
            (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST(FileStoreTest, ProgramKilledWhileCommittingLeavesAWholeFile) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  int commits[2];
  ASSERT_EQ(pipe(commits), 0);
  const pid_t child = Child([&] {
    // Each process closes the end it does not use. For the parent this is vital: with its own
    // writing end open, its reads would hang if the child ended early.
    close(commits[0]);
    // The size makes a commit take time, since each byte needs about three characters in the file:
    // some 60,000 for one value. With four such names in turn the file grows to a limit and then
    // stays about that long.
    const Bytes big(20000, 0x5A);
    for (std::uint32_t round = 0;; ++round) {
      auto store = OpenFileStore(path);
      if (!store->OpenKey(kHkcu, "Key", true)) return 1;
      // The result is dropped on purpose; a commit that fails is reported through the return value
      // below.
      static_cast<void>(store->WriteValue(kHkcu, "Key", "Round", DwordValue(round)));
      static_cast<void>(store->WriteValue(kHkcu, "Key", "Big " + std::to_string(round % 4),
                                          Raw(kRegBinary, big)));
      if (!store->Commit()) return 2;
      // One byte for each finished commit lets the parent know how far the child has come.
      if (write(commits[1], "c", 1) != 1) return 3;
    }
  });
  close(commits[1]);
  // Killed in the middle of some later commit, wherever it is.
  char byte;
  // Reads five bytes, so the rounds 0 to 4 are in the file before the child is killed.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(read(commits[0], &byte, 1), 1);
  kill(child, SIGKILL);
  // Proves that the signal ended the child, and not one of its own returns after a failure.
  EXPECT_EQ(ExitStatus(child), 128 + SIGKILL);
  close(commits[0]);

  auto store = OpenFileStore(path);
  ASSERT_TRUE(Usable(*store));
  const std::optional<RegistryValue> round = store->ReadValue(kHkcu, "Key", "Round");
  ASSERT_TRUE(round);
  // Rounds count from 0, so five finished commits leave at least a 4 here. The round cut short may
  // or may not have made it.
  EXPECT_GE(round->data.at(0), 4);

  // What a cut-short commit leaves goes at the next one.
  WriteText(path + ".tmp-AbC123", "half a file");
  // Gives the commit something to write, since one without changes would not clean up either.
  ASSERT_TRUE(store->WriteValue(kHkcu, "Key", "After", DwordValue(1)));
  ASSERT_TRUE(store->Commit());
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
  EXPECT_EQ(OpenFileStore(path)->ReadValue(kHkcu, "Key", "After"), DwordValue(1));
}

// ---------------------------------------------------------------------------
// A store file kept as a link

// The store file is a link (or a chain of them) into a folder of dotfiles,
// the link relative or absolute, its file there or not yet.
struct LinkCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> links;  // name in conf, what it points at
  // Where this is false the link points at nothing, and the first commit has to create the file at
  // the far end.
  bool file_exists;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

class StoreFileLinkTest : public ::testing::TestWithParam<LinkCase> {};

// Replacing a file by renaming another over its path would replace the link itself. The commit
// therefore has to follow the links to the end and replace the file there.
TEST_P(StoreFileLinkTest, CommitReplacesWhatTheLinkPointsAt) {
  const LinkCase& c = GetParam();
  TempDir dir;
  fs::create_directories(dir.path() / "conf");
  fs::create_directories(dir.path() / "dotfiles");
  const std::string dotfile = dir.File("dotfiles/registry.reg");
  if (c.file_exists)
    WriteText(dotfile, Lines({"Windows Registry Editor Version 5.00", "",
                              "[HKEY_CURRENT_USER\\Kept]", "\"k\"=dword:00000005", ""}));
  for (const auto& [name, target] : c.links) {
    std::string pointed = target;
    // The test's folder has a new name in each run, so the table writes "{dir}" for it. The 5 is
    // the length of that placeholder.
    if (pointed.starts_with("{dir}")) pointed = dir.path().string() + pointed.substr(5);
    // A relative target counts from conf, the folder of the link, and not from the folder the test
    // runs in. A target that does not exist yet is no error.
    fs::create_symlink(pointed, dir.path() / "conf" / name);
  }
  const std::string path = dir.File("conf/registry.reg");

  auto store = OpenFileStore(path);
  ASSERT_TRUE(store->OpenKey(kHkcu, "Key", true));
  ASSERT_TRUE(store->WriteValue(kHkcu, "Key", "v", DwordValue(7)));
  ASSERT_TRUE(store->Commit());
  // The second commit must find the link still in place; had the first one replaced it, this value
  // would not reach the dotfiles folder.
  ASSERT_TRUE(store->WriteValue(kHkcu, "Key", "w", DwordValue(8)));
  ASSERT_TRUE(store->Commit());

  // Every link stays a link, pointing where it did.
  for (const auto& [name, target] : c.links)
    EXPECT_TRUE(fs::is_symlink(dir.path() / "conf" / name)) << name;
  // symlink_status does not follow links, so this shows that the far end is a file and not yet
  // another link.
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dotfile)));
  auto fresh = OpenFileStore(dotfile);
  EXPECT_EQ(fresh->ReadValue(kHkcu, "Key", "v"), DwordValue(7));
  EXPECT_EQ(fresh->ReadValue(kHkcu, "Key", "w"), DwordValue(8));
  if (c.file_exists) {
    EXPECT_EQ(fresh->ReadValue(kHkcu, "Kept", "k"), DwordValue(5));
  }
  // Reading through the link and reading the file directly must give the same text.
  EXPECT_EQ(ReadText(path), ReadText(dotfile));
  // No temporary file is left in either folder.
  EXPECT_EQ(Entries(dir.path() / "dotfiles"), std::set<std::string>{"registry.reg"});
  // The lock file lies beside the path the store was opened with, not beside the file the link
  // leads to.
  std::set<std::string> in_conf{"registry.reg.lock"};
  for (const auto& link : c.links) in_conf.insert(link.first);
  EXPECT_EQ(Entries(dir.path() / "conf"), in_conf);
}

INSTANTIATE_TEST_SUITE_P(
    Links, StoreFileLinkTest,
    ::testing::Values(LinkCase{"relative", {{"registry.reg", "../dotfiles/registry.reg"}}, true},
                      LinkCase{"absolute", {{"registry.reg", "{dir}/dotfiles/registry.reg"}}, true},
                      LinkCase{"chained",
                               {{"registry.reg", "middle.reg"},
                                {"middle.reg", "../dotfiles/registry.reg"}},
                               true},
                      LinkCase{"dangling", {{"registry.reg", "../dotfiles/registry.reg"}}, false}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// A store file this user may read but not change

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// Marks a report that asks for the test to be skipped. The child cannot skip it itself, since
// googletest's result is kept in the parent.
constexpr const char* kSkip = "skip: ";

// Runs `body` in a child process as an ordinary user, root becoming nobody
// there, as permission bits do not stop root; what it reports.
std::string AsOrdinaryUser(const std::function<std::string()>& body) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    std::string text;
    // The order counts: groups can be changed only while the process is still root, so the user
    // goes last. If any step fails, the body does not run at all, as its result would be that of
    // root.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)) {
      text = std::string(kSkip) + "cannot leave the root user";
    } else {
      text = body();
    }
    if (write(report[1], text.data(), text.size()) < 0) _exit(1);
    _exit(0);
  }
  // Without this the loop below would never end, because the parent itself would keep the pipe
  // open for writing.
  close(report[1]);
  std::string text;
  char buffer[256];
  // Collects the report in pieces until read returns 0 at the end of the pipe, or a negative
  // number on an error.
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  close(report[0]);
  // The added words make the report differ from what the test expects, so a crashed child cannot
  // pass unnoticed.
  if (ExitStatus(pid) != 0) text += " (the child ended abnormally)";
  return text;
}

// What the store looks like to that user, in one line.
std::string AccessReport(const std::string& path) {
  // Runs in the child, where a failed expectation would not reach the parent's result, so the
  // outcomes go into a text that the parent compares. Errors appear as the numbers of their enum
  // values.
  auto store = OpenFileStore(path);
  std::string report;
  const auto said = [](const RegistryResult& result) {
    return result ? std::string("ok") : std::to_string(static_cast<int>(result.error()));
  };
  report += "open " + said(store->OpenKey(kHklm, kOptionsKey, false));
  report += ", create " + said(store->OpenKey(kHklm, "Software\\New", true));
  // Tries to write to the key from the line before, so it can succeed only where the creation did.
  // Nothing is committed.
  report += store->WriteValue(kHklm, "Software\\New", "LastDir", TextValue("/x")) ? ", wrote"
                                                                                  : ", no write";
  return report;
}

// Folders and files as root makes them, with these permissions for others.
struct ReadOnlyCase {
  const char* what;
  const char* store;   // below the test's folder; writable/registry.reg links to conf's
  mode_t folder_mode;  // of "conf"
  std::optional<mode_t> file_mode;  // of conf/registry.reg; nullopt: there is none
  // States what is expected for a user other than the owner. It is not derived from the two modes,
  // because it depends on both of them together.
  bool writable;                    // whether the ordinary user may change it
};
void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.what; }

class ReadOnlyStoreTest : public ::testing::TestWithParam<ReadOnlyCase> {};

// The store is to say at once, when a key is opened, that changes could never be saved, and not
// first at a commit. This holds even for reading an existing key.
TEST_P(ReadOnlyStoreTest, OpensKeysOnlyForAUserWhoMayChangeTheFile) {
  const ReadOnlyCase& c = GetParam();
  TempDir dir;
  // The ordinary user has to pass through this folder to reach the store; closed to others, it
  // would make each case look denied.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const fs::path conf = dir.path() / "conf";
  fs::create_directories(conf);
  const std::string file = (conf / "registry.reg").string();
  if (c.file_mode) {
    WriteText(file, Lines(kCommentedFile));
    // Set explicitly, since the mode of a newly made file depends on the umask of whoever runs the
    // tests.
    ASSERT_EQ(chmod(file.c_str(), *c.file_mode), 0);
  }
  ASSERT_EQ(chmod(conf.c_str(), c.folder_mode), 0);
  if (std::string_view(c.store).starts_with("writable/")) {
    fs::create_directories(dir.path() / "writable");
    ASSERT_EQ(chmod(dir.File("writable").c_str(), 0777), 0);
    fs::create_symlink("../conf/registry.reg", dir.path() / "writable" / "registry.reg");
  }
  const std::string before = c.file_mode ? ReadText(file) : "";
  const std::string path = dir.File(c.store);

  const std::string report = AsOrdinaryUser([&]() -> std::string {
    // Run without root, the child is still the owner of the files, and a mode such as 0644 or 0755
    // does not stop the owner. A case that expects a refusal would then say nothing, so it is
    // skipped.
    if (!c.writable && access(conf.c_str(), W_OK) == 0 &&
        (!c.file_mode || access(file.c_str(), W_OK) == 0))
      return std::string(kSkip) + "this user may write where permissions forbid it";
    return AccessReport(path);
  });
  chmod(conf.c_str(), 0755);
  if (report.starts_with(kSkip)) GTEST_SKIP() << report;
  const std::string denied = std::to_string(static_cast<int>(RegistryError::kDenied));
  const std::string missing = std::to_string(static_cast<int>(RegistryError::kMissing));
  // Three reports are possible. With an existing file that may be changed, the key from
  // kCommentedFile opens. With no file yet, the same key is missing but can be created. In all
  // other cases each step is denied.
  const std::string expected = c.writable
                                   ? "open " + (c.file_mode ? "ok" : missing) + ", create ok, wrote"
                                   : "open " + denied + ", create " + denied + ", no write";
  EXPECT_EQ(report, expected);
  if (c.file_mode) {
    EXPECT_EQ(ReadText(file), before);
  }
}

// Both the file and its folder must be writable, as a commit also puts its lock and temporary file
// into the folder. A missing folder is judged by the one above it. For a link, the permissions of
// the file it leads to decide, even if the link lies in a folder open to everybody.
INSTANTIATE_TEST_SUITE_P(
    Permissions, ReadOnlyStoreTest,
    ::testing::Values(
        ReadOnlyCase{"file_and_folder_writable", "conf/registry.reg", 0777, 0666, true},
        ReadOnlyCase{"file_read_only", "conf/registry.reg", 0777, 0644, false},
        ReadOnlyCase{"folder_read_only", "conf/registry.reg", 0755, 0666, false},
        ReadOnlyCase{"missing_file_in_writable_folder", "conf/registry.reg", 0777, std::nullopt,
                     true},
        ReadOnlyCase{"missing_file_in_read_only_folder", "conf/registry.reg", 0755, std::nullopt,
                     false},
        ReadOnlyCase{"missing_folder_below_read_only_one", "conf/pixloom/registry.reg", 0755,
                     std::nullopt, false},
        ReadOnlyCase{"link_to_read_only_file", "writable/registry.reg", 0777, 0644, false}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// Where the store file is

struct PathCase {
  const char* what;
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;
  std::string expected;  // "{passwd}" for the home the user database gives
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.what; }

class DefaultStorePathTest : public ::testing::TestWithParam<PathCase> {
 protected:
  // Saves only the variables that are set, so that TearDown can also restore the state of a
  // variable that did not exist.
  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"})
      if (const char* value = getenv(name)) saved_.emplace_back(name, value);
  }
  // Clears both variables first and then sets the saved ones. A variable that was unset before the
  // test is thereby unset again and does not keep the value of the last case.
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  // Keeps nullopt and the empty string apart: the first removes the variable, the second sets it
  // to nothing. Both have a case of their own.
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  // Holds copies of the values, since the pointers from getenv need not survive a later setenv or
  // unsetenv.
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_P(DefaultStorePathTest, FollowsTheEnvironment) {
  Set("XDG_CONFIG_HOME", GetParam().xdg_config_home);
  Set("HOME", GetParam().home);
  std::string expected = GetParam().expected;
  // The home folder in the user database differs between machines, so the table writes "{passwd}"
  // for it. The 8 further down is the length of that placeholder.
  if (expected.starts_with("{passwd}")) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    std::string home = entry->pw_dir;
    // With "/" as the home folder the path would begin with two slashes; emptied, it becomes
    // "/.config" and so on.
    if (home == "/") home.clear();
    expected = home + expected.substr(8);
  }
  EXPECT_EQ(DefaultStorePath(), expected);
}

// An empty or relative XDG_CONFIG_HOME counts as unset, and the path falls back to .config in the
// home folder. A slash at the end is not doubled. Without HOME as well, the user database supplies
// the home folder.
INSTANTIATE_TEST_SUITE_P(
    Environments, DefaultStorePathTest,
    ::testing::Values(
        PathCase{"xdg_set", "/x/conf", "/home/u", "/x/conf/pixloom/registry.reg"},
        PathCase{"xdg_with_trailing_slash", "/x/conf/", "/home/u", "/x/conf/pixloom/registry.reg"},
        PathCase{"xdg_unset", std::nullopt, "/home/u", "/home/u/.config/pixloom/registry.reg"},
        PathCase{"xdg_empty", "", "/home/u", "/home/u/.config/pixloom/registry.reg"},
        PathCase{"xdg_relative_ignored", "conf", "/home/u", "/home/u/.config/pixloom/registry.reg"},
        PathCase{"home_unset_too", std::nullopt, std::nullopt,
                 "{passwd}/.config/pixloom/registry.reg"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace pixloom
