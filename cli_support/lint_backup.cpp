// The checks of a backup: its data lines as they are decoded, its last line,
// the size of its image and its picture table.
#include <algorithm>

#include "cli_support/cat_info.h"
#include "cli_support/lint_text.h"
#include "core/model/backup.h"
#include "core/runs/picture_run.h"

namespace pixloom::lint {

// Works in two stages. ReadBackup calls the lambda for the data lines it decodes, which notes
// where each one's bytes land and reports faults inside the line. The checks after it use the
// finished reading, and those that find the backup refused or cut short return, as the later ones
// need a whole image.
void LintBackup(std::span<const std::uint8_t> bytes, const Lines& lines, Findings& out) {
  // Where each data line's bytes start in the image, to name the line of a byte.
  struct Piece {
    // Offsets of the same line in two spaces: the decoded image and the file's text.
    std::size_t image_begin, text_begin;
  };
  // Must stay in ascending order of image_begin, since the lookup below is a binary search.
  std::vector<Piece> pieces;
  const BackupReading reading = ReadBackup(bytes, [&](const BackupLineDecoded& decoded) {
    const auto begin = static_cast<std::size_t>(decoded.line.begin);
    const std::size_t at = lines.IndexAt(begin);
    pieces.push_back({decoded.image_begin, begin});
    if (decoded.stopped) {
      // Two characters make one byte, so the bytes decoded before the stop give the place of the
      // bad pair: after 5 bytes it is at offset 10, told as column 11.
      const std::size_t column = 2 * decoded.bytes;
      const std::string pair(reinterpret_cast<const char*>(bytes.data()) + begin + column, 2);
      out.Add(lines.IndexAt(begin + column), LintCode::kBadPair,
              Quoted(pair) + " (column " + Number(column + 1) +
                  ") is no pair of hexadecimal digits: to-bmp stops the backup here, saying " +
                  Said(PictureRefusal::kBadPair, pair));
    } else if (decoded.line.length % 2 != 0) {
      const char last = static_cast<char>(bytes[begin + decoded.line.length - 1]);
      out.Add(at, LintCode::kOddCharacter,
              "data line of an odd number of characters (" + Number(decoded.line.length) +
                  "): the last, " + Quoted(std::string_view(&last, 1)) + ", is ignored",
              Read::kOtherwise);
    }
  });
  // Finds the first piece that starts past byte n and steps back one. With pieces at 0, 16 and 32,
  // byte 20 finds 32 and steps back to 16. A byte past the image's end gives the last piece; with
  // no pieces at all the result is the line at text offset 0.
  const auto line_of_image_byte = [&](std::size_t n) {
    auto after =
        std::upper_bound(pieces.begin(), pieces.end(), n,
                         [](std::size_t at, const Piece& p) { return at < p.image_begin; });
    if (after != pieces.begin()) --after;
    return lines.IndexAt(after == pieces.end() ? 0 : after->text_begin);
  };

  if (!reading.found_start) {
    out.Add(kNone, LintCode::kNoDataRecord,
            "no line '%Data Record': to-bmp refuses the backup, saying " +
                Said(PictureRefusal::kNotABackup));
    return;
  }
  // A last line that is not below the start line holds no backup data, so nothing is lost with it.
  if (reading.last && reading.last->index > reading.start_line) {
    const ScannedLine& last = *reading.last;
    const std::string_view chars(reinterpret_cast<const char*>(bytes.data()) + last.begin,
                                 static_cast<std::size_t>(last.length));
    // The test for empty is needed because all_of is true for an empty range. One character that
    // is no digit, as in "%End", is enough to make the line harmless here.
    const bool digits = !chars.empty() && std::all_of(chars.begin(), chars.end(), [](char c) {
      return IsUpperHex(c) || IsLowerHex(c);
    });
    if (digits)
      out.Add(lines.IndexAt(static_cast<std::size_t>(last.begin)), LintCode::kLastLineData,
              "the backup's last line is never decoded: its " +
                  Plural(chars.size() / 2, "byte is", "bytes are") +
                  " lost (a line such as '%End' after the data keeps them)",
              Read::kOtherwise);
  }
  // Decoding stopped early, so the image is only a part, and its size and table would give
  // misleading findings.
  if (!reading.bad_pair.empty()) return;

  const std::size_t size = reading.image.size();
  if (size > kBackupImageLimit) {
    // Image bytes count from 0, so the byte at index kBackupImageLimit is the first one over the
    // limit.
    out.Add(line_of_image_byte(kBackupImageLimit), LintCode::kTooBig,
            "the image passes " + Number(kBackupImageLimit) + " bytes in this line (" +
                Number(size) + " in all): to-bmp refuses the backup, saying " +
                Said(PictureRefusal::kBackupTooBig));
    return;
  }
  if (size < kPictureTableEnd) {
    // Byte `size` is one past the end, so the lookup names the last data line. There is no return:
    // entries that are complete are still checked below.
    out.Add(pieces.empty() ? kNone : line_of_image_byte(size), LintCode::kPictureTable,
            "the image ends after " + Plural(size, "byte", "bytes") +
                ", before the end of the picture table (bytes 1039 to 1050): the missing "
                "entries read as 0",
            Read::kOtherwise);
  }
  for (int k = 1; k <= kBackupPictures; ++k) {
    // Entries are two bytes each and k counts from 1, so entry 3 starts 4 bytes after the first.
    const std::size_t entry = kPictureTableEntry1 + 2 * static_cast<std::size_t>(k - 1);
    // Later entries lie further on, so once one does not fit, none after it can.
    if (entry + 2 > size) break;
    const std::size_t position = PicturePosition(reading.image, k);
    if (BackupPictureComplete(size, position)) continue;
    // Names the line that holds the table entry, because the position it points at may have no
    // line.
    out.Add(line_of_image_byte(entry), LintCode::kPictureTable,
            "picture table entry " + Number(static_cast<std::size_t>(k)) + " points at byte " +
                Number(position) + ": picture " + Number(static_cast<std::size_t>(k)) +
                "'s 3072 bytes run past the image's end (" + Plural(size, "byte", "bytes") +
                "); the missing bytes draw white",
            Read::kOtherwise);
  }
}

}  // namespace pixloom::lint
