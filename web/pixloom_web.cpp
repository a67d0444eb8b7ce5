// The page's way into the core: a small C ABI over the very runs the window
// and pixloom-cli use. Bytes go in and out through the calls below; files
// live in memory for the length of one call, and the page's clock, locale
// and answers are handed in before it. No file layer, no picture library:
// the browser decodes pictures, the core fits and reduces them.
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
// Built natively too, for the benchmark's native time of the same calls.
#define EMSCRIPTEN_KEEPALIVE
#endif

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/files/memory_files.h"
#include "core/import/decode.h"
#include "core/import/decoder.h"
#include "core/import/fit.h"
#include "core/import/import_run.h"
#include "core/import/reduce.h"
#include "core/link/link_facts.h"
#include "core/link/link_items.h"
#include "core/link/link_session.h"
#include "core/link/link_transfer.h"
#include "core/model/bitmap_input.h"
#include "core/model/bmp_writer.h"
#include "core/model/look_palette.h"
#include "core/model/output_names.h"
#include "core/model/paths.h"
#include "core/runs/bitmap_run.h"
#include "core/runs/extract_run.h"
#include "core/runs/overwrite_question.h"
#include "core/runs/picture_run.h"
#include "web/browser_formats.h"

namespace pixloom::web {
namespace {

// The invalid-colour question sends the reader to the window's setup tab;
// in the page, it names the page's own palette control, and the import job,
// which reads such a bitmap by its colours rather than its palette indices.
constexpr std::string_view kPageInvalidColourQuestion =
    "This bitmap contains one or more invalid colors.\r"
    "Try the other palette under \"Palette of the bitmaps\" in the options above, or give "
    "the bitmap to \"Any picture \u2192 picture file\", which reads it by its colours.\r"
    "- Choose 'ignore' to convert these colors to white.";

std::string PageQuestion(std::string_view text) {
  return std::string(text == kInvalidColourQuestion ? kPageInvalidColourQuestion : text);
}

// The page's clock and regional formats, handed in before a run, and the
// answer to the invalid-colour question. The messages and the question a run
// gives are kept for the page to show.
class PageServices : public HostPrompts, public LocalClock {
 public:
  struct Message {
    int kind;
    std::string text;
  };
  LocalDateTime now;
  std::string short_date, long_time;
  char decimal_separator = '.';
  bool ignore_invalid = false;
  std::vector<Message> messages;
  std::string question;

