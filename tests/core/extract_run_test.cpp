// The extract run: a backup's picture memories written as files, never over
// the backup, asking before a file is replaced.
#include "core/runs/extract_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/bmp_writer.h"
#include "core/system/build_info.h"
#include "tests/support/fake_services.h"
#include "tests/support/test_files.h"
#include "tests/support/test_pictures.h"

namespace pixloom {
namespace {

using pixloom::testing::FakeServices;
using pixloom::testing::FaultyFileSystem;
using pixloom::testing::PictureText;
using pixloom::testing::RandomPlanes;
using pixloom::testing::ReadBytes;
using pixloom::testing::ReadText;
using pixloom::testing::TempDir;
using pixloom::testing::WriteText;

// Expected() puts this text into the files it describes, so the comparisons hold only while a test
// leaves the fake clock at its default.
constexpr char kFakeDate[] = "15.12.2026 10:30:00";  // the fake clock's default moment

// Shared setup: memories 1 to 3 hold pictures, and the fakes record what the run shows and asks. A
// test sets options, answers or unwritable paths first, then calls Extract(), which passes all of
// them on by reference or as they stand at that moment.
class ExtractRun : public ::testing::Test {
 public:
  ExtractRun() {
    // The memory number is also the seed, so a picture written under another memory's name would
    // show in the comparison.
    for (int memory : {1, 2, 3}) pictures.push_back({memory, RandomPlanes(memory)});
  }

  RunResult Extract(const std::string& input) {
    RunContext run{services, files};
    return ExtractPictures(input, pictures, base, options, run);
  }

  // Memories count from 1 and the vector from 0: memory 2 is pictures[1]. Only 1 to 3 are valid
  // here.
  std::string Expected(int memory) {
    return PictureText(pictures[static_cast<std::size_t>(memory - 1)].picture, memory,
                       {FeedbackAddress(), kFakeDate, DefaultCreator()});
  }

  // Must stay declared before input and base, whose initialisers call dir.File(); members are
  // initialised in declaration order.
  TempDir dir;
  FakeServices services;
  FaultyFileSystem files;
  ExtractOptions options;
  std::vector<ExtractedPicture> pictures;
  std::string input = dir.File("backup.cat");
  // A name prefix, not a folder: memory 2 becomes "b" + "2" + ".Cat", so b2.Cat.
  std::string base = dir.File("b");
};

TEST_F(ExtractRun, WritesEachPictureAsThePictureFileToCatWrites) {
  WriteText(input, "backup");
  const RunResult result = Extract(input);
  EXPECT_TRUE(result.done());
  EXPECT_EQ(result.written,
            (std::vector<std::string>{base + "1.Cat", base + "2.Cat", base + "3.Cat"}));
  for (int memory : {1, 2, 3})
    EXPECT_EQ(ReadText(base + std::to_string(memory) + ".Cat"), Expected(memory)) << memory;
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(ExtractRun, BitmapsAreTheOutputBitmapFiles) {
  options.bitmaps = true;
  // No backup file exists on disk here; the pictures come from the fixture and input is only a
  // name.
  const RunResult result = Extract(input);
  EXPECT_TRUE(result.done());
  std::array<std::uint8_t, kOutputBitmapSize> bitmap{};
  EncodePictureInto(pictures[1].picture, bitmap);
  EXPECT_EQ(ReadBytes(base + "2.bmp"), std::vector<std::uint8_t>(bitmap.begin(), bitmap.end()));
}

// The backup's own name among the outputs is refused with its message and
// left as it was; the other memories are still written, without a question.
TEST_F(ExtractRun, TheBackupItselfIsNeverWritten) {
  // Memory 2's output name, so the clash falls mid-run: memory 1 comes before the refusal and
  // memory 3 after it.
  const std::string self = base + "2.Cat";
  WriteText(self, "backup");
  const RunResult result = Extract(self);
  EXPECT_EQ(result.outcome, RunOutcome::kRefused);
  EXPECT_EQ(result.refusal, Refusal(ExtractRefusal::kOutputIsInput));
  EXPECT_EQ(ReadText(self), "backup");
  EXPECT_EQ(result.written, (std::vector<std::string>{base + "1.Cat", base + "3.Cat"}));
  EXPECT_EQ(
      services.MessageTexts(),
      std::vector<std::string>{"'" + self + "' is the backup itself; name another base with -o."});
  // The file exists, yet the refusal takes the place of the overwrite question.
  EXPECT_TRUE(services.questions.empty());
}

struct QuestionCase {
  const char* name;
  bool bitmaps;
  const char* extension;
  const char* head;
};

class ExtractQuestion : public ExtractRun, public ::testing::WithParamInterface<QuestionCase> {};

// An existing file is asked about; No keeps it and the run goes on to the next.
TEST_P(ExtractQuestion, NoKeepsTheFileAndTheRunGoesOn) {
  const QuestionCase& c = GetParam();
  options.bitmaps = c.bitmaps;
  const std::string kept = base + "1" + c.extension;
  WriteText(kept, "old");
  // One answer is enough, since only memory 1's output exists beforehand.
  services.answers = {ConfirmAnswer::kNo};
  const RunResult result = Extract(input);
  // One No makes the whole outcome kCancelled, although memories 2 and 3 are written.
  EXPECT_EQ(result.outcome, RunOutcome::kCancelled);
  EXPECT_EQ(ReadText(kept), "old");
  ASSERT_EQ(services.questions.size(), 1u);
  EXPECT_EQ(services.questions[0].text, c.head + kept + "'\ralready exist, Overwrite?");
  EXPECT_EQ(result.written.size(), 2u);
}

const QuestionCase kQuestionCases[] = {
    {"PictureFile", false, ".Cat", "CatFile: '"},
    {"Bitmap", true, ".bmp", "Bitmap '"},
};
// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Kinds, ExtractQuestion, ::testing::ValuesIn(kQuestionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that fails is shown and ends the run: no later memory is written.
TEST_F(ExtractRun, AFailedWriteEndsTheRun) {
  // Failing the middle memory shows both sides: memory 1 stays written, memory 3 is never reached.
  files.unwritable = {base + "2.Cat"};
  const RunResult result = Extract(input);
  EXPECT_EQ(result.outcome, RunOutcome::kFailed);
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.written, std::vector<std::string>{base + "1.Cat"});
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].kind, MessageKind::kError);
  EXPECT_FALSE(std::filesystem::exists(base + "3.Cat"));
}

}  // namespace
}  // namespace pixloom
