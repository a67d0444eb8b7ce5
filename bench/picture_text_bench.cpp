// One picture's text from a loaded bitmap buffer: the mapping pass and the
// writing pass of a run, with the progress bar told of every change, and no
// file I/O. Goal: at most 5 microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/model/bitmap_input.h"
#include "core/model/picture_text.h"
#include "core/runs/bitmap_run.h"

namespace pixloom {
namespace {

// The fastest of the repetitions: on a shared machine the others mostly
// measure the neighbours. Run with --benchmark_repetitions=N.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// A host that shows nothing, so that only the passes are measured.
class QuietServices final : public HostPrompts, public LocalClock, public BitmapPageView {
 public:
  int progress_calls = 0;
  void ShowMessage(MessageKind, std::string_view) override {}
  ConfirmAnswer Confirm(ConfirmButtons, std::string_view) override {
    return ConfirmAnswer::kIgnore;
  }
  void Beep() override {}
  void SetProgress(int) override { ++progress_calls; }
  void ShowElapsed(std::string_view) override {}
  void ShowInputBitmapPath(std::string_view) override {}
  void ShowOutputPicturePath(std::string_view) override {}
  void ShowPictureMemory(int) override {}
  bool ShowBitmapPreview(const std::string&) override { return true; }
  void ClearBitmapPreview() override {}
  std::optional<std::string> RequestBitmapFile() override { return std::nullopt; }
  LocalDateTime Now() override { return {}; }
  std::string FormatShortDate(const LocalDateTime&) override { return "15.12.2026"; }
  std::string FormatLongTime(const LocalDateTime&) override { return "10:30:00"; }
  char DecimalSeparator() override { return '.'; }
};

// A loaded bitmap whose pixels use the four colours of the Windows palette.
BitmapPageState LoadedPage() {
  BitmapPageState page;
  std::mt19937 random(1);
  const std::uint8_t indices[] = {2, 9, 12, 15};
  for (std::size_t p = kBitmapPixelOffset; p < kBitmapMinimumSize; ++p)
    page.buffer[p] = static_cast<std::uint8_t>(indices[random() % 4] << 4 | indices[random() % 4]);
  page.picture_memory = 3;
  return page;
}

void BM_BitmapToPictureText(benchmark::State& state) {
  BitmapPageState page = LoadedPage();
  const BitmapOptions options;
  QuietServices services;
  for (auto _ : state) {
    page.progress = 0;
    page.picture_text.clear();
    if (!MapBitmapPixels(page, options, services, services)) state.SkipWithError("aborted");
    BuildBitmapPictureText(page, options, services, "15.12.2026 10:30:00");
    benchmark::DoNotOptimize(page.picture_text.data());
    benchmark::ClobberMemory();
  }
  if (page.picture_text.size() < kPictureTextFixedLength) state.SkipWithError("short text");
  state.counters["progress_calls_per_run"] = benchmark::Counter(
      static_cast<double>(services.progress_calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BitmapToPictureText)->ComputeStatistics("min", Fastest);

void BM_MappingPass(benchmark::State& state) {
  BitmapPageState page = LoadedPage();
  const BitmapOptions options;
  QuietServices services;
  for (auto _ : state) {
    page.progress = 0;
    MapBitmapPixels(page, options, services, services);
    benchmark::DoNotOptimize(page.picture.Plane(1).bytes().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MappingPass)->ComputeStatistics("min", Fastest);

void BM_WritingPass(benchmark::State& state) {
  BitmapPageState page = LoadedPage();
  const BitmapOptions options;
  QuietServices services;
  MapBitmapPixels(page, options, services, services);
  for (auto _ : state) {
    page.progress = 51;
    BuildBitmapPictureText(page, options, services, "15.12.2026 10:30:00");
    benchmark::DoNotOptimize(page.picture_text.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WritingPass)->ComputeStatistics("min", Fastest);

}  // namespace
}  // namespace pixloom
