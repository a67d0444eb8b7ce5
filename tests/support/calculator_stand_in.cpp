/*
 * Plays one end of a serial link over a pseudo-terminal, so that a program opening the slave can
 * be tested with no device attached. The functions in the calculator namespace lay out packets and
 * their checksums, and the chainable methods queue closures in steps_. Start gives that queue to
 * one thread, where Play runs the closures in order until one returns false. Sending goes through
 * WriteAll and reading through ReadByteWithin, which wait in short slices so that the destructor
 * can stop the thread through stop_. The logs filled on that thread are guarded by mutex_.
 */
#include "tests/support/calculator_stand_in.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace pixloom::testing {
namespace calculator {
namespace {

void Text(std::vector<std::uint8_t>& packet, const std::string& text) {
  packet.insert(packet.end(), text.begin(), text.end());
}

// `until` is a length counted from the ':' at index 0, so it is also the offset of the next field.
// A packet already that long is left as it is.
void Fill(std::vector<std::uint8_t>& packet, std::size_t until) {
  while (packet.size() < until) packet.push_back(0xFF);
}

void HighFirst16(std::vector<std::uint8_t>& packet, unsigned value) {
  packet.push_back(static_cast<std::uint8_t>(value >> 8));
  packet.push_back(static_cast<std::uint8_t>(value));
}

// Appends the checksum of everything after the ':'.
std::vector<std::uint8_t> Sealed(std::vector<std::uint8_t> packet) {
  // The ':' is left out of the sum. The checksum takes the last place: a header filled to 49 bytes
  // ends at 50, which is kHeaderSize.
  packet.push_back(Checksum(std::span(packet).subspan(1)));
  return packet;
}

}  // namespace

// A sum of 0x123 keeps 0x23 and gives 0xDD, and 0x23 + 0xDD = 0x100. When the low byte is already
// 0, the result 0x100 is cut to 0 by the cast.
std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (std::uint8_t byte : bytes) sum += byte;
  return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

bool ChecksumAddsUp(std::span<const std::uint8_t> packet) {
  // Without at least one byte after the ':' there is no checksum to test, and an empty sum would
  // otherwise pass as 0.
  if (packet.size() < 2) return false;
  unsigned sum = 0;
  for (std::uint8_t byte : packet.subspan(1)) sum += byte;
  return (sum & 0xFF) == 0;
}

std::vector<std::uint8_t> PictureHeader(const std::string& name) {
  std::vector<std::uint8_t> packet{':'};
  Text(packet, "IMG");
  packet.push_back(0x00);
  Text(packet, "PC");
  HighFirst16(packet, 64);
  HighFirst16(packet, 128);
  // The name takes bytes 11 to 18. A longer one is cut to 8 characters, since a ninth would push
  // every later field out of place.
  Text(packet, name.substr(0, 8));
  Fill(packet, 19);
  Fill(packet, 27);
  Text(packet, "DRUWF");
  // These two numbers land at bytes 32 and 34, where Receive reads them back and multiplies them:
  // 4 x 1 means four data parts follow the header.
  HighFirst16(packet, 4);
  HighFirst16(packet, 1);
  Fill(packet, 49);
  return Sealed(std::move(packet));
}

// With 1,024 bytes of data the packet is 1 + 2 + 2 + 1,024 + 1 = 1,030 bytes long, which is
// kPictureDataSize. The length of `bytes` is not checked here.
std::vector<std::uint8_t> PictureData(int sheet, int plane, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> packet{':'};
  HighFirst16(packet, static_cast<unsigned>(sheet));
  HighFirst16(packet, static_cast<unsigned>(plane));
  packet.insert(packet.end(), bytes.begin(), bytes.end());
  return Sealed(std::move(packet));
}

std::vector<std::uint8_t> EndHeader() {
  std::vector<std::uint8_t> packet{':'};
  Text(packet, "END");
  Fill(packet, 49);
  return Sealed(std::move(packet));
}

std::vector<std::uint8_t> BackupHeader(const std::string& model, std::size_t image_size,
                                       std::array<std::uint8_t, 6> options) {
  std::vector<std::uint8_t> packet{':'};
  Text(packet, "MEM");
  packet.push_back(0x00);
  Text(packet, "BU");
  // The two extra bytes are the ':' and the checksum that BackupData puts around the image, so the
  // field gives the length of the whole data packet.
  const std::size_t size = image_size + 2;
  // Four bytes, highest first: a size of 0x00010203 is written as 00 01 02 03.
  for (int shift = 24; shift >= 0; shift -= 8) {
    packet.push_back(static_cast<std::uint8_t>(size >> shift));
  }
  Text(packet, "Backup");
  Fill(packet, 19);
  Fill(packet, 27);
  Text(packet, model.substr(0, 7));
  Fill(packet, 34);
  packet.insert(packet.end(), options.begin(), options.end());
  Fill(packet, 49);
  return Sealed(std::move(packet));
}

std::vector<std::uint8_t> BackupData(std::span<const std::uint8_t> image) {
  std::vector<std::uint8_t> packet{':'};
  packet.insert(packet.end(), image.begin(), image.end());
  return Sealed(std::move(packet));
}

std::vector<std::uint8_t> CaptureHeader() {
  std::vector<std::uint8_t> packet{':'};
  Text(packet, "DC");
  packet.push_back(0x40);
  packet.push_back(0x80);
  packet.push_back(0x11);
  Text(packet, "UWF");
  packet.push_back(3);
  // This header is shorter than the others: 39 bytes and the checksum make 40.
  Fill(packet, 39);
  return Sealed(std::move(packet));
}

std::vector<std::uint8_t> CaptureData(std::uint8_t colour, std::span<const std::uint8_t> bytes,
                                      bool colour_in_checksum) {
  std::vector<std::uint8_t> packet{':', colour};
  packet.insert(packet.end(), bytes.begin(), bytes.end());
  // The colour is at index 1 and is sent either way; starting at index 2 only keeps it out of the
  // sum. ChecksumAddsUp counts it, so it rejects such a packet unless the colour is 0.
  packet.push_back(Checksum(std::span(packet).subspan(colour_in_checksum ? 1 : 2)));
  return packet;
}

}  // namespace calculator

