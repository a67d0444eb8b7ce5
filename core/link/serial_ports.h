// The serial ports that are there, each with what the system knows of it,
// for the user to choose from. Each platform has its own listing
// (serial_ports_posix.cpp, serial_ports_win32.cpp).
#pragma once

#include <string>
#include <vector>

namespace pixloom {

struct SerialPortInfo {
  // What OpenSerialPort takes: /dev/ttyUSB0, COM5.
  std::string name;
  // Other names of the same port: on Linux its links in /dev/serial/by-id/,
  // which keep naming the same adapter whichever order they were plugged in.
  std::vector<std::string> aliases;
  // What the system says of it, or empty: the adapter's maker and product
  // and its driver on Linux ("FTDI FT232R USB UART, driver ftdi_sio"), the
  // device behind the name on Windows ("\Device\Serial0").
  std::string description;
  friend bool operator==(const SerialPortInfo&, const SerialPortInfo&) = default;
};

// The ports there are, sorted by name.
std::vector<SerialPortInfo> ListSerialPorts();

// Where a POSIX system's listing looks: its devices and, on Linux, the
// kernel's view of them. Elsewhere than / for tests.
struct SerialPortTree {
  std::string dev = "/dev";
  std::string sys = "/sys";
};

// The POSIX listing over `tree`: every port that a link in
// DEV/serial/by-id/ names, and DEV/ttyUSB*, DEV/ttyACM*.
std::vector<SerialPortInfo> ListSerialPortsIn(const SerialPortTree& tree);

}  // namespace pixloom
