// What the link protocol's code takes as known, in one table: every fact a
// capture of a real calculator could still correct is here, with how sure
// it is ([C] confirmed by a capture or by several independent notes, [I]
// inferred, with the reason), so that such a correction is one line.
// The packets' own layout, which every capture shows, is in link_packet.*.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pixloom::link_facts {

// --- The wire -------------------------------------------------------------

// [C] 9600 baud, 8 data bits, no parity, no flow control.
inline constexpr int kBaud = 9600;
inline constexpr int kDataBits = 8;
// [I] The notes disagree on the stop bits (1 or 2); 2 is sent by default, as
// one note measured from the calculator, and a receiving UART checks only
// the first, so either is read. The user may choose 1.
inline constexpr int kDefaultStopBits = 2;

// --- Timing: the driver applies these; the state machines keep no clock ----

// [C] A calculator that sends gives up when 0x13 does not come within about
// 0.5 to 1 s: the PC must already be listening. A PC that sends waits this
// long for the 0x13 to its 0x16 before it tries again or gives up.
inline constexpr std::chrono::milliseconds kEstablishTimeout{1000};
// [C] About 2 s are allowed between the bytes of a packet.
inline constexpr std::chrono::milliseconds kByteGap{2000};
// [I] An answer to a header or a data part, and the next packet after an
// answer, are given as long as the gap between a packet's bytes: no note
// gives them a limit of their own.
inline constexpr std::chrono::milliseconds kAnswerTimeout = kByteGap;

// --- The transfer -----------------------------------------------------------

// [I] Whether the end header is answered: some receivers answer 0x06, some
// nothing. The sender reads an answer if one comes but does not wait for it;
// the receiver answers it.
inline constexpr bool kReceiverAnswersEndHeader = true;
// [I] After "already exists" (0x21) and the sender's 0x15 (skip), the
// receiver answers 0x06 and the sender goes on with its next item, as after
// 0x06 (overwrite) it goes on with the item's data parts.
inline constexpr bool kSkipIsAnswered = true;

// --- The picture ------------------------------------------------------------

// [I, strong] A picture file's colour block N is the picture header's data
// part N unchanged: the same byte order (confirmed), and the header record's
// lines are the header's fields in text. Block 4, which the program writes
// as zeros, is sent as it stands and not kept when received.
inline constexpr int kPictureDataParts = 4;
// [I] The wire header's fields that no capture shows filled: the group name
// (offsets 19-26) and the four options (36-43) are empty, 0xFF, as the
// header record's empty lines; the header record's "Communication SW:0" has
// no field on the wire.
inline constexpr std::uint8_t kEmptyField = 0xFF;

// --- The screen capture -----------------------------------------------------

// [I] Which picture plane a capture's colour code fills: codes 1 blue,
// 2 green, 3 white and 4 orange (the calculator's red) are confirmed; that
// blue, green and orange are the picture's planes 2, 3 and 1 and that the
// white sheet fills none is inferred from the colours' names. 0: none.
inline constexpr std::array<int, 5> kCapturePlaneOfColourCode = {0, 2, 3, 0, 1};

// [I] A capture's rows run the other way up from a picture memory's (its "U"
// against a picture's "DRU"): its plane bytes run as a picture's, byte
// columns from the right, but each column from the top row down. Capture
// byte n is the picture's plane byte (this) of the plane byte order.
constexpr int CapturePlaneByte(int n) {
  const int column = n / 64, row_from_top = n % 64;
  return 64 * column + (63 - row_from_top);
}

// --- The backup -------------------------------------------------------------

// [I, strong] A backup's data part is the memory image a backup file's data
// lines hold. The file is written with the header lines of the known backup
// file, whose capacity line no reader reads.
inline constexpr std::string_view kBackupFileCapacity = "65536";
// [C] The backup header's model code and option bytes, from the one capture
// (a smaller model of the same generation); a backup is never sent, so only
// test senders use them.
inline constexpr std::string_view kCapturedBackupModel = "GY355";
inline constexpr std::array<unsigned char, 6> kCapturedBackupOptions = {0, 0, 8, 0, 0, 0};

}  // namespace pixloom::link_facts
