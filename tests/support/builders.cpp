/*
 * Builds test input in memory, byte by byte. A Bitmap16 is a complete file from the start: the
 * constructor writes headers, palette and one fill colour, and the setters then overwrite bytes in
 * place and return the object, so that calls chain. Pixel and Index both find their byte through
 * ByteOf, which alone knows the bottom-up row order. For backups, BackupImage lays out the binary
 * image and BackupText turns such an image into hexadecimal lines.
 */
#include "tests/support/builders.h"

#include <algorithm>

#include "tests/support/test_pictures.h"

namespace pixloom::testing {
namespace {

// The palette's 16 entries of 4 bytes end at 54 + 64 = 118, and 64 rows of 64 bytes end at 118 +
// 4,096 = 4,214.
constexpr std::size_t kFileSize = 4'214, kPixelOffset = 118, kPaletteOffset = 54;
constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

Bitmap16::Bitmap16(int fill_index) : bytes_(kFileSize, 0) {
  bytes_[0] = 'B';
  bytes_[1] = 'M';
  Int32(2, static_cast<std::int32_t>(kFileSize));
  Int32(10, static_cast<std::int32_t>(kPixelOffset));
  Int32(14, 40);  // the info header's size
  Int32(18, 128);
  Int32(22, 64);
  bytes_[26] = 1;    // planes
  bytes_[28] = 4;    // bits per pixel; compression (30) stays 0
  Int32(34, 4'096);  // the pixels' size
  Int32(38, 2'835);  // 72 dots per inch, across and down
  Int32(42, 2'835);
  Int32(46, 16);  // colours used
  // The standard 16-colour palette, stored blue, green, red, 0; only the
  // indices count.
  const std::uint8_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                   {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (std::size_t i = 0; i < 16; ++i) {
    // The table's rows are red, green, blue, hence the reversed subscripts; the fourth byte keeps
    // its initial 0.
    bytes_[kPaletteOffset + 4 * i] = vga[i][2];
    bytes_[kPaletteOffset + 4 * i + 1] = vga[i][1];
    bytes_[kPaletteOffset + 4 * i + 2] = vga[i][0];
  }
  // Times 17 puts the same nibble in both halves of the byte: 9 * 17 = 153 = 0x99.
  const auto both = static_cast<std::uint8_t>((fill_index & 15) * 17);
  std::fill(bytes_.begin() + kPixelOffset, bytes_.end(), both);
}

Bitmap16 Bitmap16::FromIndices(const std::vector<std::uint8_t>& indices) {
  Bitmap16 bitmap;
  // Reads 8,192 entries without a size check, so `indices` must hold at least that many.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x)
      bitmap.Pixel(x, y, indices[static_cast<std::size_t>(128 * y + x)]);
  return bitmap;
}

Bitmap16& Bitmap16::Pixel(int x, int y, int index) {
  auto& byte = bytes_[ByteOf(x, y)];
  const auto nibble = static_cast<std::uint8_t>(index & 15);
  byte = x % 2 == 0 ? static_cast<std::uint8_t>((byte & 0x0F) | nibble << 4)
                    : static_cast<std::uint8_t>((byte & 0xF0) | nibble);
  return *this;
}

int Bitmap16::Index(int x, int y) const {
  const std::uint8_t byte = bytes_[ByteOf(x, y)];
  return x % 2 == 0 ? byte >> 4 : byte & 15;
}

Bitmap16& Bitmap16::Byte(std::size_t at, std::uint8_t value) {
  bytes_[at] = value;
  return *this;
}

Bitmap16& Bitmap16::Int32(std::size_t at, std::int32_t value) {
  // The unsigned cast gives negative values their two's complement bytes: -64 is stored as C0 FF
  // FF FF.
  for (std::size_t i = 0; i < 4; ++i)
    bytes_[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
  return *this;
}

Bitmap16& Bitmap16::Size(std::size_t size) {
  // After a cut, offsets passed to Byte or reached through Pixel must stay below the new size;
  // neither checks.
  bytes_.resize(size, 0);
  return *this;
}

std::size_t Bitmap16::ByteOf(int x, int y) {
  // The top left pixel (0, 0) is at 118 + 64 * 63 = 4,150, the bottom right (127, 63) at 118 + 63
  // = 181.
  return kPixelOffset + 64 * static_cast<std::size_t>(63 - y) + static_cast<std::size_t>(x / 2);
}

std::string BackupText(const std::vector<std::uint8_t>& image, std::size_t bytes_per_line) {
  std::string text =
      "%Header Record\r\nFormat:TXT\r\nCommunication SW:0\r\nData Type:B1\r\n"
      "Capacity:65536\r\nFile Name:\r\nGroup Name:\r\nOnline Name:\r\nData Name:Backup\r\n"
      "%Data Record\r\n";
  // The last line is shorter when the image is no multiple of `bytes_per_line`, which must not be
  // 0, or `i` would never advance.
  for (std::size_t i = 0; i < image.size(); i += bytes_per_line) {
    for (std::size_t j = i; j < image.size() && j < i + bytes_per_line; ++j) {
      text += kDigits[image[j] >> 4];
      text += kDigits[image[j] & 15];
    }
    text += "\r\n";
  }
  text += "%End\r\n";
  return text;
}

std::vector<std::uint8_t> BackupImage(const std::array<CalcPicture, 6>& pictures) {
  std::vector<std::uint8_t> image(1'051);
  for (std::size_t k = 0; k < 6; ++k) {
    // The picture starts where the image ends now, so its offset is taken before its planes are
    // appended. The first is 1,051 = 0x041B, stored as 04 1B.
    const std::size_t at = image.size();
    image[1'039 + 2 * k] = static_cast<std::uint8_t>(at >> 8);
    image[1'040 + 2 * k] = static_cast<std::uint8_t>(at);
    for (int c = 1; c <= 3; ++c)
      for (int n = 0; n < kPlaneBytes; ++n)
        image.push_back(OrderByteOfPixels(pictures[k].Plane(c), n));
  }
  return image;
}

std::array<CalcPicture, 6> SixPictures() {
  std::array<CalcPicture, 6> pictures;
  for (unsigned k = 0; k < 6; ++k) pictures[k] = RandomPlanes(100 + k);
  return pictures;
}

}  // namespace pixloom::testing
