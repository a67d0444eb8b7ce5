// The serial port the link cable is plugged into: opened by name with the
// wire's settings, read with a timeout, written whole, closed when the port
// object goes. Each platform has its own (serial_port_posix.cpp,
// serial_port_win32.cpp).
//
// The port is raw and has no flow control of any kind; DTR and RTS are held
// off, as the cable does not use them. It is this program's alone while it
// is open: another open of it, by this or any other program that locks it
// too, fails as in use.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/link/link_facts.h"
#include "core/result.h"

namespace pixloom {

enum class StopBits { kOne, kTwo };

// The wire's settings: 8 data bits, no parity, always.
struct SerialSettings {
  std::uint32_t baud = link_facts::kBaud;
  // Two by default (link_facts.h): a receiving UART checks only the first,
  // so either side reads what two make.
  StopBits stop_bits = link_facts::kDefaultStopBits == 1 ? StopBits::kOne : StopBits::kTwo;
};

// "9600 baud, 8 data bits, no parity, 2 stop bits".
std::string SettingsText(const SerialSettings& settings);

// Why a port could not be opened or used. The texts, one a value, are in
// serial_port.cpp; each "{}" is filled with the port's name, then the
// error's detail.
enum class SerialFailure {
  kNoSuchPort,       // no device of that name, or nothing behind it
  kNotAllowed,       // detail: the group whose members may open it
  kInUse,            // another program has it open
  kNotASerialPort,   // the name is some other file
  kSettingsRefused,  // detail: the settings and the system's words
  kCablePulled,      // reading or writing failed: the cable or adapter is gone
  kFailed,           // detail: the system's words
  kCount,            // the number of failures, not one of them
};

struct SerialError {
  SerialFailure failure = SerialFailure::kFailed;
  std::string port;    // the name it was opened by
  std::string detail;  // see SerialFailure

  // "There is no serial port /dev/ttyUSB0: ..." and the like; names the port
  // and says what to do.
  std::string Message() const;
  friend bool operator==(const SerialError&, const SerialError&) = default;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Waits up to `timeout` for bytes to come, and gives what has come, up to
  // `out.size()`: as soon as there is one byte, without waiting for more.
  // 0 when nothing came in time. A timeout of 0 only takes what is there.
  virtual Result<std::size_t, SerialError> Read(std::span<std::uint8_t> out,
                                                std::chrono::milliseconds timeout) = 0;

  // Hands every byte to the system, which sends them at the wire's pace: the
  // last may still be on their way when it returns.
  virtual Result<void, SerialError> Write(std::span<const std::uint8_t> bytes) = 0;
};

// Opens the port `name`: a device's path on POSIX systems (/dev/ttyUSB0), a
// COM port's name on Windows (COM5, or \\.\COM12).
Result<std::unique_ptr<SerialPort>, SerialError> OpenSerialPort(
    const std::string& name, const SerialSettings& settings = {});

}  // namespace pixloom