namespace {

using namespace calculator;

// How often a wait looks whether the stand-in is being stopped.
constexpr int kSliceMs = 20;

// An empty optional equals neither code, so a packet left unanswered ends the transfer too.
bool IsAnswerThatGoesOn(std::optional<std::uint8_t> answer) {
  return answer == kAccepted || answer == kExists;
}

unsigned HighFirst16At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<unsigned>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

CalculatorStandIn::CalculatorStandIn() {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  port_name_ = name;
  // Raw from the start, so that nothing the stand-in sends before the
  // program sets the port is echoed or changed. The stand-in keeps its slave
  // open, so that the master never reads as closed while the program opens
  // and closes the port.
  termios mode{};
  tcgetattr(slave_, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave_, TCSANOW, &mode);
  // The settings are read back rather than copied from `mode`, so that PortIsSet compares with
  // what the terminal really holds.
  tcgetattr(slave_, &own_mode_);
  // A blocking read or write on the master could hold the thread indefinitely; non-blocking calls
  // fail with EAGAIN instead, and the loops then poll for one slice and look at stop_.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

CalculatorStandIn::~CalculatorStandIn() {
  // The order matters: stop_ ends the thread's waits, the join makes sure that no step is still
  // using the descriptors, and only then are they closed.
  stop_ = true;
  if (player_.joinable()) player_.join();
  if (master_ >= 0) close(master_);
  close(slave_);
}

CalculatorStandIn& CalculatorStandIn::PaceBytes(std::chrono::microseconds delay) {
  // The pace changes when the step is played, not when it is queued, so steps queued earlier still
  // write at the former pace.
  steps_.push_back([this, delay] {
    pace_ = delay;
    return true;
  });
  return *this;
}

CalculatorStandIn& CalculatorStandIn::RepeatStart(std::chrono::milliseconds every) {
  steps_.push_back([this, every] {
    repeat_start_ = every;
    return true;
  });
  return *this;
}

CalculatorStandIn& CalculatorStandIn::AwaitPortSet(std::function<void()> ready) {
  steps_.push_back([this, ready = std::move(ready)] {
    // Settings left by an earlier program would make PortIsSet true at once. They are put back
    // before `ready` is called, since a program started by `ready` could otherwise have its own
    // settings overwritten.
    tcsetattr(slave_, TCSANOW, &own_mode_);
    ready();
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (!PortIsSet()) {
      if (stop_ || std::chrono::steady_clock::now() >= deadline) {
        return Fails("no program set the port");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    }
    // A program sets the line in several calls, and clears its input after
    // them.
    termios last{};
    tcgetattr(slave_, &last);
    // Fifteen equal looks in a row, 20 ms apart, make about 300 ms without a change; one
    // difference starts the count again. Both structs are zeroed first, so that memcmp does not
    // compare leftover bytes that tcgetattr never wrote.
    for (int still = 0; still < 15;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
      termios now{};
      tcgetattr(slave_, &now);
      still = std::memcmp(&now, &last, sizeof now) == 0 ? still + 1 : 0;
      last = now;
    }
    return true;
  });
  return *this;
}

CalculatorStandIn& CalculatorStandIn::Then(std::function<bool()> step) {
  steps_.push_back(std::move(step));
  return *this;
}

CalculatorStandIn& CalculatorStandIn::ReceiveTransfer(
    std::vector<std::optional<std::uint8_t>> answers) {
  steps_.push_back([this, answers = std::move(answers)] { return Receive(answers); });
  return *this;
}

CalculatorStandIn& CalculatorStandIn::SendPictures(std::vector<StandInPicture> pictures) {
  // The packets are built while the script is being written, so the step owns its data and the
  // caller's pictures need not outlive this call.
  std::vector<std::vector<std::uint8_t>> packets;
  for (const StandInPicture& picture : pictures) {
    packets.push_back(PictureHeader(picture.name));
    for (int plane = 0; plane < 4; ++plane) {
      packets.push_back(PictureData(1, plane + 1, picture.planes[static_cast<std::size_t>(plane)]));
    }
  }
  packets.push_back(EndHeader());
  steps_.push_back([this, packets = std::move(packets)] { return SendTransfer(packets, true); });
  return *this;
}

CalculatorStandIn& CalculatorStandIn::SendBackup(const std::string& model,
                                                 std::vector<std::uint8_t> image,
                                                 std::array<std::uint8_t, 6> options) {
  std::vector<std::vector<std::uint8_t>> packets{BackupHeader(model, image.size(), options),
                                                 BackupData(image)};
  steps_.push_back([this, packets = std::move(packets)] { return SendTransfer(packets, false); });
  return *this;
}

CalculatorStandIn& CalculatorStandIn::SendCapture(
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> colours,
    bool colour_in_checksum) {
  std::vector<std::vector<std::uint8_t>> packets{CaptureHeader()};
  for (const auto& [colour, bytes] : colours) {
    packets.push_back(CaptureData(colour, bytes, colour_in_checksum));
  }
  steps_.push_back([this, packets = std::move(packets)] { return SendTransfer(packets, false); });
  return *this;
}

CalculatorStandIn& CalculatorStandIn::Send(std::vector<std::uint8_t> bytes) {
  steps_.push_back([this, bytes = std::move(bytes)] { return WriteAll(bytes); });
  return *this;
}

CalculatorStandIn& CalculatorStandIn::Expect(std::size_t count) {
  // The bytes collected here are dropped, but ReadByteWithin has also logged them, so Received()
  // still shows them.
  steps_.push_back([this, count] {
    std::vector<std::uint8_t> bytes;
    return ReadInto(bytes, count);
  });
  return *this;
}

CalculatorStandIn& CalculatorStandIn::HangUp() {
  steps_.push_back([this] {
    close(master_);
    // The -1 makes later writes fail and later reads return nothing at once, and keeps the
    // destructor from closing the descriptor a second time.
    master_ = -1;
    return true;
  });
  return *this;
}

void CalculatorStandIn::Start() {
  // The thread walks steps_ without a lock, so nothing may be queued from here on. Calling this
  // again before Finish has joined the thread would terminate the program, as assigning over a
  // joinable std::thread does.
  player_ = std::thread([this] { Play(); });
}

bool CalculatorStandIn::Finish() {
  // The join is also what makes played_all_, a plain bool written by the thread, readable here
  // without a lock. Without a Start the result is false.
  if (player_.joinable()) player_.join();
  return played_all_;
}

std::vector<std::uint8_t> CalculatorStandIn::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<ReceivedPacket> CalculatorStandIn::Packets() const {
  std::lock_guard lock(mutex_);
  return packets_;
}

std::vector<std::uint8_t> CalculatorStandIn::AnswersHeard() const {
  std::lock_guard lock(mutex_);
  return heard_;
}

std::string CalculatorStandIn::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void CalculatorStandIn::Play() {
  for (const Step& step : steps_) {
    if (stop_ || !step()) return;
  }
  played_all_ = true;
}

// Returns false in every case, so that a step can record its reason and stop the script in one
// return statement. A later reason replaces an earlier one.
bool CalculatorStandIn::Fails(const std::string& why) {
  std::lock_guard lock(mutex_);
  failure_ = why;
  return false;
}

bool CalculatorStandIn::WriteAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (stop_) return Fails("stopped while writing");
    if (master_ < 0) return Fails("written after the hang-up");
    // When paced, one byte goes out per write, so that the reader can meet a packet in pieces;
    // otherwise the rest is offered whole and the kernel may take only part of it.
    const std::size_t most = pace_.count() > 0 ? 1 : bytes.size();
    const ssize_t put = write(master_, bytes.data(), most);
    if (put > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(put));
      if (pace_.count() > 0) std::this_thread::sleep_for(pace_);
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) {
      return Fails(std::string("write: ") + std::strerror(errno));
    }
    // The terminal's buffer is full until the program reads. patience_ does not limit this wait:
    // it goes on until there is room, a write error or stop_.
    pollfd wait{master_, POLLOUT, 0};
    poll(&wait, 1, kSliceMs);
  }
  return true;
}

