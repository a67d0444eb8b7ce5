// What a ".cat" file is and what it holds, as the picture conversion reads
// it: a picture file's pictures, or a backup's six picture memories. Built
// on the run's own readers (the backup marker, the scan for "Color:1", the
// plane windows, the backup's data lines and picture table), over the whole
// file in memory. Pure functions over bytes; pixloom-cli's info, check and
// extract do the I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/line_scanner.h"
#include "core/model/picture.h"
#include "core/runs/run_result.h"

namespace pixloom {

enum class CatKind {
  kPictureFile,  // no backup marker: read for its "Color:1" lines
  kBackup,       // "Data Name:Backup", the whole line, among the first 21 lines
};

// The backup marker, found as the run finds it.
CatKind KindOf(std::span<const std::uint8_t> text);

// How many pixels each plane sets, and how they are drawn.
struct PlaneCounts {
  std::array<int, 3> set{};    // cells set in planes 1, 2, 3 (red, blue, green)
  std::array<int, 4> drawn{};  // pixels drawn white, red, blue, green
  int overlap = 0;             // pixels set in more than one plane

  bool empty() const { return set[0] == 0 && set[1] == 0 && set[2] == 0; }
  friend bool operator==(const PlaneCounts&, const PlaneCounts&) = default;
};
PlaneCounts CountPlanes(const CalcPicture& picture);

// One picture of a picture file.
struct PictureFileEntry {
  std::size_t position = 0;  // of the "C" of its "Color:1"
  // The value of the last line starting "Data Name:" between the picture
  // before it (or the file's start) and its "Color:1"; nullopt when none.
  std::optional<std::string> data_name;
  std::optional<int> memory;  // 1 to 6 when the data name is "Picture1" .. "Picture6"
  CalcPicture picture;
};

// Every picture a picture file gives, in file order, decoded as to-bmp
// decodes it. Empty for a file without "Color:1".
std::vector<PictureFileEntry> ReadPictureFile(std::span<const std::uint8_t> text);

// A backup's data line as it is decoded: the line, where its bytes start in
// the image, how many it gave, and whether a bad pair stopped the decoding in
// it.
struct BackupLineDecoded {
  const ScannedLine& line;
  std::size_t image_begin;
  std::size_t bytes;
  bool stopped;
};
using BackupLineHook = std::function<void(const BackupLineDecoded&)>;

// A backup's text decoded as the run decodes it.
struct BackupReading {
  bool found_start = false;         // a line "%Data Record"
  std::uint64_t start_line = 0;     // its index, from 0, when found
  std::vector<std::uint8_t> image;  // every byte decoded, up to a bad pair
  std::string bad_pair;             // the pair that stopped decoding, if one did
  std::optional<ScannedLine> last;  // the text's last line, never decoded
  // Why to-bmp refuses the backup: no start line, a bad pair, an image over
  // 130,000 bytes; nullopt when it converts it.
  std::optional<PictureRefusal> refusal() const;
};
// `on_line`, when given, is called for each data line, in order, up to the
// one a bad pair stops.
BackupReading ReadBackup(std::span<const std::uint8_t> text, const BackupLineHook& on_line = {});

// One picture memory of a backup.
struct BackupMemory {
  int memory = 1;            // 1 to 6
  std::size_t position = 0;  // from the picture table
  bool complete = true;      // its 3,072 bytes lie wholly within the image
  CalcPicture picture;
};
// The six picture memories of a decoded backup image.
std::array<BackupMemory, kPictureMemories> BackupMemories(std::span<const std::uint8_t> image);

// A whole ".cat" file as to-bmp reads it.
struct CatReading {
  CatKind kind = CatKind::kPictureFile;
  // Why to-bmp refuses the file (a picture file over 130,000 bytes or
  // without "Color:1"; a backup it cannot decode); nullopt when it converts it.
  std::optional<PictureRefusal> refusal;
  std::vector<PictureFileEntry> pictures;  // a picture file's, unless refused
  BackupReading backup;                    // a backup's text, decoded
  std::vector<BackupMemory> memories;      // a backup's six, unless refused
};
CatReading ReadCat(std::span<const std::uint8_t> text);

}  // namespace pixloom
