// Transfers over the link, against the calculator stand-in on a
// pseudo-terminal that answers at once: what the program itself adds to a
// transfer, since a pseudo-terminal does not hold bytes to the baud rate.
//
// Goals (Release build): a picture's whole transfer (start, header, four
// data parts, end header) in at most 5 % of its wire time at 9600 baud,
// 4.3 s, so 0.22 s; a backup of 64 KiB in proportion to its wire time.
//
// Each repetition opens a new stand-in; its pseudo-terminal, the port and
// its thread are made before the clock starts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/link/link_items.h"
#include "core/link/link_session.h"
#include "core/link/serial_port.h"
#include "core/model/picture.h"
#include "tests/support/calculator_stand_in.h"
#include "tests/support/picture_cells.h"

namespace pixloom {
namespace {

using testing::BusyPicture;
using testing::CalculatorStandIn;
using testing::StandInPicture;

std::unique_ptr<SerialPort> Open(const CalculatorStandIn& stand_in, benchmark::State& state) {
  auto port = OpenSerialPort(stand_in.PortName(), SerialSettings{});
  if (!port) {
    state.SkipWithError(port.error().Message().c_str());
    return nullptr;
  }
  return std::move(*port);
}

// Times one transfer a repetition: `script` tells a new stand-in its part,
// `transfer` runs pixloom-cli's over the port and gives what went wrong, if
// anything. Only the transfer is timed.
template <typename Script, typename Transfer>
void TimeTransfers(benchmark::State& state, Script script, Transfer transfer) {
  for (auto _ : state) {
    state.PauseTiming();
    CalculatorStandIn stand_in;
    script(stand_in);
    // The port first: opening it drops what is waiting in it, and a
    // calculator that sends says 0x16 once.
    std::unique_ptr<SerialPort> port = Open(stand_in, state);
    if (!port) break;
    stand_in.Start();
    state.ResumeTiming();
    std::string failure = transfer(*port);
    state.PauseTiming();
    if (failure.empty() && !stand_in.Finish()) failure = stand_in.Failure();
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
    state.ResumeTiming();
  }
}

// pixloom-cli send: one picture to a calculator in Receive mode.
void BM_SendPicture(benchmark::State& state) {
  const int pictures = static_cast<int>(state.range(0));
  std::vector<LinkItem> items;
  for (int k = 1; k <= pictures; ++k) items.push_back(PictureItem(k, BusyPicture(k)));
  TimeTransfers(
      state, [](CalculatorStandIn& stand_in) { stand_in.ReceiveTransfer(); },
      [&](SerialPort& port) {
        const auto sent = SendOverLink(port, items, LinkSendOptions{});
        return sent ? std::string() : sent.error().Message();
      });
  state.counters["pictures"] = pictures;
}
BENCHMARK(BM_SendPicture)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// pixloom-cli receive: pictures the calculator sends.
void BM_ReceivePictures(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<StandInPicture> pictures;
  for (int k = 1; k <= count; ++k) {
    StandInPicture picture{"Picture" + std::to_string(k), {}};
    for (std::size_t p = 0; p < 4; ++p)
      picture.planes[p] = std::vector<std::uint8_t>(1024, static_cast<std::uint8_t>(k * 37 + p));
    pictures.push_back(std::move(picture));
  }
  TimeTransfers(
      state, [&](CalculatorStandIn& stand_in) { stand_in.SendPictures(pictures); },
      [&](SerialPort& port) {
        const auto received = ReceiveOverLink(port, LinkReceiveOptions{});
        if (!received) return received.error().Message();
        return received->pictures.size() == pictures.size()
                   ? std::string()
                   : std::string("the pictures did not all arrive");
      });
}
BENCHMARK(BM_ReceivePictures)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// pixloom-cli receive: a backup of the whole memory, 64 KiB.
void BM_ReceiveBackup(benchmark::State& state) {
  std::vector<std::uint8_t> image(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 131);
  TimeTransfers(
      state, [&](CalculatorStandIn& stand_in) { stand_in.SendBackup("GY355", image); },
      [](SerialPort& port) {
        const auto received = ReceiveOverLink(port, LinkReceiveOptions{});
        if (!received) return received.error().Message();
        return received->backup ? std::string() : std::string("no backup arrived");
      });
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReceiveBackup)->Arg(65'536)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pixloom
