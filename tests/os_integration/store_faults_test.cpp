// The store file against faults a fake cannot show: a save that runs out of
// room in the middle, a save killed at any moment, two programs saving at
// once. Each save runs in a process of its own (pixloom_store_writer).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os_integration/file_store.h"
#include "os_integration/reg_text.h"
#include "os_integration/registry.h"
#include "tests/os_integration/writer_values.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace pixloom {
namespace {

using testing::ReadText;
using testing::TempDir;

const std::string kWriter = PIXLOOM_STORE_WRITER_PATH;

// The ten values of a writer's key in the store file at `store_path`.
std::vector<std::string> ValuesOf(const std::string& store_path, const std::string& key) {
  return testing::WriterValues(*OpenFileStore(store_path), key);
}

std::vector<std::string> Generation(long g) {
  return std::vector<std::string>(10, std::to_string(g));
}

// Files a save left beside the store file, other than the file and its lock.
std::vector<std::string> Leftovers(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "registry.reg" && name != "registry.reg.lock") names.push_back(name);
  }
  return names;
}

int Save(const std::string& store, const std::string& key, long first, long last) {
  const pid_t pid =
      testing::StartProgram(kWriter, {store, key, std::to_string(first), std::to_string(last)});
  return pid < 0 ? -1 : testing::WaitProgram(pid, 30'000);
}

// The disk fills up while the new file is written: the old file stays as it
// was, no temporary file is left, the failure names the file.
TEST(StoreFaultsTest, SaveThatRunsOutOfRoomKeepsTheOldFile) {
  TempDir dir;
  const std::string store = dir.File("registry.reg");
  ASSERT_EQ(Save(store, "K", 1, 1), 0);
  const std::string before = ReadText(store);

  const testing::ProcessResult result =
      testing::RunProgramWithFileSizeLimit(kWriter, {store, "K", "2", "2"}, "", before.size() / 2);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find(store), std::string::npos) << result.err;
  EXPECT_EQ(ReadText(store), before);
  EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
  EXPECT_EQ(ValuesOf(store, "K"), Generation(1));
}

// Killed at random moments while it saves over and over: the file always
// reads, holds one whole generation, and the next program to save is not
// locked out; it also clears what the killed one left.
TEST(StoreFaultsTest, SaveKilledAtAnyMomentLeavesOldOrNewValues) {
  TempDir dir;
  const std::string store = dir.File("registry.reg");
  ASSERT_EQ(Save(store, "K", 0, 0), 0);
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> pause_us(0, 20'000);
  for (int round = 0; round < 60; ++round) {
    const pid_t pid = testing::StartProgram(kWriter, {store, "K", "1", "1000000"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(testing::WaitProgram(pid, 10'000), -1);

    ASSERT_TRUE(reg::ParseText(reg::FileText(ReadText(store))).has_value()) << "round " << round;
    const std::vector<std::string> values = ValuesOf(store, "K");
    ASSERT_EQ(values, std::vector<std::string>(10, values[0])) << "round " << round;
    ASSERT_NE(values[0].find_first_of("0123456789"), std::string::npos) << "round " << round;

    // Another program saves at once: the killed one holds no lock.
    ASSERT_EQ(Save(store, "Other", round, round), 0) << "round " << round;
    EXPECT_EQ(ValuesOf(store, "K"), values);
  }
  EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

// Two programs saving different keys at the same moments, over and over:
// neither loses a value to the other.
TEST(StoreFaultsTest, TwoProgramsSavingAtOnceLoseNothing) {
  TempDir dir;
  const std::string store = dir.File("registry.reg");
  for (int round = 1; round <= 10; ++round) {
    const long first = (round - 1) * 20 + 1, last = round * 20;
    const pid_t a =
        testing::StartProgram(kWriter, {store, "A", std::to_string(first), std::to_string(last)});
    const pid_t b =
        testing::StartProgram(kWriter, {store, "B", std::to_string(first), std::to_string(last)});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(testing::WaitProgram(a, 60'000), 0);
    EXPECT_EQ(testing::WaitProgram(b, 60'000), 0);
    ASSERT_EQ(ValuesOf(store, "A"), Generation(last)) << "round " << round;
    ASSERT_EQ(ValuesOf(store, "B"), Generation(last)) << "round " << round;
  }
  EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace pixloom
