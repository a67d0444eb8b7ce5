// The ".cat" file type (packaging/pixloom.xml) in a MIME database of the
// test's own, built by update-mime-database from it and the system's
// freedesktop.org.xml, as the package's trigger builds the system's: the
// database builds without a word, and Qt's QMimeDatabase (the desktop's way
// of telling types) then names ".cat" files, pictures and backups, by name
// and by content. The types that the desktop entry and the service menus
// list are types the database knows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QMimeDatabase>
#include <QMimeType>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/builders.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace pixloom::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPackaging = PIXLOOM_PACKAGING_DIR;
const std::string kCatType = "application/x-pixloom-cat";

class FileType : public ::testing::Test {
 protected:
  // One database for the whole process, made before Qt first looks for one.
  static void SetUpTestSuite() {
    data = new TempDir;
    const fs::path packages = data->path() / "mime" / "packages";
    fs::create_directories(packages);
    fs::create_directories(data->path() / "home");
    fs::copy_file("/usr/share/mime/packages/freedesktop.org.xml", packages / "freedesktop.org.xml");
    fs::copy_file(kPackaging + "/pixloom.xml", packages / "pixloom.xml");
    // Only this database is searched.
    setenv("XDG_DATA_DIRS", data->path().c_str(), 1);
    setenv("XDG_DATA_HOME", (data->path() / "home").c_str(), 1);
    built = new ProcessResult(
        RunProgram(PIXLOOM_UPDATE_MIME_DATABASE, {(data->path() / "mime").string()}));
  }
  static void TearDownTestSuite() {
    delete built;
    delete data;
  }

  // A file of `content` named `name` in a folder of its own.
  std::string File(const std::string& name, const std::string& content) {
    const std::string path = files.File(name);
    WriteText(path, content);
    return path;
  }

  static TempDir* data;
  static ProcessResult* built;
  TempDir files;
};
TempDir* FileType::data = nullptr;
ProcessResult* FileType::built = nullptr;

TEST_F(FileType, TheDatabaseBuildsWithoutAWord) {
  EXPECT_EQ(built->status, 0);
  EXPECT_EQ(built->out, "");
  EXPECT_EQ(built->err, "");
}

TEST_F(FileType, CatFilesAreKnownByNameAndByContent) {
  const std::string picture = ReadText(PIXLOOM_TEST_DATA "/cat/corners.cat");
  const std::string backup = ReadText(PIXLOOM_TEST_DATA "/cat/backup.cat");
  const std::vector<std::uint8_t> bitmap = Bitmap16(9).bytes();
  struct Case {
    const char* name;
    std::string content;
    std::string type;  // empty: any type but ours
  } cases[] = {
      {"sun.Cat", picture, kCatType},
      {"SUN.CAT", picture, kCatType},
      {"calc.cat", backup, kCatType},
      // The name decides before the content.
      {"empty.cat", "", kCatType},
      {"notes.cat", "shopping list\n", kCatType},
      // Without a name to go by, the first line: pictures and backups alike.
      {"picture", picture, kCatType},
      {"backup", backup, kCatType},
      {"other", "%Header record\r\n", ""},
      {"sun.bmp", std::string(bitmap.begin(), bitmap.end()), "image/bmp"},
  };
  const QMimeDatabase database;
  for (const Case& c : cases) {
    const std::string path = File(c.name, c.content);
    const std::string type =
        database.mimeTypeForFile(QString::fromStdString(path)).name().toStdString();
    if (c.type.empty()) {
      EXPECT_NE(type, kCatType) << c.name;
    } else {
      EXPECT_EQ(type, c.type) << c.name;
    }
  }
}

TEST_F(FileType, TheTypeIsDescribedAsText) {
  const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromStdString(kCatType));
  ASSERT_TRUE(type.isValid());
  EXPECT_EQ(type.comment().toStdString(), "Calculator picture file or backup");
  EXPECT_TRUE(type.inherits(QStringLiteral("text/plain")));
  EXPECT_EQ(type.globPatterns(), QStringList{QStringLiteral("*.cat")});
  EXPECT_EQ(type.genericIconName().toStdString(), "image-x-generic");
}

TEST_F(FileType, EveryTypeTheDesktopFilesListIsKnown) {
  const QMimeDatabase database;
  std::vector<std::string> files = {kPackaging + "/pixloom.desktop"};
  for (const fs::directory_entry& menu : fs::directory_iterator(kPackaging + "/dolphin"))
    files.push_back(menu.path().string());
  for (const std::string& file : files) {
    std::smatch match;
    const std::string text = ReadText(file);
    ASSERT_TRUE(std::regex_search(text, match, std::regex("\nMimeType=([^\n]*)"))) << file;
    std::istringstream types(match[1].str());
    int listed = 0;
    for (std::string name; std::getline(types, name, ';');) {
      if (name.empty()) continue;
      ++listed;
      EXPECT_TRUE(database.mimeTypeForName(QString::fromStdString(name)).isValid())
          << file << ": " << name;
    }
    EXPECT_GT(listed, 0) << file;
  }
}

}  // namespace
}  // namespace pixloom::testing
