// The page's bitmap to picture file call (web/pixloom_web.cpp), built
// natively: the in-memory time the page's WebAssembly is measured against
// (bench/web_bench.py compiles and runs it).
//   web_native_timing BITMAP ROUNDS  ->  the median and the best of ROUNDS rounds, in
//                                        microseconds a call
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
std::uint8_t* pixloom_input(std::uint32_t size);
void pixloom_set_clock(int, int, int, int, int, int, int, const char*, const char*, int);
int pixloom_to_cat(const char*, int, int, int, const char*, int);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bitmap((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  const int rounds = std::atoi(argv[2]);
  pixloom_set_clock(2026, 12, 16, 18, 3, 23, 0, "12/16/26", "18:03:23", '.');
  std::vector<double> times;
  for (int r = -3; r < rounds; ++r) {  // three rounds to warm up
    constexpr int kCalls = 1000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
      std::memcpy(pixloom_input(static_cast<std::uint32_t>(bitmap.size())), bitmap.data(),
                  bitmap.size());
      if (pixloom_to_cat("sample.bmp", 3, 0, 0, "Creator: unknown.", 0) != 0) return 1;
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (r >= 0) times.push_back(took.count() / kCalls);
  }
  std::sort(times.begin(), times.end());
  std::printf("%.2f %.2f\n", times[times.size() / 2], times.front());
  return 0;
}
