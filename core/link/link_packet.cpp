/*
 * Builds and parses the link protocol's packets as plain byte vectors, without I/O or state. The
 * header builders fill a packet of empty fields and seal it with the checksum as their last step;
 * the data part builders lay plane or image bytes behind ':' and close with a checksum too. The
 * parsers check length, start byte and checksum before they read a field, and return either the
 * decoded content or a LinkError. That error gives both the message for the user and, through
 * AnswerTo, the byte to answer the calculator with.
 */
#include "core/link/link_packet.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <string_view>

#include "core/bytes.h"
#include "core/error_text.h"
#include "core/link/link_facts.h"
#include "core/model/backup.h"
#include "core/model/picture_text.h"

namespace pixloom {
namespace {

// One text a failure, in the order of LinkFailure.
constexpr std::string_view kFailureTexts[] = {
    "A packet from the calculator does not begin with ':'.",
    "A packet from the calculator ended after {} of its {} bytes: was the cable pulled out?",
    "A packet from the calculator has a wrong checksum: start the transfer again.",
    "The calculator sent data of the type {}, which Pixloom does not take: send pictures, a "
    "backup or a screen capture.",
    "The calculator sent a header that is not valid.",
    "The calculator sent a picture named {}: only Picture1 to Picture6 are taken.",
    "The calculator sent a backup of {} bytes: more than the {} a backup file can hold.",
    "The calculator sent data part {} of sheet {} and colour {}, not the part its header "
    "announced.",
    "The picture's data name, {}, names no picture memory (Picture1 to Picture6).",
    "A backup is not sent: how a backup is restored to the calculator is known nowhere.",
    "No answer from the calculator: is the calculator in Receive mode, and the plug pushed in "
    "until it clicks?",
    "The calculator went quiet in the middle of the transfer: was the cable pulled out?",
    "The calculator refused {}: its memory is full, or it does not take this data type.",
    "The calculator found a wrong checksum in {}: send it again.",
    "The calculator found the header of {} not valid.",
    "The calculator reported a communication error: start the transfer again.",
    "The calculator answered {} to {}, which means nothing there.",
};
// Message() picks a text by the enum's value, so a new failure needs its text at the same
// position. The count is checked here, but two texts in swapped places would still compile.
static_assert(std::size(kFailureTexts) == static_cast<std::size_t>(LinkFailure::kCount),
              "one text for each failure");

// `words` go in the order of the {} marks in the failure's text, as in kTruncated: first the bytes
// received, then the bytes expected.
Failure<LinkError> Refused(LinkFailure failure, std::vector<std::string> words = {}) {
  return Fail(LinkError{failure, std::move(words)});
}

// The 50-byte headers' fields, by their offset from the ':'.
constexpr std::size_t kTypeAt = 1;        // 3 bytes and 0x00 (or 0xFF for the end)
constexpr std::size_t kDataTypeAt = 5;    // 2 bytes
constexpr std::size_t kHeightAt = 7;      // a picture's, 2 bytes high first
constexpr std::size_t kWidthAt = 9;       // a picture's, 2 bytes high first
constexpr std::size_t kBackupSizeAt = 7;  // a backup's, 4 bytes high first
constexpr std::size_t kNameAt = 11;       // 8 bytes, 0xFF after a shorter name
constexpr std::size_t kNameSize = 8;
constexpr std::size_t kLayoutAt = 27;   // a picture's "DRUWF"; a backup's model code
constexpr std::size_t kColoursAt = 32;  // a picture's, 2 bytes
constexpr std::size_t kSheetsAt = 34;   // a picture's, 2 bytes
constexpr std::size_t kBackupOptionsAt = 34;
constexpr std::size_t kModelSize = 7;

// The capture header's, from the ':'.
constexpr std::size_t kCaptureHeightAt = 3;
constexpr std::size_t kCaptureWidthAt = 4;
constexpr std::size_t kCaptureMarkAt = 5;  // 0x11
constexpr std::size_t kCaptureLayoutAt = 6;
constexpr std::size_t kCaptureSheetsAt = 9;

// The length is given because the text holds a 0x00, at which a string_view made from the bare
// literal would stop, leaving "IMG". The six bytes cover offsets 1 to 6, so one comparison checks
// both the type and the data type.
constexpr std::string_view kPictureType = std::string_view("IMG\0PC", 6);
constexpr std::string_view kBackupType = std::string_view("MEM\0BU", 6);
constexpr std::string_view kEndType = "END\xFF";
constexpr std::string_view kCaptureType = "DC";
constexpr std::string_view kMonoCaptureType = "DD";
constexpr std::string_view kPictureLayout = "DRUWF";
constexpr std::string_view kCaptureLayout = "UWF";
constexpr std::string_view kBackupName = "Backup";
constexpr std::uint8_t kCaptureMark = 0x11;
constexpr int kPictureColours = 4;
constexpr int kPictureSheets = 1;

// False when the text would reach past the packet's end, so it may be asked of a packet of any
// length. The cast matters where char is signed: the 0xFF in kEndType would otherwise be -1 and
// never equal the byte 255.
bool Holds(std::span<const std::uint8_t> packet, std::size_t at, std::string_view text) {
  return at + text.size() <= packet.size() &&
         std::equal(text.begin(), text.end(), packet.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// Does not check the room: the text must fit between `at` and the packet's end, and a text longer
// than its field would run into the next one.
void Put(LinkPacket& packet, std::size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), packet.begin() + static_cast<std::ptrdiff_t>(at));
}

// A packet of `size` bytes: ':', empty fields to the checksum.
LinkPacket EmptyPacket(std::size_t size) {
  LinkPacket packet(size, link_facts::kEmptyField);
  packet[0] = kPacketStart;
  return packet;
}

// Writes the checksum into the packet's last byte.
LinkPacket& Sealed(LinkPacket& packet) {
  // Sums what lies between the ':' and the last byte, so this must come after the last field is
  // written; a later change would break the checksum. The packet needs at least 2 bytes.
  packet.back() = Checksum(std::span(packet).subspan(1, packet.size() - 2));
  return packet;
}

// Outside bytes in a message: printable ASCII as it is, every other byte as
// "<HH>".
std::string Shown(std::span<const std::uint8_t> bytes) {
  std::string shown;
  for (const std::uint8_t b : bytes) {
    // A space counts among the other bytes: 0x20 is shown as "<20>", and 0xFF as "<FF>".
    if (b > 0x20 && b < 0x7F) {
      shown += static_cast<char>(b);
    } else {
      shown += '<';
      shown += kHexDigits[b >> 4];
      shown += kHexDigits[b & 15];
      shown += '>';
    }
  }
  return shown;
}

// The type a header names, for a message: the two letters of a capture's,
// else the three of the type and the two of the data type.
std::string TypeName(std::span<const std::uint8_t> packet) {
  // A capture's header has no data type field, and its bytes 5 and 6 hold other things, so its two
  // letters are all that is shown.
  if (HeaderLength(packet) == kCaptureHeaderSize) return Shown(packet.subspan(1, 2));
  return Shown(packet.subspan(kTypeAt, 3)) + " " + Shown(packet.subspan(kDataTypeAt, 2));
}

// The packet's first `size` bytes, begun with ':' and adding up; the whole
// packet is needed.
Result<std::span<const std::uint8_t>, LinkError> Framed(std::span<const std::uint8_t> packet,
                                                        std::size_t size) {
  // The length comes first, since the next checks read the bytes. Bytes beyond `size` are cut off
  // and not summed, and the result is a view into the caller's bytes, valid only as long as they
  // are.
  if (packet.size() < size)
    return Refused(LinkFailure::kTruncated, {std::to_string(packet.size()), std::to_string(size)});
  packet = packet.first(size);
  if (packet[0] != kPacketStart) return Refused(LinkFailure::kNotAPacket);
  if (!ChecksumHolds(packet)) return Refused(LinkFailure::kBadChecksum);
  return packet;
}

Result<LinkHeader, LinkError> ParsePicture(std::span<const std::uint8_t> packet) {
  if (ReadUintBE(packet, kHeightAt, 2) != kPictureHeight ||
      ReadUintBE(packet, kWidthAt, 2) != kPictureWidth ||
      !Holds(packet, kLayoutAt, kPictureLayout) ||
      ReadUintBE(packet, kColoursAt, 2) != kPictureColours ||
      ReadUintBE(packet, kSheetsAt, 2) != kPictureSheets)
    return Refused(LinkFailure::kBadHeader);
  // The name ends at the first 0xFF or, when there is none, at the field's end: "Picture1" fills
  // all 8 bytes and has no filler after it.
  const auto name_field = packet.subspan(kNameAt, kNameSize);
  const auto name = name_field.first(static_cast<std::size_t>(
      std::find(name_field.begin(), name_field.end(), link_facts::kEmptyField) -
      name_field.begin()));
  const std::optional<int> memory =
      PictureMemoryNamed({reinterpret_cast<const char*>(name.data()), name.size()});
  if (!memory) return Refused(LinkFailure::kBadPictureName, {Shown(name)});
  return LinkHeader{HeaderKind::kPicture, *memory, 0};
}

Result<LinkHeader, LinkError> ParseBackup(std::span<const std::uint8_t> packet) {
  const std::uint32_t size = ReadUintBE(packet, kBackupSizeAt, 4);
  // The size field counts the data part's ':' and checksum as well: 1002 announces an image of
  // 1000 bytes. Sizes 0 and 1 are refused before the subtraction, which is unsigned and would wrap
  // to a huge number; size 2 is an empty image.
  if (size < 2) return Refused(LinkFailure::kBadHeader);
  const std::size_t image_size = size - 2;
  if (image_size > kBackupImageLimit)
    return Refused(LinkFailure::kBackupTooBig,
                   {std::to_string(image_size), std::to_string(kBackupImageLimit)});
  return LinkHeader{HeaderKind::kBackup, 0, image_size};
}

Result<LinkHeader, LinkError> ParseCapture(std::span<const std::uint8_t> packet) {
  // Height, width and number of sheets are single bytes here, unlike the two-byte fields of a
  // picture's header.
  if (packet[kCaptureHeightAt] != kPictureHeight || packet[kCaptureWidthAt] != kPictureWidth ||
      packet[kCaptureMarkAt] != kCaptureMark || !Holds(packet, kCaptureLayoutAt, kCaptureLayout) ||
      packet[kCaptureSheetsAt] != kCaptureDataParts)
    return Refused(LinkFailure::kBadHeader);
  return LinkHeader{HeaderKind::kCapture, 0, 0};
}

}  // namespace

std::string LinkError::Message() const {
  // `failure` must be a real failure and not kCount, which would index one past the table.
  return FillText(kFailureTexts[static_cast<std::size_t>(failure)], words);
}

std::uint8_t AnswerTo(const LinkError& error) {
  // Failures not named here, such as a cut-off packet or an unexpected data part, are answered as
  // a bad header.
  switch (error.failure) {
    case LinkFailure::kBadChecksum:
      return kLinkBadChecksum;
    case LinkFailure::kUnknownType:
    case LinkFailure::kBackupTooBig:
      return kLinkUnsupported;
    default:
      return kLinkBadHeader;
  }
}

// The two's complement of the sum's low byte: 0x01 and 0x02 add up to 0x03 and give 0xFD. When the
// low byte is 0, 0x100 is cut to 0x00 by the cast.
std::uint8_t Checksum(std::span<const std::uint8_t> between) {
  const unsigned sum = std::accumulate(between.begin(), between.end(), 0u);
  return static_cast<std::uint8_t>(0x100u - (sum & 0xFFu));
}

bool ChecksumHolds(std::span<const std::uint8_t> packet) {
  // Sums the checksum byte along with the rest, which must come to 0 modulo 256: 0x01 + 0x02 +
  // 0xFD = 0x100. The first byte is skipped whatever it is, which ParseCaptureDataPart makes use
  // of.
  return !packet.empty() && Checksum(packet.subspan(1)) == 0;
}

std::size_t HeaderLength(std::span<const std::uint8_t> start) {
  // Needs the first 3 bytes to tell a capture; with fewer the answer is kHeaderSize. "DD" is known
  // here so that its header is measured rightly, although ParseHeader then refuses its type.
  return Holds(start, 1, kCaptureType) || Holds(start, 1, kMonoCaptureType) ? kCaptureHeaderSize
                                                                            : kHeaderSize;
}

LinkPacket PictureHeader(int memory) {
  LinkPacket packet = EmptyPacket(kHeaderSize);
  Put(packet, kTypeAt, kPictureType);
  PutBE16(&packet[kHeightAt], kPictureHeight);
  PutBE16(&packet[kWidthAt], kPictureWidth);
  Put(packet, kNameAt, "Picture");
  // "Picture" takes 7 of the name's 8 bytes and the digit the last. The clamp keeps the name one
  // that ParsePicture accepts: memory 9 would be written as Picture6.
  packet[kNameAt + 7] =
      static_cast<std::uint8_t>('0' + std::clamp(memory, kFirstPictureMemory, kLastPictureMemory));
  Put(packet, kLayoutAt, kPictureLayout);
  PutBE16(&packet[kColoursAt], kPictureColours);
  PutBE16(&packet[kSheetsAt], kPictureSheets);
  return Sealed(packet);
}

LinkPacket EndHeader() {
  LinkPacket packet = EmptyPacket(kHeaderSize);
  Put(packet, kTypeAt, kEndType);
  return Sealed(packet);
}

LinkPacket BackupHeader(std::size_t image_size) {
  LinkPacket packet = EmptyPacket(kHeaderSize);
  Put(packet, kTypeAt, kBackupType);
  // Two more than the image, for the data part's ':' and checksum; ParseBackup takes them off
  // again.
  PutBE32(&packet[kBackupSizeAt], static_cast<std::uint32_t>(image_size + 2));
  Put(packet, kNameAt, kBackupName);
  Put(packet, kLayoutAt, link_facts::kCapturedBackupModel);
  // The model field runs from offset 27 to 33, right up to the options at 34, so a longer model
  // code would be overwritten by them.
  static_assert(link_facts::kCapturedBackupModel.size() <= kModelSize);
  std::copy(link_facts::kCapturedBackupOptions.begin(), link_facts::kCapturedBackupOptions.end(),
            packet.begin() + kBackupOptionsAt);
  return Sealed(packet);
}

LinkPacket CaptureHeader() {
  LinkPacket packet = EmptyPacket(kCaptureHeaderSize);
  Put(packet, 1, kCaptureType);
  packet[kCaptureHeightAt] = kPictureHeight;
  packet[kCaptureWidthAt] = kPictureWidth;
  packet[kCaptureMarkAt] = kCaptureMark;
  Put(packet, kCaptureLayoutAt, kCaptureLayout);
  packet[kCaptureSheetsAt] = kCaptureDataParts;
  return Sealed(packet);
}

Result<LinkHeader, LinkError> ParseHeader(std::span<const std::uint8_t> packet) {
  auto framed = Framed(packet, HeaderLength(packet));
  if (!framed) return Fail(std::move(framed).error());
  // From here the packet is exactly its header's length, so the parsers below can read their fixed
  // offsets without further length checks.
  packet = *framed;
  if (Holds(packet, kTypeAt, kPictureType)) return ParsePicture(packet);
  if (Holds(packet, kTypeAt, kEndType)) return LinkHeader{HeaderKind::kEnd, 0, 0};
  if (Holds(packet, kTypeAt, kBackupType)) return ParseBackup(packet);
  if (Holds(packet, 1, kCaptureType)) return ParseCapture(packet);
  // "DD" ends up here too, named by its two letters.
  return Refused(LinkFailure::kUnknownType, {TypeName(packet)});
}

LinkPacket PictureDataPart(int colour, const PlaneOrderBytes& plane) {
  LinkPacket packet(kPictureDataPartSize);
  packet[0] = kPacketStart;
  // Sheet and colour take two bytes each, high byte first, so colour 3 is 0x00 0x03; the plane
  // starts at offset 5.
  PutBE16(&packet[1], kPictureSheets);
  PutBE16(&packet[3], static_cast<std::uint32_t>(colour));
  std::copy(plane.begin(), plane.end(), packet.begin() + 5);
  return Sealed(packet);
}

Result<PlaneOrderBytes, LinkError> ParsePictureDataPart(std::span<const std::uint8_t> packet,
                                                        int colour) {
  auto framed = Framed(packet, kPictureDataPartSize);
  if (!framed) return Fail(std::move(framed).error());
  packet = *framed;
  const std::uint32_t sheet = ReadUintBE(packet, 1, 2), got = ReadUintBE(packet, 3, 2);
  // `colour` is the part the caller expects next. Parts carry their own number, so a repeated or
  // skipped one is caught here even though its checksum holds.
  if (sheet != kPictureSheets || got != static_cast<std::uint32_t>(colour))
    return Refused(LinkFailure::kBadDataPart,
                   {std::to_string(colour), std::to_string(sheet), std::to_string(got)});
  PlaneOrderBytes plane;
  std::copy_n(packet.begin() + 5, kPlaneBytes, plane.begin());
  return plane;
}

LinkPacket BackupDataPart(std::span<const std::uint8_t> image) {
  LinkPacket packet;
  packet.reserve(image.size() + 2);
  packet.push_back(kPacketStart);
  packet.insert(packet.end(), image.begin(), image.end());
  // The image alone is summed. An empty image gives the two bytes ':' and 0x00.
  packet.push_back(Checksum(image));
  return packet;
}

Result<std::vector<std::uint8_t>, LinkError> ParseBackupDataPart(
    std::span<const std::uint8_t> packet) {
  // The part carries no length of its own, so the caller must pass exactly the bytes the header
  // announced: the last one is taken as the checksum. The minimum of 2 keeps the range below from
  // running backwards when fewer bytes came.
  auto framed = Framed(packet, packet.size() < 2 ? 2 : packet.size());
  if (!framed) return Fail(std::move(framed).error());
  return std::vector<std::uint8_t>(framed->begin() + 1, framed->end() - 1);
}

LinkPacket CaptureDataPart(int colour_code, const PlaneOrderBytes& bytes, bool code_in_checksum) {
  LinkPacket packet(kCaptureDataPartSize);
  packet[0] = kPacketStart;
  packet[1] = static_cast<std::uint8_t>(colour_code);
  std::copy(bytes.begin(), bytes.end(), packet.begin() + 2);
  // Builds either form of the checksum, with the colour code in the sum or without it;
  // ParseCaptureDataPart takes both.
  const std::size_t from = code_in_checksum ? 1 : 2;
  packet.back() = Checksum(std::span(packet).subspan(from, packet.size() - 1 - from));
  return packet;
}

Result<CapturePart, LinkError> ParseCaptureDataPart(std::span<const std::uint8_t> packet,
                                                    int part_number) {
  if (packet.size() < kCaptureDataPartSize)
    return Refused(LinkFailure::kTruncated,
                   {std::to_string(packet.size()), std::to_string(kCaptureDataPartSize)});
  packet = packet.first(kCaptureDataPartSize);
  if (packet[0] != kPacketStart) return Refused(LinkFailure::kNotAPacket);
  // Framed accepts only one form of checksum, so the checks are made here. The second test starts
  // one byte later and thus skips the colour code: with code 2 and a plane of zeros, both 0xFE
  // (code summed) and 0x00 (code left out) pass.
  if (!ChecksumHolds(packet) && !ChecksumHolds(packet.subspan(1)))
    return Refused(LinkFailure::kBadChecksum);
  CapturePart part;
  part.colour_code = packet[1];
  // Keeps the code within 1 to 4, since PictureFromCapture uses it as a table index unchecked. A
  // capture part has no sheet field, so the message gets a fixed "1".
  if (part.colour_code < 1 ||
      part.colour_code >= static_cast<int>(link_facts::kCapturePlaneOfColourCode.size()))
    return Refused(LinkFailure::kBadDataPart,
                   {std::to_string(part_number), "1", std::to_string(part.colour_code)});
  std::copy_n(packet.begin() + 2, kPlaneBytes, part.bytes.begin());
  return part;
}

}  // namespace pixloom
