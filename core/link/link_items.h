// What a transfer carries, to and from the program's own files: a picture
// file's pictures as items to send, and what the calculator sends as the
// pictures and the backup file the program writes. Pure functions over
// bytes; the commands do the I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/link/link_packet.h"
#include "core/model/picture.h"
#include "core/result.h"

namespace pixloom {

// One item of a transfer: its header, the data parts that header announces,
// and its name for messages and the "already exists" question.
struct LinkItem {
  std::string name;
  LinkPacket header;
  std::vector<LinkPacket> parts;

  // The bytes of the header and the data parts.
  std::size_t Bytes() const;
};

// A picture as an item for picture memory `memory` (1 to 6): data parts 1
// to 3 are its planes, data part 4 `fourth`, in the plane byte order.
LinkItem PictureItem(int memory, const CalcPicture& picture, const PlaneOrderBytes& fourth = {});

// Every picture of a picture file, as it stands, in file order: the planes
// as the conversion reads them, colour block 4 by the same rule, to the
// memory its data name names, or to `memory` when one is given. Empty when
// the file holds no picture. A backup file is refused (kBackupNotSent), and
// a picture whose data name names no memory while none is given
// (kNoPictureMemory).
Result<std::vector<LinkItem>, LinkError> PictureFileItems(std::span<const std::uint8_t> file,
                                                          std::optional<int> memory = {});

// A picture memory received: its number, checked against Picture1 to
// Picture6, and its planes. Written, it is the picture file that the
// bitmap's conversion writes for the same planes (BuildPictureText).
struct ReceivedPicture {
  int memory = 0;
  CalcPicture picture;
  friend bool operator==(const ReceivedPicture&, const ReceivedPicture&) = default;
};

// A received picture from its four data parts' planes; the fourth is not
// kept.
CalcPicture PictureFromParts(const std::array<PlaneOrderBytes, 4>& parts);

// A screen capture's three data parts as a picture: each colour code's
// plane (link_facts::kCapturePlaneOfColourCode) in the picture's rows
// (link_facts::CapturePlaneByte).
CalcPicture PictureFromCapture(const std::array<CapturePart, kCaptureDataParts>& parts);

// The text of a backup file holding `image`, as the backup reader reads it:
// the header lines with "Data Name:Backup", "%Data Record", the image in
// lines of 32 bytes (64 upper-case digits), the last one shorter, and
// "%End", every line with CR LF after it.
std::string BackupFileText(std::span<const std::uint8_t> image);

}  // namespace pixloom
