// Calculator backups: the memory image spelled in hexadecimal lines, the
// picture table inside it and the six pictures it places. Pure functions
// over lines and bytes; the run does the I/O.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/line_scanner.h"
#include "core/model/picture.h"
#include "core/result.h"

namespace pixloom {

inline constexpr std::size_t kBackupImageLimit = 130'000;
// The line after which the data lines start, the whole line exactly.
inline constexpr std::string_view kBackupStartLine = "%Data Record";
inline constexpr int kBackupPictures = kPictureMemories;
inline constexpr std::size_t kPictureTableEntry1 = 1'039;  // picture k's entry at 1,037 + 2k
inline constexpr std::size_t kPictureTableEnd = kPictureTableEntry1 + 2 * kBackupPictures;
inline constexpr std::size_t kBackupPictureBytes = 3 * kPlaneBytes;  // three planes

// True when the picture at `position` lies wholly within an image of
// `image_size` bytes; the bytes it lacks draw white.
constexpr bool BackupPictureComplete(std::size_t image_size, std::size_t position) {
  return position <= image_size && image_size - position >= kBackupPictureBytes;
}

// A backup names itself on one of the first 21 lines, the whole line exactly.
inline constexpr std::string_view kBackupMarkerLine = "Data Name:Backup";
inline constexpr std::size_t kBackupMarkerLines = 21;

// Tells a backup from a picture file by its marker line.
class BackupMarker {
 public:
  // Takes the text's lines in order; false once no later line matters: the
  // marker is found, or the first 21 lines are past.
  bool Take(const ScannedLine& line) {
    if (line.index >= kBackupMarkerLines) return false;
    found_ = line.Is(kBackupMarkerLine);
    return !found_;
  }
  // True when the text is a backup.
  bool found() const { return found_; }

 private:
  bool found_ = false;
};

// True when `text`, a whole text or its start, is a backup's: as
// BackupMarker tells of its lines.
bool IsBackupText(std::span<const std::uint8_t> text);

// Where a backup's data lines lie in its text: from just past its first line
// that is exactly "%Data Record" up to the start of its last line, which is
// never decoded.
class BackupDataLines {
 public:
  // Takes the text's lines in order; false once it has the start line, as no
  // later line matters.
  bool Take(const ScannedLine& line) {
    if (!line.Is(kBackupStartLine)) return true;
    found_ = true;
    begin_ = line.last ? line.begin : line.next();
    return false;
  }
  // False when no line is "%Data Record": the text is no valid backup.
  bool found() const { return found_; }
  // The data lines with the CR LF after each: from begin() up to the start
  // of the text's last line (see LastLineBegin).
  std::uint64_t begin() const { return begin_; }
  std::uint64_t End(std::uint64_t last_line_begin) const {
    return std::max(begin_, last_line_begin);
  }

 private:
  bool found_ = false;
  std::uint64_t begin_ = 0;
};

// The pair of a backup's data lines that stopped decoding: its two
// characters, as they are.
struct BadBackupPair {
  std::string pair;
};

// Decodes a backup's data lines, fed as they come from the file with the CR
// LF after each of them, in chunks of any size. Each line is read in pairs
// from its first character, high digit first; a last character without a
// partner is ignored, and a pair that is not two hexadecimal digits (either
// case) stops decoding. A lone CR or LF is a character of its line like any
// other, so it spoils the pair it falls in.
class BackupDataDecoder {
 public:
  // Appends the bytes of `text`'s pairs to `out`, up to a bad pair. Fails
  // once a bad pair has stopped decoding, with that pair; later calls then
  // append nothing and fail with it again.
  Result<void, BadBackupPair> Feed(std::span<const std::uint8_t> text,
                                   std::vector<std::uint8_t>& out);

 private:
  Failure<BadBackupPair> Stopped() const { return Fail(BadBackupPair{{bad_pair_, 2}}); }

  int first_ = -1;   // a pair's first character, waiting for its second
  bool cr_ = false;  // a CR that may start a line break
  bool stopped_ = false;
  char bad_pair_[2] = {};
};

// Picture k's position (k = 1 to 6): the big-endian entry at bytes 1,037 + 2k
// and 1,038 + 2k. Bytes past the image's end read as 0.
std::size_t PicturePosition(std::span<const std::uint8_t> image, int k);

// The picture at `position`: planes 1, 2 and 3 from 1,024 bytes each, in the
// plane byte order. Bytes past the image's end read as 0 (white).
void DecodeBackupPicture(std::span<const std::uint8_t> image, std::size_t position,
                         CalcPicture& picture);

}  // namespace pixloom
