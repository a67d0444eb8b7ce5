// pixloom_calculator_stand_in NAME_FILE: the calculator stand-in as a
// program of its own, for a program that cannot share the tests' process
// (the Windows build under Wine, whose COM port is mapped to the stand-in's
// pseudo-terminal). It writes the pseudo-terminal's name into NAME_FILE,
// receives one transfer of Picture1 and checks it, and holds the line open
// until NAME_FILE is removed. Exit status 0 when the transfer was Picture1's
// header, its four planes (TestPlane 1 to 4) and the end header.
//
// pixloom_calculator_stand_in --jobs DIR JOB...: plays a calculator for one
// program's run after another on the same pseudo-terminal, whose name it
// writes into DIR/pty. Before job N it writes N into DIR/ready; after it,
// DIR/jobN.packets (each packet it received, then its answer) and
// DIR/jobN.done, or DIR/failed with why it stopped. It holds the line open
// until DIR/pty is removed. The jobs:
//   receive         receives a transfer, as a calculator in Receive mode;
//   receive-exists  the same, but answers the first header 0x21;
//   receive-checksum  the same, but answers the first data part 0x2B;
//   receive-hang-up   takes the first header and data part, then closes the
//                     line: the cable pulled out mid-transfer;
//   silent          answers nothing: no calculator at the cable's end;
//   send-pictures   sends Picture2 and Picture6 once the program has set the port;
//   send-picture    sends Picture3 alone, the same way;
//   send-backup     sends a backup of six pictures, the same way;
//   send-capture    sends a screen capture, the same way;
//   send-picture7   sends a picture named Picture7, which no memory is;
//   send-big-backup sends the header of a backup of 130,001 bytes, one
//                   more than a backup file holds.
// A job whose packet is refused stops the stand-in there, as failed.
// Exit status 0 when every job was played.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/builders.h"
#include "tests/support/calculator_stand_in.h"
#include "tests/support/link_literals.h"

using namespace pixloom::testing;

namespace {

constexpr auto kPatience = std::chrono::minutes(3);

// Writes `text` into `file` whole, so that a reader never sees half of it.
void Publish(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path written = file.string() + ".new";
  std::ofstream(written, std::ios::binary) << text;
  std::filesystem::rename(written, file);
}

// Holds the line open until `name_file` is removed: the other program reads
// the last answer, and may look for more.
void HoldUntilRemoved(const std::filesystem::path& name_file) {
  for (int wait = 0; wait < 3000 && std::filesystem::exists(name_file); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Three planes of the test patterns from `seed` on, and a blank fourth.
std::array<std::vector<std::uint8_t>, 4> PlanesFrom(std::uint8_t seed) {
  std::array<std::vector<std::uint8_t>, 4> planes;
  for (std::uint8_t c = 0; c < 3; ++c) planes[c] = TestPlane(static_cast<std::uint8_t>(seed + c));
  planes[3] = std::vector<std::uint8_t>(1024, 0);
  return planes;
}

// A screen capture whose blue sheet sets the top-left pixel alone, its
// orange sheet the bottom-right one, its white sheet every pixel.
std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> CaptureSheets() {
  std::vector<std::uint8_t> blue(1024, 0), orange(1024, 0), white(1024, 0xFF);
  blue[15 * 64 + 0] = 0x80;
  orange[0 * 64 + 63] = 0x01;
  return {{1, blue}, {4, orange}, {3, white}};
}

int PlayJobs(const std::filesystem::path& dir, const std::vector<std::string>& jobs) {
  CalculatorStandIn stand_in;
  stand_in.Patience(kPatience);
  stand_in.RepeatStart(std::chrono::seconds(3));
  std::size_t packets_before = 0;
  for (std::size_t at = 0; at < jobs.size(); ++at) {
    const std::string number = std::to_string(at + 1);
    const std::string& job = jobs[at];
    const auto ready = [&dir, number] { Publish(dir / "ready", number + "\n"); };
    const auto ready_now = [ready] {
      ready();
      return true;
    };
    if (job == "receive" || job == "receive-exists" || job == "receive-checksum") {
      stand_in.Then(ready_now);
      using Answers = std::vector<std::optional<std::uint8_t>>;
      stand_in.ReceiveTransfer(job == "receive" ? Answers{}
                               : job == "receive-exists"
                                   ? Answers{calculator::kExists}
                                   : Answers{calculator::kAccepted, calculator::kWrongChecksum});
    } else if (job == "receive-hang-up") {
      stand_in.Then(ready_now);
      stand_in.ReceiveTransfer({calculator::kAccepted, std::nullopt}).HangUp();
    } else if (job == "silent") {
      stand_in.Then(ready_now);
    } else if (job == "send-pictures") {
      stand_in.AwaitPortSet(ready).SendPictures(
          {StandInPicture{"Picture2", PlanesFrom(1)}, StandInPicture{"Picture6", PlanesFrom(7)}});
    } else if (job == "send-backup") {
      stand_in.AwaitPortSet(ready).SendBackup("GY355", BackupImage(SixPictures()));
    } else if (job == "send-capture") {
      stand_in.AwaitPortSet(ready).SendCapture(CaptureSheets());
    } else if (job == "send-picture") {
      stand_in.AwaitPortSet(ready).SendPictures({StandInPicture{"Picture3", PlanesFrom(4)}});
    } else if (job == "send-picture7") {
      stand_in.AwaitPortSet(ready).SendPictures({StandInPicture{"Picture7", PlanesFrom(1)}});
    } else if (job == "send-big-backup") {
      stand_in.AwaitPortSet(ready).SendBackup("GY355", std::vector<std::uint8_t>(130001, 0));
    } else {
      std::fprintf(stderr, "stand-in: no job '%s'\n", job.c_str());
      return 2;
    }
    stand_in.Then([&stand_in, &packets_before, &dir, number] {
      const std::vector<ReceivedPacket> packets = stand_in.Packets();
      std::string bytes;
      for (std::size_t p = packets_before; p < packets.size(); ++p) {
        bytes.append(packets[p].bytes.begin(), packets[p].bytes.end());
        if (packets[p].answer) bytes.push_back(static_cast<char>(*packets[p].answer));
      }
      packets_before = packets.size();
      Publish(dir / ("job" + number + ".packets"), bytes);
      Publish(dir / ("job" + number + ".done"), "played\n");
      return true;
    });
  }
  Publish(dir / "pty", stand_in.PortName() + "\n");
  stand_in.Start();
  const bool played = stand_in.Finish();
  if (!played) Publish(dir / "failed", stand_in.Failure() + "\n");
  HoldUntilRemoved(dir / "pty");
  if (!played) {
    std::fprintf(stderr, "stand-in: %s\n", stand_in.Failure().c_str());
    return 1;
  }
  std::printf("stand-in: %zu jobs played on %s\n", jobs.size(), stand_in.PortName().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--jobs") {
    return PlayJobs(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: pixloom_calculator_stand_in NAME_FILE\n"
                 "       pixloom_calculator_stand_in --jobs DIR JOB...\n");
    return 2;
  }
  const std::filesystem::path name_file = argv[1];
  CalculatorStandIn stand_in;
  stand_in.Patience(kPatience);
  stand_in.ReceiveTransfer();
  Publish(name_file, stand_in.PortName() + "\n");
  stand_in.Start();
  const bool played = stand_in.Finish();
  HoldUntilRemoved(name_file);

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
