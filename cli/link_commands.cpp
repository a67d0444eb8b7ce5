// The commands that talk to the calculator over the link cable: send,
// receive and ports. The transfer itself is core's (link_session.h); here
// are the files it carries, the port it goes over, and what the user sees.
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/drawing.h"
#include "core/link/link_items.h"
#include "core/link/link_session.h"
#include "core/link/serial_ports.h"
#include "core/model/backup.h"
#include "core/model/cat_reader.h"
#include "core/runs/bitmap_run.h"
#include "core/runs/extract_run.h"
#include "core/runs/overwrite_question.h"
#include "core/runs/picture_run.h"
#include "core/runs/run_context.h"
#ifdef PIXLOOM_IMPORT
#include "cli/import_options.h"
#endif

namespace pixloom {
namespace {

using Clock = std::chrono::steady_clock;

// The most of a file send reads to tell what it is: more than the text of a
// backup of the largest image. A larger file is a picture for import.
constexpr std::size_t kSendLookLimit = std::size_t{1} << 20;

constexpr std::string_view kDefaultPictureBase = "Picture";
constexpr std::string_view kDefaultCaptureBase = "Capture";
constexpr std::string_view kDefaultBackupName = "backup.cat";

// Set by Ctrl+C while a receive waits; the wait then ends cleanly.
std::atomic<bool> g_stop{false};

extern "C" void StopOnInterrupt(int) { g_stop.store(true); }

// Ctrl+C sets g_stop while this lives, instead of ending the program.
class InterruptStops {
 public:
  InterruptStops() {
    g_stop.store(false);
    previous_ = std::signal(SIGINT, StopOnInterrupt);
  }
  ~InterruptStops() { std::signal(SIGINT, previous_); }
  InterruptStops(const InterruptStops&) = delete;
  InterruptStops& operator=(const InterruptStops&) = delete;

 private:
  void (*previous_)(int) = SIG_DFL;
};

SerialSettings SettingsOf(const std::string& stop_bits) {
  SerialSettings settings;
  settings.stop_bits = stop_bits == "1" ? StopBits::kOne : StopBits::kTwo;
  return settings;
}

// The port named with --port, else the one there is, else the one the user
// chooses on a terminal; nullopt, said why, when there is none to take.
std::optional<std::string> ChosenPort(const std::optional<std::string>& given,
                                      ConsoleServices& console) {
  if (given) return given;
  const std::vector<SerialPortInfo> ports = ListSerialPorts();
  if (ports.empty()) {
    console.Report(
        "No serial port found: plug the link cable's adapter in, or name the port with --port.");
    return std::nullopt;
  }
  if (ports.size() == 1) return ports.front().name;
  std::vector<std::string> names;
  for (const SerialPortInfo& port : ports)
    names.push_back(port.description.empty() ? port.name
                                             : port.name + " (" + port.description + ")");
  if (const auto chosen = console.Choose("Which serial port is the link cable on?", names))
    return ports[*chosen].name;
  std::string list;
  for (const SerialPortInfo& port : ports) {
    if (!list.empty()) list += ", ";
    list += port.name;
  }
  console.Report("There are several serial ports (" + list + "): name one with --port.");
  return std::nullopt;
}

// The port opened with the wire's settings; nullptr, said why, when it
// cannot be.
std::unique_ptr<SerialPort> OpenPort(const std::string& name, const std::string& stop_bits,
                                     ConsoleServices& console) {
  auto port = OpenSerialPort(name, SettingsOf(stop_bits));
  if (!port) {
    console.Report(port.error().Message());
    return nullptr;
  }
  return *std::move(port);
}

// The progress line on a terminal: bytes, percentage and time left.
class ProgressLine final : public LinkObserver {
 public:
  ProgressLine(ConsoleServices& console, std::string_view doing)
      : console_(console), line_(std::string(doing)) {}

  void OnProgress(const LinkProgress& progress) override {
    const std::string line = line_.Line(progress, Clock::now());
    if (!line.empty()) console_.ShowProgress(line);
  }