  void ShowMessage(MessageKind kind, std::string_view text) override {
    messages.push_back({static_cast<int>(kind),
                        kind == MessageKind::kError ? ErrorBoxText(text) : std::string(text)});
  }
  ConfirmAnswer Confirm(ConfirmButtons buttons, std::string_view text) override {
    question = PageQuestion(text);
    if (buttons == ConfirmButtons::kAbortIgnore)
      return ignore_invalid ? ConfirmAnswer::kIgnore : ConfirmAnswer::kAbort;
    return ConfirmAnswer::kYes;  // memory files never exist beforehand
  }
  void Beep() override {}
  LocalDateTime Now() override { return now; }
  std::string FormatShortDate(const LocalDateTime&) override { return short_date; }
  std::string FormatLongTime(const LocalDateTime&) override { return long_time; }
  char DecimalSeparator() override { return decimal_separator; }
};

// One output of the last call: its name, bytes, and for a picture its
// colour numbers (0 to 3, rows top first) for the page to draw.
struct Output {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> colours;
};

// What the last call left for the page.
struct LastCall {
  int outcome = 0;  // RunOutcome
  std::vector<PageServices::Message> messages;
  std::string question;
  std::vector<Output> outputs;
};

PageServices services;
LastCall last;
std::vector<std::uint8_t> input_bytes;  // handed in by pixloom_input

std::vector<std::uint8_t> ColoursOf(const CalcPicture& picture) {
  std::vector<std::uint8_t> colours(kPictureCells);
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      colours[static_cast<std::size_t>(y * kPictureWidth + x)] =
          static_cast<std::uint8_t>(picture.DrawnColour(x, y));
  return colours;
}

void BeginCall(bool ignore_invalid) {
  services.messages.clear();
  services.question.clear();
  services.ignore_invalid = ignore_invalid;
  last = LastCall{};
}

void EndCall(const RunResult& result, MemoryFiles& files) {
  last.outcome = static_cast<int>(result.outcome);
  last.messages = std::move(services.messages);
  last.question = std::move(services.question);
  for (const std::string& name : result.written) {
    const auto found = files.files.find(name);
    if (found != files.files.end()) last.outputs.push_back({name, found->second, {}});
  }
}

// The bitmap conversion over a loaded or made buffer, into NAME.Cat.
RunResult WritePicture(BitmapConversion& conversion, const BitmapOptions& options,
                       MemoryFiles& files, int memory) {
  RunContext run{services, files};
  conversion.picture_memory = memory;
  return ConvertBitmap(conversion, options, run);
}

// The fitted picture of the page's import, kept while only the dither or
// the look changes.
std::unique_ptr<PictureFitter> fitter;
int offered_fit = -1;  // the fit pixloom_fit_shrink made `fitter` for, until it begins
std::optional<LinearImage> fitted;
std::vector<std::uint8_t> row_rgb;
std::vector<std::uint8_t> imported;  // colour numbers of the last reduction

// ---- The calculator link ------------------------------------------------
//
// The page moves bytes between the browser's serial port and one transfer
// here, the core's LinkSender or LinkReceiver, driven as SendOverLink and
// ReceiveOverLink drive them over a port: the waits and their timeouts, the
// 0x16 sent again until the calculator answers, the "already exists"
// question and the user's stop are decided here, by the module's clock. The
// page only reads, writes, and calls pixloom_link_tick when
// pixloom_link_wait_ms has gone by.

using LinkClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The port's name in the serial port's texts: the browser names none.
constexpr std::string_view kBrowserPortName = "you chose";
constexpr std::string_view kDefaultPictureBase = "Picture";
constexpr std::string_view kDefaultCaptureBase = "Capture";
constexpr std::string_view kDefaultBackupName = "backup.cat";

// What pixloom_link_* return: the transfer's state after the call.
enum class PageLinkState { kGoing = 0, kAsking = 1, kDone = 2, kFailed = 3 };

class PageLink {
 public:
  PageLink(std::vector<LinkItem> items, milliseconds wait)
      : side_(std::in_place_type<Sending>, Names(items), std::move(items)),
        give_up_(LinkClock::now() + wait),
        progress_("sending") {}
  PageLink() : side_(std::in_place_type<Receiving>), progress_("receiving") {}

  // What to write first: a sender's 0x16; a receiver waits for the calculator.
  LinkPacket Begin() {
    anchor_ = LinkClock::now();
    if (auto* send = std::get_if<Sending>(&side_)) return send->side.Start();
    return {};
  }

  LinkPacket Take(std::span<const std::uint8_t> bytes) {
    anchor_ = LinkClock::now();
    started_ = true;
    return std::visit([bytes](auto& s) { return s.side.Take(bytes); }, side_);
  }

  // A wait may have run out.
  LinkPacket Tick() {
    const LinkClock::time_point now = LinkClock::now();
    const std::optional<LinkClock::time_point> deadline = Deadline();
    if (!deadline || now < *deadline) return {};
    anchor_ = now;
    if (auto* send = std::get_if<Sending>(&side_);
        send && send->side.waiting() == LinkWait::kEstablished && now < give_up_)
      return send->side.Start();  // 0x16 again, until the user's wait is over
    std::visit([](auto& s) { s.side.TimedOut(); }, side_);
    return {};
  }

  LinkPacket Answer(bool overwrite) {
    anchor_ = LinkClock::now();
    auto* send = std::get_if<Sending>(&side_);
    return send ? send->side.Answer(overwrite) : LinkPacket{};
  }

  void Stop() { ended_ = LinkSessionError{LinkInterrupted{started_}}; }
  void PortFailed(SerialFailure failure) {
    ended_ = LinkSessionError{SerialError{failure, std::string(kBrowserPortName), {}}};
  }

  // How long until Tick has something to do; nullopt while nothing will.
  std::optional<milliseconds> Wait() const {
    const std::optional<LinkClock::time_point> deadline = Deadline();
    if (!deadline) return std::nullopt;
    return std::max(milliseconds{0}, std::chrono::ceil<milliseconds>(*deadline - LinkClock::now()));
  }

