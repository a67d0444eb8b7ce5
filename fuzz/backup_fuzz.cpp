// Any bytes as a ".cat" backup: the line buffer, the start line, the
// hexadecimal data, the picture table and the six pictures. The decoder must
// agree with a plain reference; pictures must read white past the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/backup.h"
#include "core/bmp_writer.h"
#include "core/cat_reader.h"
#include "core/picture_run.h"

namespace {

using namespace pixloom;

void Check(bool ok) {
  if (!ok) std::abort();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The data lines the slow way, pair by pair.
BackupData ReferenceData(const std::vector<std::string>& lines, std::size_t start) {
  BackupData data;
  for (std::size_t i = start + 1; i + 1 < lines.size(); ++i)
    for (std::size_t j = 0; j + 1 < lines[i].size(); j += 2) {
      const int high = HexValue(lines[i][j]), low = HexValue(lines[i][j + 1]);
      if (high < 0 || low < 0) {
        data.bad_pair = lines[i].substr(j, 2);
        return data;
      }
      data.image.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
  return data;
}

std::uint8_t ByteOrZero(const std::vector<std::uint8_t>& image, std::size_t at) {
  return at < image.size() ? image[at] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const LineBuffer lines = SplitLines(std::span<const std::uint8_t>(data, size));
  const std::optional<std::size_t> start = FindBackupStart(lines);
  if (!start) return 0;
  Check(lines[*start] == kBackupStartLine);

  const BackupData decoded = DecodeBackupData(lines, *start);
  const BackupData reference = ReferenceData(lines.ToStrings(), *start);
  Check(decoded.image == reference.image);
  Check(decoded.bad_pair == reference.bad_pair);
  if (!decoded.bad_pair.empty() || decoded.image.size() > kBackupImageLimit) return 0;

  const std::vector<std::uint8_t>& image = decoded.image;
  PicturePageState page;
  CalcPicture picture;
  std::vector<std::uint8_t> bitmap(kOutputBitmapSize);
  for (int k = 1; k <= kBackupPictures; ++k) {
    const std::size_t position = PicturePosition(image, k);
    Check(position ==
          (std::size_t{ByteOrZero(image, 1'037 + 2 * static_cast<std::size_t>(k))} << 8 |
           ByteOrZero(image, 1'038 + 2 * static_cast<std::size_t>(k))));
    DecodeBackupPicture(image, position, picture);
    for (int c = 1; c <= 3; ++c)
      for (int n = 0; n < kPlaneBytes; ++n)
        Check(picture.Plane(c).OrderByte(n) ==
              ByteOrZero(image, position + 1'024 * static_cast<std::size_t>(c - 1) +
                                    static_cast<std::size_t>(n)));
    RenderPicture(page, picture);
    EncodeBitmapInto(*page.surface,
                     std::span<std::uint8_t, kOutputBitmapSize>(bitmap.data(), bitmap.size()));
  }
  // Positions beyond any image, up to the largest, read white.
  for (const std::size_t far : {image.size(), std::numeric_limits<std::size_t>::max() - 1'000}) {
    DecodeBackupPicture(image, far, picture);
    Check(picture == CalcPicture{});
  }
  return 0;
}
