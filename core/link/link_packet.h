// The calculator link's packets, built and parsed: the control bytes, the
// checksum, the 50-byte headers (a picture, the end, a backup), the screen
// capture's 40-byte header, and the data parts each header announces. Pure
// functions over bytes; the transfer (link_transfer.h) strings them
// together and a driver moves them over a port.
//
// Every packet begins with ':' and ends with its checksum: the two's
// complement of the 8-bit sum of every byte between, so that those bytes
// and the checksum add up to 0 modulo 256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/picture.h"
#include "core/result.h"

namespace pixloom {

// The control bytes, each one byte on the wire between the packets.
inline constexpr std::uint8_t kLinkStart = 0x16;         // sender: start a transfer
inline constexpr std::uint8_t kLinkProgramStart = 0x15;  // sender: start, from a program
inline constexpr std::uint8_t kLinkSkip = 0x15;          // sender, after 0x21: no, skip it
inline constexpr std::uint8_t kLinkEstablished = 0x13;   // receiver: the answer to a start
inline constexpr std::uint8_t kLinkAccepted = 0x06;      // receiver: header or data part taken
inline constexpr std::uint8_t kLinkOverwrite = 0x06;     // sender, after 0x21: yes, overwrite
inline constexpr std::uint8_t kLinkExists = 0x21;        // receiver: already there; overwrite?
inline constexpr std::uint8_t kLinkUnsupported = 0x24;   // receiver: type not taken, or no memory
inline constexpr std::uint8_t kLinkBadChecksum = 0x2B;   // receiver: wrong checksum, it ends
inline constexpr std::uint8_t kLinkBadHeader = 0x51;     // receiver: header not valid
inline constexpr std::uint8_t kLinkCommError = 0x22;     // either: start again from 0x16
inline constexpr std::uint8_t kPacketStart = ':';        // begins every header and data part

inline constexpr std::size_t kHeaderSize = 50;
inline constexpr std::size_t kCaptureHeaderSize = 40;
// ':', sheet and colour (two bytes each), a plane, the checksum.
inline constexpr std::size_t kPictureDataPartSize = 1 + 4 + kPlaneBytes + 1;  // 1,030
// ':', the colour code, a plane, the checksum.
inline constexpr std::size_t kCaptureDataPartSize = 1 + 1 + kPlaneBytes + 1;  // 1,027
inline constexpr int kCaptureDataParts = 3;
// The first bytes of a header that tell its length: ':' and the type.
inline constexpr std::size_t kHeaderLengthKnownAfter = 3;

using LinkPacket = std::vector<std::uint8_t>;

// Why a packet was refused or a transfer ended. The texts, one a value, are
// in link_packet.cpp; each "{}" is filled with the error's words in order.
enum class LinkFailure {
  kNotAPacket,          // the first byte is not ':'
  kTruncated,           // words: the bytes that came, the packet's length
  kBadChecksum,         // a packet received does not add up to 0
  kUnknownType,         // words: the header's type, as "TXT PG"
  kBadHeader,           // a header of a type taken, with fields that do not fit it
  kBadPictureName,      // words: the name, as received
  kBackupTooBig,        // words: the image's bytes, the limit
  kBadDataPart,         // words: the part's number, its sheet, its colour
  kNoPictureMemory,     // words: the data name of a picture file's picture
  kBackupNotSent,       // a backup file given to send
  kNoAnswer,            // no 0x13 to the start
  kStopped,             // the other side went quiet in the middle
  kRefused,             // 0x24; words: the item
  kChecksumRefused,     // 0x2B; words: the item
  kHeaderRefused,       // 0x51; words: the item
  kCommunicationError,  // 0x22 from the other side
  kUnexpectedAnswer,    // words: the byte, as "0x41", the item
  kCount,               // the number of failures, not one of them
};

struct LinkError {
  LinkFailure failure = LinkFailure::kNotAPacket;
  std::vector<std::string> words;  // what fills the text's "{}"s, in order

