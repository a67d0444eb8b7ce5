// Picture files and backups to bitmaps, in memory: what a run does between
// reading its input and writing its bitmaps.
//
// Goals (Release build): one picture file to one bitmap (scan, decode,
// render, encode) in at most 5 us; a backup of six pictures (line scan, hex
// decode, picture table, six renders and encodes) in at most 50 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/backup.h"
#include "core/model/bmp_writer.h"
#include "core/model/cat_reader.h"
#include "core/model/line_scanner.h"
#include "core/model/picture_text.h"
#include "core/runs/picture_run.h"
#include "tests/support/builders.h"
#include "tests/support/picture_cells.h"

namespace pixloom {
namespace {

using testing::BusyPicture;

std::vector<std::uint8_t> PictureFileBytes() {
  std::string text;
  BuildPictureText(text, BusyPicture(1), 1,
                   {"pixloom@example.invalid", "15.12.2026 10:30:00", "bench"});
  return {text.begin(), text.end()};
}

// A backup's image holding the picture table and six busy pictures one
// after another, built as the tests build theirs.
std::vector<std::uint8_t> BackupImage() {
  std::array<CalcPicture, 6> pictures;
  for (std::size_t k = 0; k < pictures.size(); ++k)
    pictures[k] = BusyPicture(static_cast<std::uint32_t>(k + 1));
  return testing::BackupImage(pictures);
}

// The text of a backup of that image, 16 bytes to a data line.
std::vector<std::uint8_t> BackupText() {
  const std::string text = testing::BackupText(BackupImage(), 16);
  return {text.begin(), text.end()};
}

// A run reads its input 64 KiB at a time.
constexpr std::size_t kRunChunk = std::size_t{64} << 10;

template <typename Consume>
void InRunChunks(std::span<const std::uint8_t> text, Consume&& consume) {
  for (std::size_t at = 0; at < text.size(); at += kRunChunk)
    if (!consume(text.subspan(at, std::min(kRunChunk, text.size() - at)))) return;
}

// Every line of `text` to on_line, as a run scans its input.
template <typename OnLine>
void ScanLines(std::span<const std::uint8_t> text, OnLine&& on_line) {
  LineScanner scanner;
  InRunChunks(text,
              [&](std::span<const std::uint8_t> bytes) { return scanner.Feed(bytes, on_line); });
  scanner.Finish(on_line);
}

BackupDataLines FindDataLines(std::span<const std::uint8_t> text) {
  BackupDataLines data;
  ScanLines(text, [&data](const ScannedLine& line) { return data.Take(line); });
  return data;
}

std::span<const std::uint8_t> DataRange(std::span<const std::uint8_t> text,
                                        const BackupDataLines& data) {
  return text.subspan(static_cast<std::size_t>(data.begin()),
                      static_cast<std::size_t>(data.End(LastLineBegin(text)) - data.begin()));
}

void BM_PictureFileToBitmap(benchmark::State& state) {
  const std::vector<std::uint8_t> file = PictureFileBytes();
  PictureConversion drawn;
  CalcPicture picture;
  std::vector<std::uint8_t> bitmap(kOutputBitmapSize);
  const std::span<std::uint8_t, kOutputBitmapSize> out(bitmap.data(), bitmap.size());
  for (auto _ : state) {
    for (std::size_t c = FindPicture(file, 1); c != std::string_view::npos;
         c = FindPicture(file, c + 1)) {
      DecodePicture(file, c, picture);
      RenderPicture(drawn, picture);
      EncodePictureInto(picture, out);
    }
    benchmark::DoNotOptimize(bitmap.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_PictureFileToBitmap);

// The whole backup run but its file I/O: the lines scanned for the data
// range, the hex data decoded a chunk at a time into the image, then six
// pictures drawn and encoded.
void BM_BackupToSixBitmaps(benchmark::State& state) {
  const std::vector<std::uint8_t> text = BackupText();
  PictureConversion drawn;
  CalcPicture picture;
  std::vector<std::uint8_t> bitmap(kOutputBitmapSize);
  const std::span<std::uint8_t, kOutputBitmapSize> out(bitmap.data(), bitmap.size());
  for (auto _ : state) {
    const BackupDataLines data = FindDataLines(text);
    BackupDataDecoder decoder;
    std::vector<std::uint8_t> decoded, image;
    Result<void, BadBackupPair> fed;
    InRunChunks(DataRange(text, data), [&](std::span<const std::uint8_t> chunk) {
      fed = decoder.Feed(chunk, decoded);
      const std::size_t room = kBackupImageLimit - image.size();
      image.insert(image.end(), decoded.begin(),
                   decoded.begin() + static_cast<std::ptrdiff_t>(std::min(room, decoded.size())));
      decoded.clear();
      return fed.ok();
    });
    if (!fed) state.SkipWithError("bad pair");
    for (int k = 1; k <= kBackupPictures; ++k) {
      DecodeBackupPicture(image, PicturePosition(image, k), picture);
      RenderPicture(drawn, picture);
      EncodePictureInto(picture, out);
      benchmark::DoNotOptimize(bitmap.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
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
  PictureConversion drawn;
  for (auto _ : state) {
    RenderPicture(drawn, picture);
    benchmark::DoNotOptimize(&*drawn.surface);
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

void BM_DecodeBackupData(benchmark::State& state) {
  const std::vector<std::uint8_t> text = BackupText();
  const std::span<const std::uint8_t> range = DataRange(text, FindDataLines(text));
  const std::size_t image_size = BackupImage().size();
  for (auto _ : state) {
    BackupDataDecoder decoder;
    std::vector<std::uint8_t> image;
    InRunChunks(range, [&](std::span<const std::uint8_t> chunk) {
      return decoder.Feed(chunk, image).ok();
    });
    benchmark::DoNotOptimize(image.data());
    if (image.size() != image_size) state.SkipWithError("not the whole image");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * range.size()));
}
BENCHMARK(BM_DecodeBackupData);

// The line scan every run makes over its input.
void ScanAllLines(benchmark::State& state, const std::vector<std::uint8_t>& text) {
  for (auto _ : state) {
    std::uint64_t characters = 0;
    ScanLines(text, [&characters](const ScannedLine& line) {
      characters += line.length;
      return true;
    });
    benchmark::DoNotOptimize(characters);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ScanLinesPictureFile(benchmark::State& state) { ScanAllLines(state, PictureFileBytes()); }
BENCHMARK(BM_ScanLinesPictureFile);

void BM_ScanLinesBackup(benchmark::State& state) { ScanAllLines(state, BackupText()); }
BENCHMARK(BM_ScanLinesBackup);

}  // namespace
}  // namespace pixloom
