// pixloom_calculator_stand_in NAME_FILE: the calculator stand-in as a
// program of its own, for a program that cannot share the tests' process
// (the Windows build under Wine, whose COM port is mapped to the stand-in's
// pseudo-terminal). It writes the pseudo-terminal's name into NAME_FILE,
// receives one transfer of Picture1 and checks it, and holds the line open
// until NAME_FILE is removed. Exit status 0 when the transfer was Picture1's
// header, its four planes (TestPlane 1 to 4) and the end header.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/calculator_stand_in.h"
#include "tests/support/link_literals.h"

using namespace pixloom::testing;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pixloom_calculator_stand_in NAME_FILE\n");
    return 2;
  }
  const std::filesystem::path name_file = argv[1];
  CalculatorStandIn stand_in;
  stand_in.Patience(std::chrono::minutes(2));
  stand_in.ReceiveTransfer();
  {
    const std::filesystem::path written = name_file.string() + ".new";
    std::ofstream(written) << stand_in.PortName() << "\n";
    std::filesystem::rename(written, name_file);
  }
  stand_in.Start();
  const bool played = stand_in.Finish();
  // The other program reads the last answer, and may look for more.
  for (int wait = 0; wait < 3000 && std::filesystem::exists(name_file); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  std::vector<std::vector<std::uint8_t>> expected{{kPicture1Header.begin(), kPicture1Header.end()}};
  for (std::uint8_t plane = 1; plane <= 4; ++plane) {
    expected.push_back(calculator::PictureData(1, plane, TestPlane(plane)));
  }
  expected.push_back({kEndHeader.begin(), kEndHeader.end()});
  const std::vector<ReceivedPacket> packets = stand_in.Packets();
  bool same = played && packets.size() == expected.size();
  for (std::size_t at = 0; same && at < packets.size(); ++at) {
    same = packets[at].bytes == expected[at] && packets[at].checksum_ok;
  }
  if (!same) {
    std::fprintf(stderr, "stand-in: %s; %zu packets received, %zu bytes in all\n",
                 played ? "the transfer differs" : stand_in.Failure().c_str(), packets.size(),
                 stand_in.Received().size());
    return 1;
  }
  std::printf("stand-in: Picture1 received whole on %s\n", stand_in.PortName().c_str());
  return 0;
}
