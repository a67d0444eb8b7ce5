// Calculator backups: the memory image spelled in hexadecimal lines, the
// picture table inside it and the six pictures it places. Pure functions
// over lines and bytes; the run does the I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_buffer.h"
#include "core/picture.h"

namespace pixloom {

inline constexpr std::size_t kBackupImageLimit = 130'000;
inline constexpr std::string_view kBackupStartLine = "%Data Record";
inline constexpr int kBackupPictures = 6;
inline constexpr std::size_t kPictureTableEntry1 = 1'039;  // picture k's entry at 1,037 + 2k
inline constexpr std::size_t kBackupPictureSize = 3 * kPlaneBytes;  // 3,072

// The index (from 0) of the first line that is exactly "%Data Record".
std::optional<std::size_t> FindBackupStart(const LineBuffer& lines);

struct BackupData {
  std::vector<std::uint8_t> image;  // every byte decoded, up to a bad pair
  std::string bad_pair;             // the two characters that stopped decoding; empty when none
};

// Decodes the data lines: those after `start_line` up to, not including, the
// last line. Each line is read in pairs from its first character, high digit
// first; a last character without a partner is ignored, and a pair that is
// not two hexadecimal digits (either case) stops decoding.
BackupData DecodeBackupData(const LineBuffer& lines, std::size_t start_line);

// Picture k's position (k = 1 to 6): the big-endian entry at bytes 1,037 + 2k
// and 1,038 + 2k. Bytes past the image's end read as 0.
std::size_t PicturePosition(std::span<const std::uint8_t> image, int k);

// The picture at `position`: planes 1, 2 and 3 from 1,024 bytes each, in the
// plane byte order. Bytes past the image's end read as 0 (white).
void DecodeBackupPicture(std::span<const std::uint8_t> image, std::size_t position,
                         CalcPicture& picture);

}  // namespace pixloom