// Terminal settings belong to the terminal and not to a descriptor, so slave_ shows what the
// program set through its own. A program whose flags and speeds equal own_mode_ goes unnoticed.
bool CalculatorStandIn::PortIsSet() {
  termios now{};
  if (tcgetattr(slave_, &now) != 0) return false;
  return now.c_cflag != own_mode_.c_cflag || now.c_iflag != own_mode_.c_iflag ||
         now.c_oflag != own_mode_.c_oflag || now.c_lflag != own_mode_.c_lflag ||
         cfgetispeed(&now) != cfgetispeed(&own_mode_) ||
         cfgetospeed(&now) != cfgetospeed(&own_mode_);
}

std::optional<std::uint8_t> CalculatorStandIn::ReadByte() { return ReadByteWithin(patience_); }

std::optional<std::uint8_t> CalculatorStandIn::ReadByteWithin(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!stop_ && master_ >= 0 && std::chrono::steady_clock::now() < deadline) {
    std::uint8_t byte = 0;
    // Reading one byte at a time leaves whatever follows in the terminal for the next step.
    const ssize_t got = read(master_, &byte, 1);
    if (got == 1) {
      std::lock_guard lock(mutex_);
      received_.push_back(byte);
      return byte;
    }
    if (got < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
    pollfd wait{master_, POLLIN, 0};
    poll(&wait, 1, kSliceMs);
  }
  return std::nullopt;
}

