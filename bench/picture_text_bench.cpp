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
class QuietServices final : public HostPrompts, public ConversionObserver {
 public:
  int progress_calls = 0;
  void ShowMessage(MessageKind, std::string_view) override {}
  ConfirmAnswer Confirm(ConfirmButtons, std::string_view) override {
    return ConfirmAnswer::kIgnore;
  }
  void Beep() override {}
  void OnProgress(int) override { ++progress_calls; }
};

// A loaded bitmap whose pixels use the four colours of the Windows palette.
BitmapConversion LoadedBitmap() {
  BitmapConversion conversion;
  std::mt19937 random(1);
  const std::uint8_t indices[] = {2, 9, 12, 15};
  for (std::size_t p = kBitmapPixelOffset; p < kBitmapMinimumSize; ++p)
    conversion.buffer[p] =
        static_cast<std::uint8_t>(indices[random() % 4] << 4 | indices[random() % 4]);
  conversion.picture_memory = 3;
  return conversion;
}

void BM_BitmapToPictureText(benchmark::State& state) {
  BitmapConversion conversion = LoadedBitmap();
  const BitmapOptions options;
  QuietServices services;
  for (auto _ : state) {
    conversion.progress = 0;
    conversion.picture_text.clear();
    if (MapBitmapPixels(conversion, options, services, services) != RunOutcome::kDone)
      state.SkipWithError("aborted");
    BuildBitmapPictureText(conversion, options, services, "15.12.2026 10:30:00");
    benchmark::DoNotOptimize(conversion.picture_text.data());
    benchmark::ClobberMemory();
  }
  if (conversion.picture_text.size() < kPictureTextFixedLength) state.SkipWithError("short text");
  state.counters["progress_calls_per_run"] = benchmark::Counter(
      static_cast<double>(services.progress_calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BitmapToPictureText)->ComputeStatistics("min", Fastest);

void BM_MappingPass(benchmark::State& state) {
  BitmapConversion conversion = LoadedBitmap();
  const BitmapOptions options;
  QuietServices services;
  for (auto _ : state) {
    conversion.progress = 0;
    MapBitmapPixels(conversion, options, services, services);
    benchmark::DoNotOptimize(conversion.picture.Plane(1).bytes().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MappingPass)->ComputeStatistics("min", Fastest);

void BM_WritingPass(benchmark::State& state) {
  BitmapConversion conversion = LoadedBitmap();
  const BitmapOptions options;
  QuietServices services;
  MapBitmapPixels(conversion, options, services, services);
  for (auto _ : state) {
    conversion.progress = 51;
    BuildBitmapPictureText(conversion, options, services, "15.12.2026 10:30:00");
    benchmark::DoNotOptimize(conversion.picture_text.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WritingPass)->ComputeStatistics("min", Fastest);

}  // namespace
}  // namespace pixloom
