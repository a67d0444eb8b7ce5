// Picture files and backups to bitmaps, in memory: what a run does between
// reading its input and writing its bitmaps.
//
// Goals (Release build): one picture file to one bitmap (scan, decode,
// render, encode) in at most 5 us; a backup of six pictures (hex decode,
// picture table, six renders and encodes) in at most 50 us.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/backup.h"
#include "core/bmp_writer.h"
#include "core/cat_reader.h"
#include "core/picture_run.h"
#include "core/picture_text.h"

namespace pixloom {
namespace {

// A picture that uses every colour, with no long runs of one value.
CalcPicture BusyPicture(std::uint32_t seed) {
  CalcPicture picture;
  std::uint32_t state = seed;
  for (int k = 0; k < kPictureCells; ++k) {
    state = state * 1'664'525u + 1'013'904'223u;
    picture.SetCellColour(k, static_cast<int>(state >> 30));
  }
  return picture;
}

std::vector<std::uint8_t> PictureFileBytes() {
  const std::string text =
      PictureText(BusyPicture(1), 1, {"pixloom@example.invalid", "15.12.2026 10:30:00", "bench"});
  return {text.begin(), text.end()};
}

// The lines of a backup whose image holds the picture table and six
// pictures one after another, 16 bytes to a data line.
std::vector<std::string> BackupLines() {
  std::vector<std::uint8_t> image(kPictureTableEntry1 + 12);
  for (int k = 1; k <= kBackupPictures; ++k) {
    const std::size_t at = image.size();
    const std::size_t entry = kPictureTableEntry1 + 2 * static_cast<std::size_t>(k - 1);
    image[entry] = static_cast<std::uint8_t>(at >> 8);
    image[entry + 1] = static_cast<std::uint8_t>(at);
    const CalcPicture picture = BusyPicture(static_cast<std::uint32_t>(k));
    for (int c = 1; c <= 3; ++c)
      for (int n = 0; n < kPlaneBytes; ++n) image.push_back(picture.Plane(c).OrderByte(n));
  }
  std::vector<std::string> lines = {"%Header Record", "Format:TXT", "Data Name:Backup",
                                    "%Data Record"};
  for (std::size_t i = 0; i < image.size(); i += 16) {
    std::string line;
    for (std::size_t j = i; j < image.size() && j < i + 16; ++j) {
      line += kHexDigits[image[j] >> 4];
      line += kHexDigits[image[j] & 15];
    }
    lines.push_back(line);
  }
  lines.emplace_back("%End");
  return lines;
}

std::vector<std::uint8_t> JoinLines(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> text;
  for (const auto& line : lines) {
    text.insert(text.end(), line.begin(), line.end());
    text.push_back('\r');
    text.push_back('\n');
  }
  return text;
}

void BM_PictureFileToBitmap(benchmark::State& state) {
  const std::vector<std::uint8_t> file = PictureFileBytes();
  PicturePageState page;
  CalcPicture picture;
  std::vector<std::uint8_t> bitmap(kOutputBitmapSize);
  const std::span<std::uint8_t, kOutputBitmapSize> out(bitmap.data(), bitmap.size());
  for (auto _ : state) {
    for (std::size_t c = FindPicture(file, 1); c != std::string_view::npos;
         c = FindPicture(file, c + 1)) {
      DecodePicture(file, c, picture);
      RenderPicture(page, picture);
      EncodePictureInto(picture, out);
    }
    benchmark::DoNotOptimize(bitmap.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_PictureFileToBitmap);

// The whole backup run but its file I/O: the text into lines, the hex data
// into the image, then six pictures drawn and encoded.
void BM_BackupToSixBitmaps(benchmark::State& state) {
  const std::vector<std::uint8_t> text = JoinLines(BackupLines());
  PicturePageState page;
  CalcPicture picture;
  std::vector<std::uint8_t> bitmap(kOutputBitmapSize);
  const std::span<std::uint8_t, kOutputBitmapSize> out(bitmap.data(), bitmap.size());
  for (auto _ : state) {
    const LineBuffer lines = SplitLines(text);
    const BackupData data = DecodeBackupData(lines, *FindBackupStart(lines));
    for (int k = 1; k <= kBackupPictures; ++k) {
      DecodeBackupPicture(data.image, PicturePosition(data.image, k), picture);
      RenderPicture(page, picture);
      EncodePictureInto(picture, out);
      benchmark::DoNotOptimize(bitmap.data());
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(BM_BackupToSixBitmaps);

// The parts on their own, to see where the time goes.
void BM_ScanPictureFile(benchmark::State& state) {
  const std::vector<std::uint8_t> file = PictureFileBytes();
  for (auto _ : state) {
    std::size_t found = 0;
    for (std::size_t c = FindPicture(file, 1); c != std::string_view::npos;
         c = FindPicture(file, c + 1))
      found += c;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ScanPictureFile);

void BM_DecodePicture(benchmark::State& state) {
  const std::vector<std::uint8_t> file = PictureFileBytes();
  const std::size_t c = FindPicture(file, 1);
  CalcPicture picture;
  for (auto _ : state) {
    DecodePicture(file, c, picture);
    benchmark::DoNotOptimize(&picture);
  }
}
BENCHMARK(BM_DecodePicture);

void BM_RenderPicture(benchmark::State& state) {
  const CalcPicture picture = BusyPicture(1);
  PicturePageState page;
  for (auto _ : state) {
    RenderPicture(page, picture);
    benchmark::DoNotOptimize(&*page.surface);
  }
}
BENCHMARK(BM_RenderPicture);

void BM_EncodePicture(benchmark::State& state) {
  const CalcPicture picture = BusyPicture(1);
  std::vector<std::uint8_t> bitmap(kOutputBitmapSize);
  const std::span<std::uint8_t, kOutputBitmapSize> out(bitmap.data(), bitmap.size());
  for (auto _ : state) {
    EncodePictureInto(picture, out);
    benchmark::DoNotOptimize(bitmap.data());
  }
}
BENCHMARK(BM_EncodePicture);

// The general encoder, from any surface.
void BM_EncodeBitmap(benchmark::State& state) {
  PicturePageState page;
  RenderPicture(page, BusyPicture(1));
  std::vector<std::uint8_t> bitmap(kOutputBitmapSize);
  const std::span<std::uint8_t, kOutputBitmapSize> out(bitmap.data(), bitmap.size());
  for (auto _ : state) {
    EncodeBitmapInto(*page.surface, out);
    benchmark::DoNotOptimize(bitmap.data());
  }
}
BENCHMARK(BM_EncodeBitmap);

void BM_DecodeBackupData(benchmark::State& state) {
  const LineBuffer lines = BackupLines();
  for (auto _ : state) {
    BackupData data = DecodeBackupData(lines, 3);
    benchmark::DoNotOptimize(data.image.data());
  }
}
BENCHMARK(BM_DecodeBackupData);

// Filling the line buffer, which every run does before it looks at the file.
void BM_SplitLinesPictureFile(benchmark::State& state) {
  const std::vector<std::uint8_t> file = PictureFileBytes();
  for (auto _ : state) benchmark::DoNotOptimize(SplitLines(file));
}
BENCHMARK(BM_SplitLinesPictureFile);

void BM_SplitLinesBackup(benchmark::State& state) {
  const std::vector<std::uint8_t> text = JoinLines(BackupLines());
  for (auto _ : state) benchmark::DoNotOptimize(SplitLines(text));
}
BENCHMARK(BM_SplitLinesBackup);

}  // namespace
}  // namespace pixloom