  PageLinkState State() const {
    if (ended_) return PageLinkState::kFailed;
    return std::visit(
        [](const auto& s) {
          if (s.side.waiting() == LinkWait::kHost) return PageLinkState::kAsking;
          if (!s.side.done()) return PageLinkState::kGoing;
          return s.side.error() ? PageLinkState::kFailed : PageLinkState::kDone;
        },
        side_);
  }

  // Why the transfer failed, in pixloom-cli's words.
  std::string Failure() const {
    if (ended_) return ended_->Message();
    return std::visit(
        [](const auto& s) {
          return s.side.error() ? LinkSessionError{*s.side.error()}.Message() : std::string();
        },
        side_);
  }

  // The question for the item that already exists, as pixloom-cli asks it.
  std::string Question() const {
    const auto* send = std::get_if<Sending>(&side_);
    return send ? OverwriteQuestion(OverwriteTarget::kPictureFile, send->side.asking())
                : std::string();
  }

  LinkProgress progress() const {
    return std::visit([](const auto& s) { return s.side.progress(); }, side_);
  }
  std::string ProgressLine() { return progress_.Line(progress(), LinkClock::now()); }

  const LinkSender* sender() const {
    const auto* send = std::get_if<Sending>(&side_);
    return send ? &send->side : nullptr;
  }
  const std::vector<std::string>* names() const {
    const auto* send = std::get_if<Sending>(&side_);
    return send ? &send->names : nullptr;
  }
  const LinkReceiver* receiver() const {
    const auto* receive = std::get_if<Receiving>(&side_);
    return receive ? &receive->side : nullptr;
  }

 private:
  struct Sending {
    Sending(std::vector<std::string> item_names, std::vector<LinkItem> items)
        : names(std::move(item_names)), side(std::move(items)) {}
    std::vector<std::string> names;
    LinkSender side;
  };
  struct Receiving {
    LinkReceiver side;
  };

  static std::vector<std::string> Names(const std::vector<LinkItem>& items) {
    std::vector<std::string> names;
    for (const LinkItem& item : items) names.push_back(item.name);
    return names;
  }

  // When the wait under way runs out: the protocol's timeout from the last
  // bytes, and while a sender waits for the 0x13, the user's wait too.
  std::optional<LinkClock::time_point> Deadline() const {
    if (ended_) return std::nullopt;
    const LinkWait wait = std::visit([](const auto& s) { return s.side.waiting(); }, side_);
    const std::optional<milliseconds> timeout = TimeoutOf(wait);
    if (!timeout) return std::nullopt;
    const LinkClock::time_point deadline = anchor_ + *timeout;
    return wait == LinkWait::kEstablished ? std::min(deadline, give_up_) : deadline;
  }

  std::variant<Sending, Receiving> side_;
  LinkClock::time_point give_up_{};
  LinkClock::time_point anchor_ = LinkClock::now();
  bool started_ = false;  // bytes have come from the calculator
  std::optional<LinkSessionError> ended_;
  LinkProgressLine progress_;
};

std::unique_ptr<PageLink> transfer;
LinkPacket link_out;  // what the last call gives the page to write

// What a send brought about: a message for each item the calculator kept.
void EndSend(const PageLink& page_link) {
  const std::vector<LinkItemOutcome>& outcomes = page_link.sender()->outcomes();
  const std::vector<std::string>& names = *page_link.names();
  for (std::size_t i = 0; i < outcomes.size(); ++i)
    last.messages.push_back({static_cast<int>(MessageKind::kInformation),
                             outcomes[i] == LinkItemOutcome::kSent
                                 ? names[i] + " was sent."
                                 : names[i] + ": not sent; the calculator keeps its own."});
}

// What a receive brought, written as pixloom-cli's receive writes it: the
// pictures as picture files, with their colours for the page to draw, a
// capture as memory 1, a backup as its backup file.
void EndReceive(const LinkReceipt& receipt) {
  MemoryFiles files;
  RunContext run{services, files};
  std::vector<ExtractedPicture> pictures;
  std::string base(kDefaultPictureBase);
  for (const ReceivedPicture& picture : receipt.pictures)
    pictures.push_back({picture.memory, picture.picture});
  if (receipt.capture) {
    pictures.push_back({kFirstPictureMemory, *receipt.capture});
    base = kDefaultCaptureBase;
  }
  RunResult result;
  if (!pictures.empty()) result = ExtractPictures("", pictures, base, {}, run);
  if (receipt.backup) {
    const std::string text = BackupFileText(*receipt.backup);
    files.files[std::string(kDefaultBackupName)].assign(text.begin(), text.end());
    result.written.push_back(std::string(kDefaultBackupName));
  }
  EndCall(result, files);
  for (std::size_t i = 0; i < last.outputs.size() && i < pictures.size(); ++i)
    last.outputs[i].colours = ColoursOf(pictures[i].picture);
  if (pictures.empty() && !receipt.backup)
    last.messages.push_back({static_cast<int>(MessageKind::kError),
                             "The calculator sent nothing but the end of a transfer."});
}

// The state after a call on the transfer; at the transfer's end, what it left
// in the last call's results, and the link gone.
int LinkState() {
  if (!transfer) return static_cast<int>(PageLinkState::kFailed);
  const PageLinkState state = transfer->State();
  if (state == PageLinkState::kGoing || state == PageLinkState::kAsking)
    return static_cast<int>(state);
  BeginCall(false);
  if (state == PageLinkState::kFailed) {
    last.outcome = static_cast<int>(RunOutcome::kFailed);
    last.messages.push_back({static_cast<int>(MessageKind::kError), transfer->Failure()});
  } else if (transfer->sender()) {
    EndSend(*transfer);
  } else {
    EndReceive(transfer->receiver()->receipt());
  }
  transfer.reset();
  return static_cast<int>(state);
}

int LinkGave(LinkPacket bytes) {
  link_out = std::move(bytes);
  return LinkState();
}

}  // namespace
}  // namespace pixloom::web

