// The running program's own file, which the file-manager verbs run.
#include "os_integration/program_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pixloom {
namespace {

TEST(ProgramPathTest, IsThisTestProgram) {
  const std::filesystem::path path = ProgramFilePath();
  EXPECT_TRUE(path.is_absolute()) << path;
  EXPECT_EQ(path.filename(), "pixloom_os_integration_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

}  // namespace
}  // namespace pixloom
