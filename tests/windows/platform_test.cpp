// The Windows forms of the platform's services: the long full path of the
// command line, the program's own path, the ANSI code page of picture files.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/files/files.h"
#include "core/system/system_text.h"
#include "core/system/win32_text.h"
#include "os_integration/command_line.h"
#include "os_integration/program_path.h"

namespace pixloom {
namespace {

namespace fs = std::filesystem;

TEST(Win32PlatformTest, LongFullPathTakesTheStoredSpelling) {
  const fs::path folder = fs::temp_directory_path() / L"Pixloom Long \u00c4";
  fs::remove_all(folder);
  fs::create_directories(folder / L"Pictures");
  std::ofstream(folder / L"Pictures" / L"Sky.bmp") << "x";
  const std::string base = Utf8FromWide(fs::canonical(folder).wstring());

  struct Case {
    std::string arg, current_dir, full;
  };
  const Case cases[] = {
      // An existing file named in another case comes back as stored.
      {base + "\\pictures\\SKY.BMP", "C:\\", base + "\\Pictures\\Sky.bmp"},
      // Relative to the given folder, with "." and "..".
      {"Pictures\\.\\..\\Pictures\\Sky.bmp", base, base + "\\Pictures\\Sky.bmp"},
      {"Sky.bmp", base + "\\Pictures\\", base + "\\Pictures\\Sky.bmp"},
      // A missing file keeps the full form; a trailing separator goes.
      {base + "\\Pictures\\gone.bmp", "C:\\", base + "\\Pictures\\gone.bmp"},
      {base + "\\Pictures\\", "C:\\", base + "\\Pictures"},
      // Forward slashes are separators too.
      {base + "/Pictures/Sky.bmp", "C:\\", base + "\\Pictures\\Sky.bmp"},
      // A drive's root keeps its separator.
      {"C:\\", "C:\\", "C:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(LongFullPath(c.arg, c.current_dir), c.full) << c.arg;
  fs::remove_all(folder);
}

TEST(Win32PlatformTest, ProgramFilePathIsThisProgram) {
  const std::string path = ProgramFilePath();
  EXPECT_TRUE(RealFileSystem().IsFile(path)) << path;
  EXPECT_TRUE(path.ends_with("pixloom_windows_tests.exe")) << path;
}

// Picture files are written in the ANSI code page: Wine's is 1252 by default.
TEST(Win32PlatformTest, PictureTextInTheAnsiCodePage) {
  ASSERT_EQ(::GetACP(), 1252u);
  EXPECT_EQ(SystemEightBitText("Creator: J\xC3\xBCrgen \xE2\x82\xAC"), "Creator: J\xFCrgen \x80");
  EXPECT_EQ(SystemEightBitText("\xE2\x98\x83"), "?");
  EXPECT_EQ(SystemEightBitText(""), "");
}

}  // namespace
}  // namespace pixloom