using namespace pixloom;
using namespace pixloom::web;

extern "C" {

// A buffer of `size` bytes for the page to fill; the next call takes it.
EMSCRIPTEN_KEEPALIVE std::uint8_t* pixloom_input(std::uint32_t size) {
  input_bytes.assign(size, 0);
  return input_bytes.data();
}

// The clock and regional formats of the page, for the next run.
EMSCRIPTEN_KEEPALIVE void pixloom_set_clock(int year, int month, int day, int hour, int minute,
                                            int second, int millisecond, const char* short_date,
                                            const char* long_time, int decimal_separator) {
  services.now = LocalDateTime{year, month, day, hour, minute, second, millisecond};
  services.short_date = short_date;
  services.long_time = long_time;
  services.decimal_separator = static_cast<char>(decimal_separator);
}

// Bitmap to picture file, as to-cat: the input buffer is the file `name`.
EMSCRIPTEN_KEEPALIVE int pixloom_to_cat(const char* name, int memory, int casio_palette,
                                        int black_to_blue, const char* creator,
                                        int ignore_invalid) {
  BeginCall(ignore_invalid != 0);
  MemoryFiles files;
  files.files[name] = std::move(input_bytes);
  input_bytes = {};
  BitmapOptions options;
  options.casio_palette = casio_palette != 0;
  options.black_to_blue = black_to_blue != 0;
  options.creator = creator;
  BitmapConversion conversion;
  conversion.input_bitmap_path = name;
  RunContext run{services, files};
  RunResult result = LoadBitmap(conversion, run);
  if (result.done()) result = WritePicture(conversion, options, files, memory);
  EndCall(result, files);
  return last.outcome;
}

// Picture file or backup to bitmaps, as to-bmp: the input buffer is `name`.
EMSCRIPTEN_KEEPALIVE int pixloom_to_bmp(const char* name) {
  BeginCall(false);
  MemoryFiles files;
  files.files[name] = std::move(input_bytes);
  input_bytes = {};
  PictureConversion conversion;
  conversion.input_picture_path = name;
  conversion.output_bitmap_path = BitmapPathFor(name);
  PictureOptions options;
  options.display_progress = false;
  std::vector<std::vector<std::uint8_t>> colours;
  // The output bitmap file's own bytes; the pictures' colours kept beside.
  options.encoding = PictureEncoding{
      ".bmp", [&colours](const CalcPicture& picture) {
        colours.push_back(ColoursOf(picture));
        std::vector<std::uint8_t> bytes(kOutputBitmapSize);
        EncodePictureInto(
            picture, std::span<std::uint8_t, kOutputBitmapSize>(bytes.data(), kOutputBitmapSize));
        return bytes;
      }};
  RunContext run{services, files};
  const RunResult result = ConvertPictureFile(conversion, options, run);
  EndCall(result, files);
  for (std::size_t i = 0; i < last.outputs.size() && i < colours.size(); ++i)
    last.outputs[i].colours = std::move(colours[i]);
  return last.outcome;
}

// What the first bytes of a picture say, before the browser decodes it: the
// format's name as the output's name for a picture the core takes, else
// the core's refusal as the message (no picture, or one too large).
EMSCRIPTEN_KEEPALIVE int pixloom_picture_format() {
  BeginCall(false);
  Result<std::string, DecodeError> format = BrowserFormatOf(input_bytes);
  input_bytes = {};
  if (format) {
    last.outputs.push_back({std::move(*format), {}, {}});
    return 0;
  }
  last.messages.push_back({static_cast<int>(MessageKind::kError), format.error().Message()});
  return static_cast<int>(RunOutcome::kRefused);
}

// Why the browser could not decode a picture of `format`, as import words
// a damaged picture.
EMSCRIPTEN_KEEPALIVE int pixloom_picture_damaged(const char* format, const char* reason) {
  BeginCall(false);
  last.messages.push_back(
      {static_cast<int>(MessageKind::kError), decoding::Damaged(format, reason).error.Message()});
  return static_cast<int>(RunOutcome::kRefused);
}

// The last JPEG named by pixloom_picture_format: its stored width (0), its
// stored height (1), and 1 if its EXIF orientation turns it a quarter (2).
EMSCRIPTEN_KEEPALIVE int pixloom_jpeg_frame(int which) {
  const JpegFrame frame = LastJpegFrame();
  return which == 0 ? frame.width : which == 1 ? frame.height : frame.turned ? 1 : 0;
}

// How many times smaller (1, 2, 4 or 8) a picture of width x height, as it
// shows, may be decoded for `fit`, as libjpeg shrinks it; the fitting that
// the next pixloom_fit_begin of the same fit starts takes a picture of that
// smaller size as the whole one, each pixel standing for its block.
EMSCRIPTEN_KEEPALIVE int pixloom_fit_shrink(int width, int height, int fit) {
  fitter = std::make_unique<PictureFitter>(static_cast<Fit>(fit));
  offered_fit = fit;
  return fitter->Shrink(width, height);
}

// The import's fitting, a band of decoded rows at a time: RGBA rows as the
// canvas gives them, put on white as the decoders put them.
EMSCRIPTEN_KEEPALIVE void pixloom_fit_begin(int width, int height, int fit) {
  if (!fitter || offered_fit != fit)
    fitter = std::make_unique<PictureFitter>(static_cast<Fit>(fit));
  offered_fit = -1;
  fitter->Begin(width, height);
  row_rgb.assign(std::size_t{3} * static_cast<std::size_t>(width), 0);
  fitted.reset();
}

EMSCRIPTEN_KEEPALIVE void pixloom_fit_rows(const std::uint8_t* rgba, int width, int rows) {
  for (int r = 0; r < rows; ++r) {
    decoding::RowOnWhite(rgba + std::size_t{4} * static_cast<std::size_t>(width) * r,
                         row_rgb.data(), static_cast<std::size_t>(width));
    fitter->Row(row_rgb.data());
  }
}

EMSCRIPTEN_KEEPALIVE void pixloom_fit_end() {
  fitted = fitter->Finish();
  fitter.reset();
}

// Reduces the fitted picture; its colour numbers, 8,192 bytes, rows top first.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pixloom_reduce(int dither, int look) {
  if (!fitted) return nullptr;
  imported =
      ReduceColours(*fitted, static_cast<Dither>(dither), LookColours(static_cast<Look>(look)));
  return imported.data();
}

