/*
 * Turns a picture file into packets to send, and received parts into pictures or the text of a
 * backup file. Outgoing bytes are searched for pictures, whose planes are decoded and repacked in
 * plane byte order; incoming parts, already parsed, are written into the planes of a CalcPicture.
 * The functions share no state and leave framing and checksums to link_packet.
 */
#include "core/link/link_items.h"

#include <algorithm>
#include <string_view>

#include "core/link/link_facts.h"
#include "core/model/backup.h"
#include "core/model/cat_reader.h"
#include "core/model/picture_text.h"

namespace pixloom {
namespace {

PlaneOrderBytes OrderBytes(const ColourPlane& plane) {
  PlaneOrderBytes bytes;
  for (int n = 0; n < kPlaneBytes; ++n) bytes[static_cast<std::size_t>(n)] = plane.OrderByte(n);
  return bytes;
}

// Colour block 4's window, by the rule of blocks 1 and 2: its first digit,
// one block past block 3's.
constexpr std::size_t kFourthWindowOffset = kPlaneWindowOffsets[0] + 3 * kColourBlockLength;

constexpr std::size_t kBackupBytesPerLine = 32;

}  // namespace

std::size_t LinkItem::Bytes() const {
  std::size_t bytes = header.size();
  for (const LinkPacket& part : parts) bytes += part.size();
  return bytes;
}

// `memory` must be 1 to 6: PictureHeader clamps the number, while the name takes it as given. The
// parts are pushed in colour order, so part N sits at index N - 1.
LinkItem PictureItem(int memory, const CalcPicture& picture, const PlaneOrderBytes& fourth) {
  LinkItem item;
  item.header = PictureHeader(memory);
  item.name = "Picture" + std::to_string(memory);
  for (int c = 1; c <= 3; ++c)
    item.parts.push_back(PictureDataPart(c, OrderBytes(picture.Plane(c))));
  item.parts.push_back(PictureDataPart(link_facts::kPictureDataParts, fourth));
  return item;
}

Result<std::vector<LinkItem>, LinkError> PictureFileItems(std::span<const std::uint8_t> file,
                                                          std::optional<int> memory) {
  if (IsBackupText(file)) return Fail(LinkError{LinkFailure::kBackupNotSent, {}});
  std::vector<LinkItem> items;
  std::size_t previous = 0;
  CalcPicture picture;
  ColourPlane fourth;
  for (std::size_t c = FindPicture(file, 1); c != std::string_view::npos;
       c = FindPicture(file, c + 1)) {
    // A given memory overrides the data names for each picture: three pictures with memory 2
    // become three items for Picture2.
    std::optional<int> target = memory;
    if (!target) {
      const std::optional<std::string> name = DataNameBefore(file, previous, c);
      if (name) target = PictureMemoryNamed(*name);
      // One picture without a usable name fails the whole file; items already built are dropped.
      if (!target) return Fail(LinkError{LinkFailure::kNoPictureMemory, {name.value_or("")}});
    }
    DecodePicture(file, c, picture);
    DecodePlaneWindow(file, c + kFourthWindowOffset, fourth);
    items.push_back(PictureItem(*target, picture, OrderBytes(fourth)));
    // The next name lookup starts past this picture's start, so it is not handed this picture's
    // name again.
    previous = c + 1;
  }
  return items;
}

CalcPicture PictureFromParts(const std::array<PlaneOrderBytes, 4>& parts) {
  CalcPicture picture;
  for (int c = 1; c <= 3; ++c)
    for (int n = 0; n < kPlaneBytes; ++n)
      picture.Plane(c).SetOrderByte(
          n, parts[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(n)]);
  return picture;
}

CalcPicture PictureFromCapture(const std::array<CapturePart, kCaptureDataParts>& parts) {
  CalcPicture picture;
  for (const CapturePart& part : parts) {
    // The index is not checked here: codes must be 1 to 4, as ParseCaptureDataPart ensures. The
    // code, not the part's position, picks the plane: code 4 fills plane 1, and its byte 0 becomes
    // order byte 63.
    const int plane =
        link_facts::kCapturePlaneOfColourCode[static_cast<std::size_t>(part.colour_code)];
    if (plane == 0) continue;
    for (int n = 0; n < kPlaneBytes; ++n)
      picture.Plane(plane).SetOrderByte(link_facts::CapturePlaneByte(n),
                                        part.bytes[static_cast<std::size_t>(n)]);
  }
  return picture;
}

std::string BackupFileText(std::span<const std::uint8_t> image) {
  std::string text =
      "%Header Record\r\nFormat:TXT\r\nCommunication SW:0\r\nData Type:B1\r\nCapacity:";
  text += link_facts::kBackupFileCapacity;
  text += "\r\nFile Name:\r\nGroup Name:\r\nOnline Name:\r\n";
  text += kBackupMarkerLine;
  text += "\r\n";
  text += kBackupStartLine;
  text += "\r\n";
  // A 70-byte image gives lines of 64, 64 and 12 digits; an empty one puts %End right after the
  // start line.
  for (std::size_t at = 0; at < image.size(); at += kBackupBytesPerLine) {
    for (const std::uint8_t b :
         image.subspan(at, std::min(kBackupBytesPerLine, image.size() - at))) {
      text += kHexDigits[b >> 4];
      text += kHexDigits[b & 15];
    }
    text += "\r\n";
  }
  text += "%End\r\n";
  return text;
}

}  // namespace pixloom
