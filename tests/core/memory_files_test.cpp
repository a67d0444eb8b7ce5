// The files held in memory that the page, the fuzz targets and the tests run
// the real runs over: what a run may rely on of a file system (an output
// shows only once committed, reads at any offset, a missing file's errors),
// as the real one gives it.
#include "core/files/memory_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pixloom {
namespace {

using Bytes = std::vector<std::uint8_t>;
using OutputMaker =
    Result<std::unique_ptr<OutputFile>, FileError> (FileSystem::*)(const std::string&);

class MemoryFilesOutput : public ::testing::TestWithParam<OutputMaker> {};

// A new file and a replaced one both hold nothing new until Commit; an
// output given up before it leaves the file as it was.
TEST_P(MemoryFilesOutput, ShowsOnlyOnceCommitted) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replaced" : "new");
    MemoryFiles files;
    if (existing) files.files["out"] = {9, 9};
    const Bytes before = existing ? Bytes{9, 9} : Bytes{};
    {
      auto output = (files.*GetParam())("out");
      ASSERT_TRUE(output);
      const std::array<std::uint8_t, 3> first = {1, 2, 3};
      const std::array<std::uint8_t, 1> second = {4};
      ASSERT_TRUE((*output)->Write(first));
      ASSERT_TRUE((*output)->Write(second));
      EXPECT_EQ(files.IsFile("out"), existing);
      if (existing) {
        EXPECT_EQ(files.files.at("out"), before);
      }
      ASSERT_TRUE((*output)->Commit());
    }
    EXPECT_EQ(files.files.at("out"), (Bytes{1, 2, 3, 4}));

    {
      auto given_up = (files.*GetParam())("out");
      ASSERT_TRUE(given_up);
      const std::array<std::uint8_t, 1> other = {7};
      ASSERT_TRUE((*given_up)->Write(other));
    }
    EXPECT_EQ(files.files.at("out"), (Bytes{1, 2, 3, 4}));
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, MemoryFilesOutput,
                         ::testing::Values(&FileSystem::CreateOutput, &FileSystem::CreateOwnFile));

TEST(MemoryFiles, ReadsAFileAtAnyOffset) {
  MemoryFiles files;
  files.files["in"] = {10, 20, 30, 40, 50};
  auto input = files.OpenInput("in");
  ASSERT_TRUE(input);
  EXPECT_EQ((*input)->Size(), 5u);
  struct Case {
    std::uint64_t offset;
    std::size_t room;
    Bytes read;
  } cases[] = {
      {0, 5, {10, 20, 30, 40, 50}},
      {1, 2, {20, 30}},
      {3, 8, {40, 50}},  // as far as the file goes
      {5, 4, {}},        // at the end
      {9, 4, {}},        // past it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Bytes out(c.room, 0);
    const auto got = (*input)->ReadAt(c.offset, out);
    ASSERT_TRUE(got);
    out.resize(*got);
    EXPECT_EQ(out, c.read);
  }
}

TEST(MemoryFiles, ReadsAndWritesWholeFiles) {
  MemoryFiles files;
  const Bytes bytes = {1, 2, 3};
  ASSERT_TRUE(files.WriteFile("a", bytes));
  const auto whole = files.ReadFile("a", 3);
  ASSERT_TRUE(whole);
  EXPECT_FALSE(whole->too_big);
  EXPECT_EQ(whole->bytes, bytes);
  const auto too_big = files.ReadFile("a", 2);
  ASSERT_TRUE(too_big);
  EXPECT_TRUE(too_big->too_big);
  EXPECT_EQ(too_big->size, 3u);
}

// A missing file is reported in the real file system's words; a removed one
// is gone.
TEST(MemoryFiles, NamesAMissingFile) {
  MemoryFiles files;
  files.files["here"] = {1};
  EXPECT_TRUE(files.IsFile("here"));
  EXPECT_FALSE(files.IsFile("gone"));

  const auto opened = files.OpenInput("gone");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(),
            (FileError{FileError::Action::kOpen, "gone", "No such file or directory"}));

  ASSERT_TRUE(files.RemoveFile("here"));
  EXPECT_FALSE(files.IsFile("here"));
  const auto removed = files.RemoveFile("here");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(),
            (FileError{FileError::Action::kDelete, "here", "No such file or directory"}));
}

}  // namespace
}  // namespace pixloom