// The last reduction as a picture file, as `import` writes it: through the
// bitmap conversion, as if the bitmap had been loaded from `name`.
EMSCRIPTEN_KEEPALIVE int pixloom_import_to_cat(const char* name, int memory, const char* creator) {
  BeginCall(false);
  MemoryFiles files;
  BitmapOptions options;
  options.creator = creator;
  BitmapConversion conversion;
  std::vector<std::uint8_t> bitmap = EncodeColourBitmap(imported);
  bitmap.resize(kBitmapBufferSize, 0);
  conversion.buffer = std::move(bitmap);
  conversion.input_bitmap_path = name;
  conversion.output_picture_path = PictureFilePathFor(name);
  const RunResult result = WritePicture(conversion, options, files, memory);
  EndCall(result, files);
  return last.outcome;
}

// The last reduction as a 16-colour bitmap, as `import --bmp` writes it.
EMSCRIPTEN_KEEPALIVE int pixloom_import_to_bmp(const char* name) {
  BeginCall(false);
  last.outputs.push_back({ReplaceExtension(name, ".bmp"), EncodeColourBitmap(imported), {}});
  return 0;
}

// The colours of a look (0 the bitmaps', 1 the calculator's): 12 bytes, RGB
// of colour numbers 0 to 3.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pixloom_look(int look) {
  static std::uint8_t rgb[12];
  const LookPalette colours = LookColours(static_cast<Look>(look));
  for (int i = 0; i < 4; ++i) {
    rgb[3 * i] = colours[static_cast<std::size_t>(i)].r;
    rgb[3 * i + 1] = colours[static_cast<std::size_t>(i)].g;
    rgb[3 * i + 2] = colours[static_cast<std::size_t>(i)].b;
  }
  return rgb;
}

