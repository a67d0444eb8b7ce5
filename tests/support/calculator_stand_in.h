// A calculator at the other end of the link cable, for the tests: a
// pseudo-terminal whose slave the program opens as it would open
// /dev/ttyUSB0, and a thread that plays the calculator's side on the master
// from a script. POSIX only.
//
// Its packets are built and checked here by the link's own rules, apart
// from the program's protocol code, so that each stands as the other's
// check.
#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace pixloom::testing {

// The link's packets, each written byte by byte from the table of its
// fields.
namespace calculator {

inline constexpr std::uint8_t kStart = 0x16;
inline constexpr std::uint8_t kSkip = 0x15;
inline constexpr std::uint8_t kEstablished = 0x13;
inline constexpr std::uint8_t kAccepted = 0x06;
inline constexpr std::uint8_t kExists = 0x21;
inline constexpr std::uint8_t kRefused = 0x24;
inline constexpr std::uint8_t kWrongChecksum = 0x2B;
inline constexpr std::uint8_t kInvalidHeader = 0x51;
inline constexpr std::uint8_t kCommunicationError = 0x22;

inline constexpr std::size_t kHeaderSize = 50;
inline constexpr std::size_t kPlaneSize = 1024;
inline constexpr std::size_t kPictureDataSize = 1030;

// What makes `bytes` (everything after the ':') add up to 0 modulo 256.
std::uint8_t Checksum(std::span<const std::uint8_t> bytes);
// Whether a packet (from its ':' to its checksum) adds up.
bool ChecksumAddsUp(std::span<const std::uint8_t> packet);

std::vector<std::uint8_t> PictureHeader(const std::string& name);
std::vector<std::uint8_t> PictureData(int sheet, int plane, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EndHeader();
// `model` is padded to 7 bytes with 0xFF; the size field is image + 2.
std::vector<std::uint8_t> BackupHeader(const std::string& model, std::size_t image_size,
                                       std::array<std::uint8_t, 6> options);
std::vector<std::uint8_t> BackupData(std::span<const std::uint8_t> image);
std::vector<std::uint8_t> CaptureHeader();
// With `colour_in_checksum` false, the checksum leaves the colour code out,
// as some calculators' do.
std::vector<std::uint8_t> CaptureData(std::uint8_t colour, std::span<const std::uint8_t> bytes,
                                      bool colour_in_checksum = true);

}  // namespace calculator

// A picture memory the stand-in sends: its name and its four planes, each
// of 1,024 bytes, data parts 1 to 4.
struct StandInPicture {
  std::string name;
  std::array<std::vector<std::uint8_t>, 4> planes;
};

// A packet the stand-in received: its bytes, whether they add up, and what
// it answered (nothing, or a byte).
struct ReceivedPacket {
  std::vector<std::uint8_t> bytes;
  bool checksum_ok = false;
  std::optional<std::uint8_t> answer;
};

class CalculatorStandIn {
 public:
  CalculatorStandIn();
  ~CalculatorStandIn();
  CalculatorStandIn(const CalculatorStandIn&) = delete;
  CalculatorStandIn& operator=(const CalculatorStandIn&) = delete;

  // The slave's name, /dev/pts/N.
  const std::string& PortName() const { return port_name_; }

  // How long a step waits for a byte before it gives up: long, so that only
  // a broken test meets it; longer for a program that starts slowly (one
  // under Wine). Before Start.
  void Patience(std::chrono::milliseconds wait) { patience_ = wait; }

  // The script, built before Start and played in order.

