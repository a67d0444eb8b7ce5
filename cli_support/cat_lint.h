// Findings about a ".cat" file: where it differs from the layout the
// conversions write, and where to-bmp would read it otherwise than its
// writer meant (digits read as white, planes read shifted, a backup that
// stops or runs short). Each finding names a line, counted as editors count
// them: from 1, at each LF. Pure functions over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli_support/cat_info.h"

namespace pixloom {

enum class LintCode {
  kNotACatFile,   // neither a picture ("Color:1") nor a backup: to-bmp refuses it
  kTooBig,        // a picture file or a backup image over 130,000 bytes
  kLineEnd,       // an LF without CR, a CR without LF, a last line without CR LF
  kMarkerLine,    // a "Data Name:Backup" line that does not make the file a backup
  kPictureMark,   // a "Color:1" that is not a line of its own, or is never read
  kHeaderLine,    // a header line missing, added, or other than the conversions write it
  kBlockOrder,    // a colour block missing, doubled, unknown or out of order
  kBlockLines,    // a block's "Sheet:1" line or its 64 data lines, or "%end"
  kDataLength,    // a data line of other than 32 characters
  kDigitCase,     // lower-case hexadecimal digits, read as 0 (white)
  kNotHex,        // characters that are no hexadecimal digit, read as 0 (white)
  kShifted,       // a plane's digits not where the conversions read them
  kFourthBlock,   // a fourth colour block other than 64 lines of zeros
  kTrailingData,  // lines after the last picture's trailer
  kNoDataRecord,  // a backup without its line "%Data Record"
  kBadPair,       // a backup pair that stops the conversion
  kOddCharacter,  // a backup data line of odd length: its last character is ignored
  kLastLineData,  // a backup's last line holds data, which is never decoded
  kPictureTable,  // a backup's picture table incomplete, or pointing past the image
  kMoreFindings,  // the findings past kMostFindings, counted
};

// The most findings told one by one about a file; the rest are counted.
inline constexpr std::size_t kMostFindings = 1'000;

// A short name for scripts, e.g. "line-end".
std::string_view LintCodeName(LintCode code);

struct LintFinding {
  std::uint64_t line = 0;  // from 1; 0 for the file as a whole
  LintCode code = LintCode::kNotACatFile;
  std::string message;  // one sentence, without the file's name and line
  // True where to-bmp converts the file otherwise than its writer meant (a
  // digit read as white, a plane read shifted or from elsewhere, a picture
  // made or missed, a backup's bytes lost or drawn white); false where the
  // file only differs from the layout, or where to-bmp refuses it and says so.
  bool misread = false;
  friend bool operator==(const LintFinding&, const LintFinding&) = default;
};

struct LintReport {
  CatKind kind = CatKind::kPictureFile;
  bool picture_found = false;         // a picture file with at least one "Color:1", or a backup
  std::vector<LintFinding> findings;  // in the order of their lines

  // The first finding where to-bmp reads the file otherwise than meant.
  const LintFinding* FirstMisreading() const {
    for (const LintFinding& finding : findings)
      if (finding.misread) return &finding;
    return nullptr;
  }
};

LintReport LintCat(std::span<const std::uint8_t> text);

}  // namespace pixloom