// ---- The calculator link: see PageLink ------------------------------------

// The wire's settings, from the link's facts: 0 the baud rate, 1 the data
// bits, 2 the stop bits sent by default.
EMSCRIPTEN_KEEPALIVE int pixloom_link_setting(int which) {
  return which == 0   ? link_facts::kBaud
         : which == 1 ? link_facts::kDataBits
                      : link_facts::kDefaultStopBits;
}

// "9600 baud, 8 data bits, no parity, 2 stop bits", for `stop_bits`.
EMSCRIPTEN_KEEPALIVE const char* pixloom_link_settings_text(int stop_bits) {
  static std::string text;
  SerialSettings settings;
  settings.stop_bits = stop_bits == 1 ? StopBits::kOne : StopBits::kTwo;
  text = SettingsText(settings);
  return text.c_str();
}

// Sends the input buffer, a picture file named `name`, as pixloom-cli's
// send sends one: to picture memory `memory`, or with 0 to the memories its
// pictures' data names name; the calculator has `wait_ms` to answer, or with
// 0 as long as pixloom-cli gives it. The state (PageLinkState); refused, the
// last call's message says why.
EMSCRIPTEN_KEEPALIVE int pixloom_link_send(const char* name, int memory, int wait_ms) {
  BeginCall(false);
  transfer.reset();
  link_out.clear();
  std::vector<std::uint8_t> file = std::move(input_bytes);
  input_bytes = {};
  const std::optional<int> target = memory != 0 ? std::optional<int>(memory) : std::nullopt;
  auto items = PictureFileItems(file, target);
  std::string refused;
  if (!items) {
    refused = items.error().Message();
  } else if (items->empty()) {
    refused = "The picture file holds no picture to send.";
  } else if (target && items->size() > 1) {
    refused = std::string(name) + " holds " + std::to_string(items->size()) +
              " pictures: choose \"the one its data name names\" to send each to its own.";
  }
  if (!refused.empty()) {
    last.outcome = static_cast<int>(RunOutcome::kRefused);
    last.messages.push_back({static_cast<int>(MessageKind::kError), refused});
    return static_cast<int>(PageLinkState::kFailed);
  }
  const milliseconds wait = wait_ms > 0 ? milliseconds{wait_ms} : LinkSendOptions{}.wait;
  transfer = std::make_unique<PageLink>(*std::move(items), wait);
  return LinkGave(transfer->Begin());
}

// Listens for the calculator to send, as pixloom-cli's receive.
EMSCRIPTEN_KEEPALIVE int pixloom_link_receive() {
  BeginCall(false);
  link_out.clear();
  transfer = std::make_unique<PageLink>();
  return LinkGave(transfer->Begin());
}

// The input buffer holds the bytes the port read.
EMSCRIPTEN_KEEPALIVE int pixloom_link_take() {
  std::vector<std::uint8_t> bytes = std::move(input_bytes);
  input_bytes = {};
  return transfer ? LinkGave(transfer->Take(bytes)) : LinkState();
}

// Called when pixloom_link_wait_ms has gone by (or later).
EMSCRIPTEN_KEEPALIVE int pixloom_link_tick() {
  return transfer ? LinkGave(transfer->Tick()) : LinkState();
}

