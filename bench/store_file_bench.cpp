// The store file as large as a regedit export of a whole HKEY_CLASSES_ROOT:
// tens of thousands of keys with a few values each, and the options key
// after them, as when such an export was imported into the store.
//
// Goal: loading and saving grow linearly with the number of keys (compare
// the 10k, 20k, 40k and 80k rows, and the fitted complexity), and so does a
// key with many values. The start-up of the window with such a file is in
// bench/startup/startup.sh (PIXLOOM_BENCH_STORE_KEYS).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "os_integration/file_store.h"
#include "os_integration/options.h"
#include "os_integration/registry.h"
#include "os_integration/settings.h"
#include "os_integration/shell_associations.h"

namespace pixloom {
namespace {

constexpr const char* kOptionsSection =
    "[HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Pixloom]\r\n"
    "\"Convert to 1-6\"=dword:00000001\r\n"
    "\"Convert to X\"=dword:00000000\r\n"
    "\"CreatorInfo\"=\"Creator: unknown.\"\r\n"
    "\"Windows Colours\"=dword:00000001\r\n"
    "\"Black to Blue\"=dword:00000000\r\n"
    "\"LastDir\"=\"\"\r\n"
    "\"Unloom Display Progress\"=dword:00000001\r\n"
    "\"Convert to Bmp\"=dword:00000001\r\n"
    "\"Delete Temporary Backup File\"=dword:00000001\r\n\r\n";

// `keys` keys below HKEY_CLASSES_ROOT in groups as an export has them: an
// extension naming its file type, the type with its verb and command, and a
// class with its server; then the options key.
std::string ClassesExport(long keys) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  long made = 0;
  const auto key = [&](const std::string& path, const std::string& values) {
    if (made++ >= keys) return;
    text += "[HKEY_CLASSES_ROOT\\" + path + "]\r\n" + values + "\r\n";
  };
  for (long i = 0; made < keys; ++i) {
    const std::string n = std::to_string(i), type = "Type" + n + "File";
    char clsid[64];
    std::snprintf(clsid, sizeof clsid, "{%08lX-1234-5678-9ABC-%012lX}", i, i * 7919);
    key(".ext" + n, "@=\"" + type + "\"\r\n\"Content Type\"=\"application/x-ext" + n + "\"\r\n");
    key(type, "@=\"Type " + n + " document\"\r\n\"EditFlags\"=dword:00010000\r\n");
    key(type + "\\shell", "");
    key(type + "\\shell\\open", "@=\"&Open\"\r\n");
    key(type + "\\shell\\open\\command",
        "@=\"\\\"C:\\\\Program Files\\\\App" + n + "\\\\app.exe\\\" \\\"%1\\\"\"\r\n");
    key(std::string("CLSID\\") + clsid, "@=\"Component " + n + "\"\r\n");
    key(std::string("CLSID\\") + clsid + "\\InprocServer32",
        "@=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,\\\r\n"
        "  00,00,00\r\n\"ThreadingModel\"=\"Apartment\"\r\n");
  }
  return text + kOptionsSection;
}

// One key with `values` values, as a program that keeps a list in one key
// leaves it.
std::string KeyWithValues(long values) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\List]\r\n";
  for (long i = 0; i < values; ++i)
    text += "\"Item " + std::to_string(i) + "\"=\"/home/ann/pictures/" + std::to_string(i) +
            ".bmp\"\r\n";
  return text + "\r\n" + kOptionsSection;
}

class ScratchFile {
 public:
  explicit ScratchFile(const std::string& text) {
    char folder[] = "/tmp/pixloom-store-bench-XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    folder_ = folder;
    path_ = folder_ + "/registry.reg";
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~ScratchFile() { std::filesystem::remove_all(folder_); }
  const std::string& path() const { return path_; }

 private:
  std::string folder_, path_;
};

class Holders : public OptionHolders {
 public:
  Options CurrentOptions() override { return options; }
  void ApplyOptions(const Options& applied) override { options = applied; }
  Options options;
};

// Opening the file and one value changed and committed: the commit reads the
// file again, merges and writes it whole.
void LoadAndSave(benchmark::State& state, std::string (*make)(long)) {
  const ScratchFile file(make(state.range(0)));
  long generation = 0;
  for (auto _ : state) {
    const auto store = OpenFileStore(file.path());
    RegistryAccess registry(*store);
    registry.SetRoot(RegistryRoot::kLocalMachine);
    if (!registry.OpenKey("\\Software\\Varnholt\\Pixloom", false) ||
        !registry.WriteString("LastDir", "/home/ann/" + std::to_string(++generation)) ||
        !store->Commit())
      std::abort();
  }
  state.SetComplexityN(state.range(0));
}

void BM_StoreLoadAndSave(benchmark::State& state) { LoadAndSave(state, ClassesExport); }
BENCHMARK(BM_StoreLoadAndSave)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Arg(80'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_StoreKeyWithManyValues(benchmark::State& state) { LoadAndSave(state, KeyWithValues); }
BENCHMARK(BM_StoreKeyWithManyValues)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Arg(80'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// What the window's start does with the store: the file opened and the
// options read, before the first paint.
void BM_StoreWindowStart(benchmark::State& state) {
  const ScratchFile file(ClassesExport(state.range(0)));
  Holders holders;
  for (auto _ : state) {
    const auto store = OpenFileStore(file.path());
    RegistryAccess registry(*store);
    LoadSettings(registry, holders);
    benchmark::DoNotOptimize(holders.options);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StoreWindowStart)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// What the window does with the store: the options read at the start, then
// at the close the options saved and the file-manager verbs brought in line
// (each committed), the verbs' keys copied and deleted among all the others.
void BM_StoreWindowStartAndClose(benchmark::State& state) {
  const ScratchFile file(ClassesExport(state.range(0)));
  Holders holders;
  bool verbs = false;
  for (auto _ : state) {
    const auto store = OpenFileStore(file.path());
    RegistryAccess registry(*store);
    LoadSettings(registry, holders);
    // Every other close takes the verbs away again, so each one has work.
    verbs = !verbs;
    holders.options.convert_to_1_6 = holders.options.convert_to_x = verbs;
    if (!SaveSettings(registry, holders) ||
        !UpdateShellAssociations(registry, holders.options, "/usr/bin/pixloom"))
      std::abort();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StoreWindowStartAndClose)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Arg(80'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace pixloom

BENCHMARK_MAIN();