  std::string Message() const;
  friend bool operator==(const LinkError&, const LinkError&) = default;
};

// The answer a receiver gives to a packet refused with `error`: 0x2B for a
// wrong checksum, 0x24 for a type it does not take or a backup too big for
// it, 0x51 for anything else.
std::uint8_t AnswerTo(const LinkError& error);

// The checksum of the bytes between ':' and the checksum.
std::uint8_t Checksum(std::span<const std::uint8_t> between);
// True when the bytes after `packet`'s first byte add up to 0 modulo 256.
bool ChecksumHolds(std::span<const std::uint8_t> packet);

// The length of the header whose first bytes are `start`: 40 for a screen
// capture's ("DC", "DD"), else 50; known once kHeaderLengthKnownAfter bytes
// have come, 50 before.
std::size_t HeaderLength(std::span<const std::uint8_t> start);

// --- Headers ----------------------------------------------------------------

// Picture memory 1 to 6 as "Picture1" to "Picture6" (a number outside is
// taken as the nearest), 128 x 64, four colours, one sheet.
LinkPacket PictureHeader(int memory);
// ':', "END", 0xFF to the checksum.
LinkPacket EndHeader();
// A backup of `image_size` bytes, with the captured backup's model code and
// option bytes (link_facts.h).
LinkPacket BackupHeader(std::size_t image_size);
// A colour screen capture's 40-byte header.
LinkPacket CaptureHeader();

enum class HeaderKind { kPicture, kEnd, kBackup, kCapture };
struct LinkHeader {
  HeaderKind kind = HeaderKind::kEnd;
  int memory = 0;              // a picture's: 1 to 6
  std::size_t image_size = 0;  // a backup's: the bytes of its data part's image
  friend bool operator==(const LinkHeader&, const LinkHeader&) = default;
};

// A header of kHeaderSize or kCaptureHeaderSize bytes, as HeaderLength
// tells from its start. A header of a type the program does not take is
// refused with kUnknownType and the type's name; a picture's name is
// checked against Picture1 to Picture6, and a backup's size against the
// backup file's image limit.
Result<LinkHeader, LinkError> ParseHeader(std::span<const std::uint8_t> packet);

// --- Data parts -------------------------------------------------------------

using PlaneOrderBytes = std::array<std::uint8_t, kPlaneBytes>;  // in the plane byte order

// A picture's data part: sheet 1, colour `colour` (1 to 4), the plane.
LinkPacket PictureDataPart(int colour, const PlaneOrderBytes& plane);
// The plane of a picture's data part `colour` (1 to 4); its sheet must be 1
// and its colour `colour`.
Result<PlaneOrderBytes, LinkError> ParsePictureDataPart(std::span<const std::uint8_t> packet,
                                                        int colour);

// A backup's one data part: ':', the image, the checksum.
LinkPacket BackupDataPart(std::span<const std::uint8_t> image);
// The image of a backup's data part of image_size + 2 bytes.
Result<std::vector<std::uint8_t>, LinkError> ParseBackupDataPart(
    std::span<const std::uint8_t> packet);

// A capture's data part: ':', the colour code (1 to 4), the plane in the
// capture's own order, the checksum, which some senders take over the code
// and the plane and others over the plane alone.
LinkPacket CaptureDataPart(int colour_code, const PlaneOrderBytes& bytes, bool code_in_checksum);
struct CapturePart {
  int colour_code = 0;
  PlaneOrderBytes bytes{};  // in the capture's own order (link_facts::CapturePlaneByte)
};
// Data part `part_number` (1 to 3, for the message) of a capture; either
// checksum is taken, and the colour code must be 1 to 4.
Result<CapturePart, LinkError> ParseCaptureDataPart(std::span<const std::uint8_t> packet,
                                                    int part_number);

}  // namespace pixloom