// `count` is the final length of `bytes`, not the number to add: a packet that already holds its
// ':' gets count - 1 more. patience_ starts afresh for each byte.
bool CalculatorStandIn::ReadInto(std::vector<std::uint8_t>& bytes, std::size_t count) {
  while (bytes.size() < count) {
    const std::optional<std::uint8_t> byte = ReadByte();
    if (!byte) {
      return Fails("got " + std::to_string(bytes.size()) + " of " + std::to_string(count) +
                   " bytes");
    }
    bytes.push_back(*byte);
  }
  return true;
}

bool CalculatorStandIn::Receive(std::vector<std::optional<std::uint8_t>> answers) {
  std::size_t next_answer = 0;
  // The scripted answer to a packet, else the calculator's own.
  const auto answer_for = [&](std::optional<std::uint8_t> own) {
    // One position serves headers and data parts alike, so scripted answers are used up in the
    // order the packets arrive. The sender's choice after 0x21 is not a packet and uses none.
    if (next_answer < answers.size()) return answers[next_answer++];
    return own;
  };
  for (;;) {
    const std::optional<std::uint8_t> byte = ReadByte();
    if (!byte) return Fails("no 0x16");
    if (*byte == kStart || *byte == kSkip) break;
  }
  if (!WriteAll(std::array{kEstablished})) return false;
  // One packet from its ':', answered.
  const auto take = [&](std::size_t size, bool header, ReceivedPacket& packet) {
    for (;;) {
      const std::optional<std::uint8_t> byte = ReadByte();
      if (!byte) return Fails("no packet");
      if (*byte == ':') break;
    }
    packet.bytes = {':'};
    if (!ReadInto(packet.bytes, size)) return false;
    packet.checksum_ok = ChecksumAddsUp(packet.bytes);
    std::uint8_t own = packet.checksum_ok ? kAccepted : kWrongChecksum;
    // Only a header whose checksum is right is judged by its type; a damaged one keeps the 0x2B
    // answer.
    if (header && packet.checksum_ok && std::memcmp(&packet.bytes[1], "IMG", 3) != 0 &&
        std::memcmp(&packet.bytes[1], "END", 3) != 0) {
      own = kRefused;
    }
    packet.answer = answer_for(own);
    if (packet.answer && !WriteAll(std::array{*packet.answer})) return false;
    std::lock_guard lock(mutex_);
    packets_.push_back(packet);
    return true;
  };
  for (;;) {
    ReceivedPacket header;
    if (!take(kHeaderSize, true, header)) return false;
    if (std::memcmp(&header.bytes[1], "END", 3) == 0 || !IsAnswerThatGoesOn(header.answer)) {
      return true;
    }
    if (header.answer == kExists) {
      const std::optional<std::uint8_t> choice = ReadByte();
      if (!choice) return Fails("no answer to 0x21");
      if (!WriteAll(std::array{kAccepted})) return false;
      if (*choice == kSkip) continue;
    }
    // For a picture header this is 4 x 1 = 4 data parts. If either number is 0, the next header is
    // expected straight away.
    const unsigned parts = HighFirst16At(header.bytes, 32) * HighFirst16At(header.bytes, 34);
    for (unsigned part = 0; part < parts; ++part) {
      ReceivedPacket data;
      if (!take(kPictureDataSize, false, data)) return false;
      if (data.answer != kAccepted) return true;
    }
  }
}

