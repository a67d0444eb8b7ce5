/*
 * Tells a backup from a picture file and decodes either into pictures, from text held whole in
 * memory. ReadCat takes one of two paths: ReadBackup joins the data lines into one image, which
 * BackupMemories then cuts into pictures, or ReadPictureFile scans the text for one picture after
 * another. What cannot be converted comes back as a refusal in the result. CountPlanes stands
 * apart and works on a single decoded picture.
 */
#include "cli_support/cat_info.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "core/model/backup.h"
#include "core/model/cat_reader.h"
#include "core/model/picture_text.h"
#include "core/runs/picture_run.h"

namespace pixloom {

CatKind KindOf(std::span<const std::uint8_t> text) {
  // As the run tells: lines 1 to 21, each compared whole.
  return IsBackupText(text) ? CatKind::kBackup : CatKind::kPictureFile;
}

PlaneCounts CountPlanes(const CalcPicture& picture) {
  PlaneCounts counts;
  const std::uint8_t* const red = picture.Plane(kRed).bytes().data();
  const std::uint8_t* const blue = picture.Plane(kBlue).bytes().data();
  const std::uint8_t* const green = picture.Plane(kGreen).bytes().data();
  int any = 0;
  // Counts 64 cells a step, so kPlaneBytes must be a multiple of 8. memcpy needs no alignment, and
  // byte order does not matter to a count of bits.
  for (std::size_t i = 0; i < kPlaneBytes; i += 8) {
    std::uint64_t r, b, g;
    std::memcpy(&r, red + i, 8);
    std::memcpy(&b, blue + i, 8);
    std::memcpy(&g, green + i, 8);
    counts.set[0] += std::popcount(r);
    counts.set[1] += std::popcount(b);
    counts.set[2] += std::popcount(g);
    // A cell set in all three planes still counts once.
    counts.overlap += std::popcount((r & b) | (r & g) | (b & g));
    any += std::popcount(r | b | g);
    // Drawn: green over blue over red.
    counts.drawn[kRed] += std::popcount(r & ~b & ~g);
    // A cell set in red and blue adds one to set[0], set[1], overlap and drawn[kBlue], and nothing
    // to drawn[kRed].
    counts.drawn[kBlue] += std::popcount(b & ~g);
    counts.drawn[kGreen] += std::popcount(g);
  }
  counts.drawn[kWhite] = kPictureCells - any;
  return counts;
}

std::vector<PictureFileEntry> ReadPictureFile(std::span<const std::uint8_t> text) {
  std::vector<PictureFileEntry> pictures;
  std::size_t previous = 0;
  for (std::size_t c = FindPicture(text, 1); c != std::string_view::npos;
       c = FindPicture(text, c + 1)) {
    PictureFileEntry& entry = pictures.emplace_back();
    entry.position = c;
    entry.data_name = DataNameBefore(text, previous, c);
    if (entry.data_name) entry.memory = PictureMemoryNamed(*entry.data_name);
    DecodePicture(text, c, entry.picture);
    // The next search for a name starts past this picture's "C", so a picture without a name line
    // of its own does not take an earlier picture's.
    previous = c + 1;
  }
  return pictures;
}

std::optional<PictureRefusal> BackupReading::refusal() const {
  if (!found_start) return PictureRefusal::kNotABackup;
  // Comes before the size check: an image both too big and cut short by a bad pair is refused for
  // the pair.
  if (!bad_pair.empty()) return PictureRefusal::kBadPair;
  if (image.size() > kBackupImageLimit) return PictureRefusal::kBackupTooBig;
  return std::nullopt;
}

BackupReading ReadBackup(std::span<const std::uint8_t> text, const BackupLineHook& on_line) {
  BackupReading reading;
  // The run's data lines: from past the first "%Data Record" up to the start
  // of the text's last line. They are fed one at a time, each with the CR LF
  // after it, so that a bad pair is known by its line.
  BackupDataLines data;
  BackupDataDecoder decoder;
  bool stopped = false;
  const auto take = [&](const ScannedLine& line) {
    if (line.last) reading.last = line;
    if (!data.found()) {
      // The start line itself is not decoded; data begin with the line after it.
      if (!data.Take(line)) {
        reading.found_start = true;
        reading.start_line = line.index;
      }
      return true;
    }
    // After a bad pair the lines are still taken but not decoded, so that reading.last can still
    // be set.
    if (line.last || stopped) return true;
    const std::size_t before = reading.image.size();
    const auto begin = static_cast<std::size_t>(line.begin);
    const std::size_t end = std::min(static_cast<std::size_t>(line.next()), text.size());
    const auto fed = decoder.Feed(text.subspan(begin, end - begin), reading.image);
    if (!fed) reading.bad_pair = fed.error().pair;
    stopped = !fed;
    // The line that stopped is reported too. If the image grew from 38 to 76 bytes, the hook gets
    // image_begin 38 and bytes 38.
    if (on_line) on_line({line, before, reading.image.size() - before, stopped});
    return true;
  };
  LineScanner scanner;
  scanner.Feed(text, take);
  scanner.Finish(take);
  return reading;
}

std::array<BackupMemory, kPictureMemories> BackupMemories(std::span<const std::uint8_t> image) {
  std::array<BackupMemory, kPictureMemories> memories;
  for (int k = 1; k <= kBackupPictures; ++k) {
    BackupMemory& memory = memories[static_cast<std::size_t>(k - 1)];
    memory.memory = k;
    memory.position = PicturePosition(image, k);
    memory.complete = BackupPictureComplete(image.size(), memory.position);
    // Decoded even when not complete; the flag is how a caller knows.
    DecodeBackupPicture(image, memory.position, memory.picture);
  }
  return memories;
}

CatReading ReadCat(std::span<const std::uint8_t> text) {
  CatReading reading;
  reading.kind = KindOf(text);
  if (reading.kind == CatKind::kBackup) {
    reading.backup = ReadBackup(text);
    reading.refusal = reading.backup.refusal();
    // A refused backup gets no memories, but reading.backup keeps its bad pair and the bytes
    // decoded before it.
    if (!reading.refusal) {
      const auto memories = BackupMemories(reading.backup.image);
      reading.memories.assign(memories.begin(), memories.end());
    }
    return reading;
  }
  // This limit is on a picture file's text; a backup is held to the size of its decoded image
  // instead.
  if (text.size() > kCatFileLimit) {
    reading.refusal = PictureRefusal::kFileTooBig;
    return reading;
  }
  reading.pictures = ReadPictureFile(text);
  if (reading.pictures.empty()) reading.refusal = PictureRefusal::kNoPicture;
  return reading;
}

}  // namespace pixloom