// The user's answer to pixloom_link_question: 1 overwrite, 0 skip.
EMSCRIPTEN_KEEPALIVE int pixloom_link_answer(int overwrite) {
  return transfer ? LinkGave(transfer->Answer(overwrite != 0)) : LinkState();
}

// The user stopped the transfer, or the wait for it.
EMSCRIPTEN_KEEPALIVE int pixloom_link_stop() {
  if (transfer) transfer->Stop();
  link_out.clear();
  return LinkState();
}

// The browser's port failed: `failure` a SerialFailure (kInUse when it
// could not be opened, kCablePulled when a read or write failed).
EMSCRIPTEN_KEEPALIVE int pixloom_link_port_failed(int failure) {
  if (transfer) transfer->PortFailed(static_cast<SerialFailure>(failure));
  link_out.clear();
  return LinkState();
}

// A port's failure as pixloom-cli words it, without a transfer.
EMSCRIPTEN_KEEPALIVE const char* pixloom_link_port_text(int failure) {
  static std::string text;
  text =
      SerialError{static_cast<SerialFailure>(failure), std::string(kBrowserPortName), {}}.Message();
  return text.c_str();
}

// The bytes the last call gives the port to write.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pixloom_link_out_data() { return link_out.data(); }
EMSCRIPTEN_KEEPALIVE int pixloom_link_out_size() { return static_cast<int>(link_out.size()); }

// Milliseconds until pixloom_link_tick has something to do; -1: nothing will.
EMSCRIPTEN_KEEPALIVE int pixloom_link_wait_ms() {
  const std::optional<milliseconds> wait = transfer ? transfer->Wait() : std::nullopt;
  return wait ? static_cast<int>(wait->count()) : -1;
}

// The "already exists" question, while the state is asking.
EMSCRIPTEN_KEEPALIVE const char* pixloom_link_question() {
  static std::string text;
  text = transfer ? transfer->Question() : std::string();
  return text.c_str();
}

// "sending: 1,030 of 4,220 bytes, 24 %, 3 s left"; empty before the first bytes.
EMSCRIPTEN_KEEPALIVE const char* pixloom_link_progress() {
  static std::string text;
  text = transfer ? transfer->ProgressLine() : std::string();
  return text.c_str();
}

// The progress as a fraction of the bytes known so far, for a bar; 0 before.
EMSCRIPTEN_KEEPALIVE double pixloom_link_fraction() {
  const LinkProgress progress = transfer ? transfer->progress() : LinkProgress{};
  return progress.total == 0
             ? 0.0
             : static_cast<double>(progress.done) / static_cast<double>(progress.total);
}

// The results of the last call.
EMSCRIPTEN_KEEPALIVE int pixloom_message_count() { return static_cast<int>(last.messages.size()); }
EMSCRIPTEN_KEEPALIVE const char* pixloom_message_text(int i) {
  return last.messages[static_cast<std::size_t>(i)].text.c_str();
}
EMSCRIPTEN_KEEPALIVE int pixloom_message_kind(int i) {
  return last.messages[static_cast<std::size_t>(i)].kind;
}
EMSCRIPTEN_KEEPALIVE const char* pixloom_question() { return last.question.c_str(); }
EMSCRIPTEN_KEEPALIVE int pixloom_output_count() { return static_cast<int>(last.outputs.size()); }
EMSCRIPTEN_KEEPALIVE const char* pixloom_output_name(int i) {
  return last.outputs[static_cast<std::size_t>(i)].name.c_str();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pixloom_output_data(int i) {
  return last.outputs[static_cast<std::size_t>(i)].bytes.data();
}
EMSCRIPTEN_KEEPALIVE int pixloom_output_size(int i) {
  return static_cast<int>(last.outputs[static_cast<std::size_t>(i)].bytes.size());
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* pixloom_output_colours(int i) {
  const auto& colours = last.outputs[static_cast<std::size_t>(i)].colours;
  return colours.empty() ? nullptr : colours.data();
}
// The most of a bitmap file the bitmap run reads: a larger file is refused
// from its size, so the page hands over no more than one byte past it.
EMSCRIPTEN_KEEPALIVE int pixloom_bitmap_limit() { return static_cast<int>(kBitmapBufferSize); }
EMSCRIPTEN_KEEPALIVE const char* pixloom_default_creator() { return DefaultCreator().data(); }
EMSCRIPTEN_KEEPALIVE const char* pixloom_version() { return VersionString().data(); }

}  // extern "C"
