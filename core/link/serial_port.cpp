/*
 * Turns a serial failure and the wire's settings into the words a user reads, with the failure's
 * own value as the index of its sentence.
 */
#include "core/link/serial_port.h"

#include <iterator>
#include <string_view>

#include "core/error_text.h"

// What the platforms' serial ports share (serial_port_posix.cpp,
// serial_port_win32.cpp).
namespace pixloom {
namespace {

// In the order of SerialFailure: "{}" is the port's name, then the detail.
constexpr std::string_view kSerialTexts[] = {
    "There is no serial port {}: plug the link cable's adapter in, or name one of the ports "
    "that are there.",
    "You may not open the serial port {}: join the group '{}' (sudo usermod -aG {} $USER), then "
    "log out and in again.",
    "The serial port {} is in use by another program: close that program, then try again.",
    "{} is not a serial port: name the port the link cable's adapter is plugged into.",
    "The serial port {} refused the settings {}.",
    "The serial port {} stopped working: was the link cable or its adapter pulled out? Plug it "
    "in again, then start the transfer again.",
    "The serial port {} failed: {}.",
};
// The array takes its size from its entries, so a failure added without a text stops the build;
// two texts in swapped order would still pass.
static_assert(std::size(kSerialTexts) == static_cast<std::size_t>(SerialFailure::kCount),
              "one text for each failure");

}  // namespace

std::string SettingsText(const SerialSettings& settings) {
  // Data bits and parity are not in the settings: each platform's port sets them itself, so a
  // change there needs one here.
  return std::to_string(settings.baud) + " baud, " + std::to_string(link_facts::kDataBits) +
         " data bits, no parity, " +
         (settings.stop_bits == StopBits::kOne ? "1 stop bit" : "2 stop bits");
}

std::string SerialError::Message() const {
  // The detail is given twice for kNotAllowed, whose text has three gaps: port, then "dialout" as
  // the group and again in the command.
  const std::string words[] = {port, detail, detail};
  return FillText(kSerialTexts[static_cast<std::size_t>(failure)], words);
}

}  // namespace pixloom
