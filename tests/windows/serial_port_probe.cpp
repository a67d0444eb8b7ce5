// pixloom_serial_probe COMn: the Windows build's serial port against the
// calculator stand-in (pixloom_calculator_stand_in), which Wine reaches
// through a COM port mapped to its pseudo-terminal. Finds the port among
// those listed, then sends Picture1 as a calculator receives it: 0x16 for
// 0x13, then its header, its four planes and the end header, each answered
// 0x06; then a read that gets nothing. Exit status 0 when all of it went
// so. (Wine lets a COM port be opened twice, which Windows refuses, so "in
// use" is not tried here.)
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/link/serial_port.h"
#include "core/link/serial_ports.h"
#include "tests/support/link_literals.h"

using namespace pixloom;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

bool Failed(const std::string& what) {
  std::fprintf(stderr, "serial probe: %s\n", what.c_str());
  return false;
}

// Sends `bytes` and reads the one byte that answers them.
bool Exchange(SerialPort& port, const Bytes& bytes, std::uint8_t answer, const char* what) {
  if (Result<void, SerialError> written = port.Write(bytes); !written) {
    return Failed(written.error().Message());
  }
  std::uint8_t got = 0;
  const Result<std::size_t, SerialError> read = port.Read({&got, 1}, kPatience);
  if (!read) return Failed(read.error().Message());
  if (*read != 1) return Failed(std::string("no answer to ") + what);
  if (got != answer) return Failed(std::string("answer ") + std::to_string(got) + " to " + what);
  return true;
}

Bytes DataPart(std::uint8_t plane) {
  Bytes part{':', 0x00, 0x01, 0x00, plane};
  const Bytes bytes = testing::TestPlane(plane);
  part.insert(part.end(), bytes.begin(), bytes.end());
  unsigned sum = 0;
  for (std::size_t at = 1; at < part.size(); ++at) sum += part[at];
  part.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
  return part;
}

bool Probe(const std::string& name) {
  bool listed = false;
  for (const SerialPortInfo& port : ListSerialPorts()) {
    std::printf("serial probe: listed %s (%s)\n", port.name.c_str(), port.description.c_str());
    listed = listed || port.name == name;
  }
  if (!listed) return Failed(name + " is not listed");
  Result<std::unique_ptr<SerialPort>, SerialError> opened = OpenSerialPort(name);
  if (!opened) return Failed(opened.error().Message());
  SerialPort& port = **opened;
  if (!Exchange(port, {0x16}, 0x13, "0x16")) return false;
  const Bytes header(testing::kPicture1Header.begin(), testing::kPicture1Header.end());
  if (!Exchange(port, header, 0x06, "the header")) return false;
  for (std::uint8_t plane = 1; plane <= 4; ++plane) {
    if (!Exchange(port, DataPart(plane), 0x06, "a data part")) return false;
  }
  const Bytes end(testing::kEndHeader.begin(), testing::kEndHeader.end());
  if (!Exchange(port, end, 0x06, "the end header")) return false;
  std::uint8_t more = 0;
  const Result<std::size_t, SerialError> nothing =
      port.Read({&more, 1}, std::chrono::milliseconds(200));
  if (!nothing) return Failed(nothing.error().Message());
  if (*nothing != 0) return Failed("a byte after the end");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pixloom_serial_probe COMn\n");
    return 2;
  }
  if (!Probe(argv[1])) return 1;
  std::printf("serial probe: Picture1 sent through %s\n", argv[1]);
  return 0;
}