  // Every byte after this is written alone, `delay` after the one before:
  // for tests of reads that get part of a packet.
  CalculatorStandIn& PaceBytes(std::chrono::microseconds delay);
  // From here on, a send's 0x16 is written again every `every` until 0x13
  // comes, for a receiver that opens the port after the stand-in is ready
  // and clears what came before; a late 0x13 among the answers that follow
  // is passed over.
  CalculatorStandIn& RepeatStart(std::chrono::milliseconds every);
  // Waits for a program to open the port: puts back the stand-in's own
  // settings of the line, calls `ready`, then waits until the settings are
  // the program's and have stayed so for a moment. For a send to a program
  // that receives, which says nothing before the calculator does.
  CalculatorStandIn& AwaitPortSet(std::function<void()> ready);
  // Runs `step` in its turn; false stops the script there.
  CalculatorStandIn& Then(std::function<bool()> step);
  // Receives one transfer: waits for 0x16 or 0x15, answers 0x13, then takes
  // headers and the data parts each implies until the end header. Each
  // packet is answered with the next of `answers` (nothing where it holds
  // nothing); once they run out, with 0x06, or 0x2B where the checksum is
  // wrong, or 0x24 for a type it does not know. Any answer but 0x06 and
  // 0x21 ends the transfer, and so does no answer. After 0x21 it reads the
  // sender's choice and answers 0x06: the data parts follow an overwrite
  // (0x06), the next header a skip (0x15).
  CalculatorStandIn& ReceiveTransfer(std::vector<std::optional<std::uint8_t>> answers = {});
  // Sends a transfer of pictures and the end header, as a calculator does.
  CalculatorStandIn& SendPictures(std::vector<StandInPicture> pictures);
  // Sends a backup: its header and one data part, no end header.
  CalculatorStandIn& SendBackup(const std::string& model, std::vector<std::uint8_t> image,
                                std::array<std::uint8_t, 6> options = {0, 0, 8, 0, 0, 0});
  // Sends a screen capture: its header and one data part a colour code with
  // its 1,024 bytes, no end header.
  CalculatorStandIn& SendCapture(
      std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> colours,
      bool colour_in_checksum = true);
  // Sends these bytes as they are (garbage, half a packet, a lone 0x16).
  CalculatorStandIn& Send(std::vector<std::uint8_t> bytes);
  // Receives `count` bytes, whatever they are.
  CalculatorStandIn& Expect(std::size_t count);
  // Closes the master: the cable pulled out.
  CalculatorStandIn& HangUp();

  // Plays the script in its thread.
  void Start();
  // Waits for the script's end: true when every step was played, else
  // Failure() says where it stopped.
  bool Finish();

  // Read after Finish.
  std::vector<std::uint8_t> Received() const;
  std::vector<ReceivedPacket> Packets() const;
  // The answers the program gave the stand-in's packets, 0x13 first.
  std::vector<std::uint8_t> AnswersHeard() const;
  std::string Failure() const;

 private:
  using Step = std::function<bool()>;

  void Play();
  bool WriteAll(std::span<const std::uint8_t> bytes);
  std::optional<std::uint8_t> ReadByte();
  std::optional<std::uint8_t> ReadByteWithin(std::chrono::milliseconds wait);
  bool StartTransfer();
  bool PortIsSet();
  bool ReadInto(std::vector<std::uint8_t>& bytes, std::size_t count);
  bool Fails(const std::string& why);
  bool Receive(std::vector<std::optional<std::uint8_t>> answers);
  bool SendTransfer(const std::vector<std::vector<std::uint8_t>>& packets, bool ends_with_end);

  int master_ = -1;
  int slave_ = -1;
  std::string port_name_;
  std::vector<Step> steps_;
  std::thread player_;
  std::atomic<bool> stop_{false};
  std::chrono::microseconds pace_{0};
  std::chrono::milliseconds repeat_start_{0};
  termios own_mode_{};
  std::chrono::milliseconds patience_{std::chrono::seconds(20)};
  bool played_all_ = false;

  mutable std::mutex mutex_;
  std::vector<std::uint8_t> received_;
  std::vector<ReceivedPacket> packets_;
  std::vector<std::uint8_t> heard_;
  std::string failure_;
};

}  // namespace pixloom::testing