bool CalculatorStandIn::SendTransfer(const std::vector<std::vector<std::uint8_t>>& packets,
                                     bool ends_with_end) {
  const auto hear = [&]() -> std::optional<std::uint8_t> {
    const std::optional<std::uint8_t> answer = ReadByte();
    if (answer) {
      std::lock_guard lock(mutex_);
      heard_.push_back(*answer);
    }
    return answer;
  };
  if (!StartTransfer()) return false;
  for (std::size_t at = 0; at < packets.size(); ++at) {
    if (!WriteAll(packets[at])) return false;
    // A sender does not wait for an answer to the end header.
    if (ends_with_end && at + 1 == packets.size()) return true;
    // A 0x16 sent again may be answered after the transfer has started, so the extra 0x13 bytes
    // are skipped when repeating is on. They are still added to heard_.
    std::optional<std::uint8_t> answer = hear();
    while (repeat_start_.count() > 0 && answer == kEstablished) answer = hear();
    if (answer != kAccepted) return Fails("packet " + std::to_string(at) + " not accepted");
  }
  return true;
}

bool CalculatorStandIn::StartTransfer() {
  const auto deadline = std::chrono::steady_clock::now() + patience_;
  for (;;) {
    if (!WriteAll(std::array{kStart})) return false;
    // Without repeating, one 0x16 gets the whole of patience_. With it, each 0x16 gets one
    // interval, and the deadline is looked at only between intervals, so the last may run past it.
    const std::chrono::milliseconds wait = repeat_start_.count() > 0 ? repeat_start_ : patience_;
    // Whatever comes before 0x13 is not an answer to this transfer.
    const auto until = std::chrono::steady_clock::now() + wait;
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
      // The time left is worked out anew after each byte, so stray bytes cannot stretch the
      // interval. Less than a millisecond is cut to 0, which makes the read return nothing and
      // ends the interval.
      const std::optional<std::uint8_t> answer =
          ReadByteWithin(std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
      if (!answer) break;
      if (*answer == kEstablished || repeat_start_.count() == 0) {
        std::lock_guard lock(mutex_);
        heard_.push_back(*answer);
        if (*answer == kEstablished) return true;
        return Fails("no 0x13");
      }
    }
    if (repeat_start_.count() == 0 || std::chrono::steady_clock::now() >= deadline) {
      return Fails("no 0x13");
    }
  }
}

}  // namespace pixloom::testing