 private:
  ConsoleServices& console_;
  LinkProgressLine line_;
};

// A picture as the bitmap conversion maps it, from a bitmap file or from
// the bitmap import made; nullopt when it was refused (its message shown) or
// the invalid-colour question answered Abort.
std::optional<CalcPicture> MappedPicture(BitmapConversion& conversion, const BitmapOptions& options,
                                         RunContext& run) {
  if (MapBitmapPixels(conversion, options, run.prompts, run.observer) != RunOutcome::kDone)
    return std::nullopt;
  return conversion.picture;
}

// What `input` sends: a picture file's pictures as they stand, a bitmap as
// to-cat converts it, any other picture as import makes it. Empty, its
// message shown, when there is nothing to send.
std::vector<LinkItem> ItemsToSend(const std::string& input, const SendArgs& args,
                                  ConsoleServices& console, FileSystem& files) {
  const std::optional<int> memory =
      args.memory != 0 ? std::optional<int>(args.memory) : std::nullopt;
  const auto read = files.ReadFile(input, kSendLookLimit);
  if (!read) {
    console.ShowMessage(MessageKind::kError, read.error().Message());
    return {};
  }
  const std::vector<std::uint8_t>& bytes = read->bytes;
  const bool bitmap = !read->too_big && bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
  if (!read->too_big && !bitmap &&
      (IsBackupText(bytes) || FindPicture(bytes, 1) != std::string_view::npos)) {
    auto items = PictureFileItems(bytes, memory);
    if (!items) {
      console.Report(items.error().Message());
      return {};
    }
    if (items->empty()) console.Report("The picture file holds no picture to send.");
    if (memory && items->size() > 1) {
      console.Report("The picture file holds " + std::to_string(items->size()) +
                     " pictures: -m sends one.");
      return {};
    }
    return *std::move(items);
  }

  RunContext run{console, files};
  BitmapConversion conversion;
  BitmapOptions options;
  if (bitmap) {
    options.casio_palette = args.casio_palette;
    options.black_to_blue = args.black_to_blue;
    conversion.input_bitmap_path = input;
    if (!LoadBitmap(conversion, run).done()) return {};
  } else {
#ifdef PIXLOOM_IMPORT
    const ImportOutcome imported = ImportPictureFile(input, ChosenImportOptions(args), files);
    if (!imported) {
      console.Report(imported.error().Message());
      return {};
    }
    conversion.buffer = EncodeColourBitmap(*imported);
    conversion.buffer.resize(kBitmapBufferSize, 0);
    conversion.input_bitmap_path = input;
#else
    console.Report(
        "not a picture file or a bitmap (other pictures need import, which is not part of this "
        "build)");
    return {};
#endif
  }
  const std::optional<CalcPicture> picture = MappedPicture(conversion, options, run);
  if (!picture) return {};
  return {PictureItem(memory.value_or(kFirstPictureMemory), *picture)};
}

// Writes `bytes` to `name`, asking before an existing file is replaced.
bool WriteReceived(const std::string& name, std::span<const std::uint8_t> bytes,
                   ConsoleServices& console, FileSystem& files) {
  if (files.IsFile(name) &&
      console.Confirm(ConfirmButtons::kYesNo,
                      OverwriteQuestion(OverwriteTarget::kPictureFile, name)) == ConfirmAnswer::kNo)
    return false;
  if (const auto written = files.WriteFile(name, bytes); !written) {
    console.ShowMessage(MessageKind::kError, written.error().Message());
    return false;
  }
  return true;
}

}  // namespace

// send: picture files, bitmaps and other pictures to the calculator's
// picture memories.
template <>
ExitStatus RunCommand(const SendArgs& args, CommandContext& context) {
  ConsoleServices& console = context.console;
  std::vector<LinkItem> items;
  bool all_read = true;
  for (const std::string& input : args.inputs) {
    console.BeginInput(1, 1, input);
    if (!context.files.IsFile(input)) {
      console.Report(kNoSuchInput);
      all_read = false;
      continue;
    }
    std::vector<LinkItem> more = ItemsToSend(input, args, console, context.files);
    if (more.empty()) all_read = false;
    for (LinkItem& item : more) items.push_back(std::move(item));
  }
  console.EndBatch();
  if (items.empty()) return kExitFailed;

  const std::optional<std::string> name = ChosenPort(args.port, console);
  std::unique_ptr<SerialPort> port = name ? OpenPort(*name, args.stop_bits, console) : nullptr;
  if (!port) return kExitFailed;
  ProgressLine progress(console, "sending");
  LinkSendOptions options;
  options.wait = std::chrono::milliseconds(args.wait_ms);
  options.observer = &progress;
  options.overwrite = [&](const std::string& picture) {
    return console.Confirm(ConfirmButtons::kYesNo,
                           OverwriteQuestion(OverwriteTarget::kPictureFile, picture)) ==
           ConfirmAnswer::kYes;
  };
  std::vector<std::string> names;
  for (const LinkItem& item : items) names.push_back(item.name);
  const auto sent = SendOverLink(*port, std::move(items), options);
  console.EndBatch();
  if (!sent) {
    console.Report(sent.error().Message());
    return kExitFailed;
  }
  bool all_sent = true;
  for (std::size_t i = 0; i < sent->size(); ++i) {
    if ((*sent)[i] == LinkItemOutcome::kSent) continue;
    console.Report(names[i] + ": not sent; the calculator keeps its own.");
    all_sent = false;
  }
  return all_read && all_sent ? kExitOk : kExitFailed;
}

// receive: what the calculator sends, as picture files, a backup file or a
// screen capture's picture.
template <>
ExitStatus RunCommand(const ReceiveArgs& args, CommandContext& context) {
  ConsoleServices& console = context.console;
  FileSystem& files = context.files;
  const bool png = args.format == "png";
  if (png && !PngSupported()) {
    console.Report(kNoPngMessage);
    return kExitUsage;
  }
  const std::optional<std::string> name = ChosenPort(args.port, console);
  std::unique_ptr<SerialPort> port = name ? OpenPort(*name, args.stop_bits, console) : nullptr;
  if (!port) return kExitFailed;
  console.ShowProgress("waiting for the calculator on " + *name + " (Ctrl+C stops)");
  ProgressLine progress(console, "receiving");
  LinkReceiveOptions options;
  options.observer = &progress;
  Result<LinkReceipt, LinkSessionError> received = [&] {
    const InterruptStops interrupt;
    options.stop = &g_stop;
    return ReceiveOverLink(*port, options);
  }();
  console.EndBatch();
  if (!received) {
    console.Report(received.error().Message());
    return kExitFailed;
  }

  RunContext run{console, files};
  std::vector<ExtractedPicture> pictures;
  ExtractOptions drawn;
  std::string base = args.output.value_or(std::string(kDefaultPictureBase));
  for (const ReceivedPicture& picture : received->pictures)
    pictures.push_back({picture.memory, picture.picture});
  if (received->capture) {
    pictures.push_back({kFirstPictureMemory, *received->capture});
    base = args.output.value_or(std::string(kDefaultCaptureBase));
    if (png) {
      drawn.bitmaps = true;
      drawn.encoding = DrawingEncoding(OutputKind::kPng, args.look, args.scale);
    }
  }
  bool written = true;
  if (!pictures.empty()) written = ExtractPictures("", pictures, base, drawn, run).done();
  if (received->backup) {
    const std::string text = BackupFileText(*received->backup);
    written = WriteReceived(
        args.output.value_or(std::string(kDefaultBackupName)),
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), console, files);
  }
  if (pictures.empty() && !received->backup) {
    console.Report("The calculator sent nothing but the end of a transfer.");
    return kExitFailed;
  }
  return written ? kExitOk : kExitFailed;
}

// ports: the serial ports there are.
template <>
ExitStatus RunCommand(const PortsArgs&, CommandContext& context) {
  const std::vector<SerialPortInfo> ports = ListSerialPorts();
  if (ports.empty()) {
    context.console.Report("No serial port found: plug the link cable's adapter in.");
    return kExitOk;
  }
  for (const SerialPortInfo& port : ports) {
    context.out << port.name;
    if (!port.description.empty()) context.out << "  " << port.description;
    context.out << '\n';
    for (const std::string& alias : port.aliases) context.out << "  " << alias << '\n';
  }
  return kExitOk;
}

}  // namespace pixloom
