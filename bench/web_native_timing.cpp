// The page's calls (web/pixloom_web.cpp), built natively: the in-memory
// times the page's WebAssembly is measured against (bench/web_bench.py
// compiles and runs it).
//   web_native_timing BITMAP ROUNDS
//       the bitmap to picture file call: the median and the best of ROUNDS
//       rounds, in microseconds a call
//   web_native_timing --reduce ROUNDS CALLS WIDTH HEIGHT PICTURE.rgba
//       the import's reduction (error diffusion, the bitmaps' look) of the
//       RGBA picture, fitted as the page fits it: the first call, then the
//       median and the best of ROUNDS rounds of CALLS calls, in microseconds
//       a call, and a hash of the colour numbers
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
std::uint8_t* pixloom_input(std::uint32_t size);
void pixloom_set_clock(int, int, int, int, int, int, int, const char*, const char*, int);
int pixloom_to_cat(const char*, int, int, int, const char*, int);
void pixloom_fit_begin(int width, int height, int fit);
void pixloom_fit_rows(const std::uint8_t* rgba, int width, int rows);
void pixloom_fit_end();
const std::uint8_t* pixloom_reduce(int dither, int look);
}

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

std::vector<std::uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The median and the best of the rounds' times.
void PrintTimes(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%.2f %.2f", times[times.size() / 2], times.front());
}

int ToCat(const char* bitmap_path, int rounds) {
  const std::vector<std::uint8_t> bitmap = ReadFile(bitmap_path);
  pixloom_set_clock(2026, 12, 16, 18, 3, 23, 0, "12/16/26", "18:03:23", '.');
  std::vector<double> times;
  for (int r = -3; r < rounds; ++r) {  // three rounds to warm up
    constexpr int kCalls = 1000;
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      std::memcpy(pixloom_input(static_cast<std::uint32_t>(bitmap.size())), bitmap.data(),
                  bitmap.size());
      if (pixloom_to_cat("sample.bmp", 3, 0, 0, "Creator: unknown.", 0) != 0) return 1;
    }
    const Micros took = Clock::now() - start;
    if (r >= 0) times.push_back(took.count() / kCalls);
  }
  PrintTimes(std::move(times));
  std::printf("\n");
  return 0;
}

// The page's default dither and look (Dither::kDiffusion, Look of the bitmaps).
constexpr int kDiffusion = 0, kBitmapsLook = 0, kLetterbox = 0;

int Reduce(int rounds, int calls, int width, int height, const char* rgba_path) {
  const std::vector<std::uint8_t> rgba = ReadFile(rgba_path);
  if (rgba.size() != std::size_t{4} * static_cast<std::size_t>(width) * height) return 2;
  pixloom_fit_begin(width, height, kLetterbox);
  pixloom_fit_rows(rgba.data(), width, height);
  pixloom_fit_end();
  const auto first_start = Clock::now();
  const std::uint8_t* colours = pixloom_reduce(kDiffusion, kBitmapsLook);
  const Micros first = Clock::now() - first_start;
  if (colours == nullptr) return 1;
  std::vector<double> times;
  for (int r = -2; r < rounds; ++r) {  // two rounds to warm up
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) colours = pixloom_reduce(kDiffusion, kBitmapsLook);
    const Micros took = Clock::now() - start;
    if (r >= 0) times.push_back(took.count() / calls);
  }
  // FNV-1a over the colour numbers, as the page's side hashes them.
  std::uint32_t hash = 2166136261u;
  for (int i = 0; i < 128 * 64; ++i) hash = (hash ^ colours[i]) * 16777619u;
  std::printf("%.2f ", first.count());
  PrintTimes(std::move(times));
  std::printf(" %08x\n", hash);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return ToCat(argv[1], std::atoi(argv[2]));
  if (argc == 7 && std::string(argv[1]) == "--reduce")
    return Reduce(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                  argv[6]);
  return 2;
}
