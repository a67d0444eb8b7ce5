#include "core/runs/picture_run.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "core/model/backup.h"
#include "core/model/bmp_writer.h"
#include "core/model/cat_reader.h"
#include "core/model/line_scanner.h"
#include "core/model/output_names.h"
#include "core/model/paths.h"
#include "core/runs/overwrite_question.h"

namespace pixloom {
namespace {

// A refusal's message is `head`, then the detail (the input path or the bad
// pair) when the refusal has one, then `tail`.
struct RefusalText {
  MessageKind kind;
  std::string_view head;
  std::string_view tail;
};

// In the order of PictureRefusal.
constexpr RefusalText kRefusalTexts[] = {
    {MessageKind::kPlain, "Input File:\r", "\rDoesn't Exist."},
    {MessageKind::kPlain, "Can't open file:\rIt exeeds buffer.\r(File to big)", {}},
    {MessageKind::kPlain, "File doesn't contain a .Cat picture.", {}},
    {MessageKind::kPlain, "This is not a valid backup.", {}},
    // A number the platform could not parse; ErrorBoxText adds the ".".
    {MessageKind::kError, "'$", "' is not a valid integer value"},
    {MessageKind::kPlain, "File exeeds buffer. procedure stopped.", {}},
};
static_assert(std::size(kRefusalTexts) == static_cast<std::size_t>(PictureRefusal::kCount),
              "one text for each refusal");

const RefusalText& TextOf(PictureRefusal refusal) {
  return kRefusalTexts[static_cast<std::size_t>(refusal)];
}

bool HasDetail(PictureRefusal refusal) {
  return refusal == PictureRefusal::kInputMissing || refusal == PictureRefusal::kBadPair;
}

constexpr std::size_t kReadChunk = std::size_t{64} << 10;

// The observer learns that a conversion started, and that it ended on every
// way out of it.
class ConversionSpan {
 public:
  explicit ConversionSpan(ConversionObserver& observer) : observer_(observer) {
    observer_.OnPictureConversionStarted();
  }
  ConversionSpan(const ConversionSpan&) = delete;
  ConversionSpan& operator=(const ConversionSpan&) = delete;
  ~ConversionSpan() { observer_.OnPictureConversionEnded(); }

 private:
  ConversionObserver& observer_;
};

// One run: its result, how it tells the user why it stopped, and its buffers.
class Run {
 public:
  Run(PictureConversion& conversion, const PictureOptions& options, RunContext& context)
      : conversion(conversion),
        options(options),
        prompts(context.prompts),
        observer(context.observer),
        files(context.files) {}

  RunResult& Refuse(PictureRefusal refusal, std::string_view detail = {}) {
    prompts.ShowMessage(PictureRefusalKind(refusal), PictureRefusalMessage(refusal, detail));
    result.refusal = refusal;
    result.outcome =
        refusal == PictureRefusal::kNoPicture ? RunOutcome::kNoPicture : RunOutcome::kRefused;
    return result;
  }

  RunResult& Fail(const FileError& error) {
    prompts.ShowMessage(MessageKind::kError, error.Message());
    result.error = error;
    result.outcome = RunOutcome::kFailed;
    return result;
  }

  // Hands the bytes from `from` up to `to` to consume(bytes) a chunk at a
  // time, until it returns false or the file ends; fails at a read that
  // failed.
  template <typename Consume>
  Result<void, FileError> ReadRange(InputFile& file, std::uint64_t from, std::uint64_t to,
                                    Consume&& consume) {
    if (chunk_.empty()) chunk_.resize(kReadChunk);
    while (from < to) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kReadChunk));
      Result<std::size_t, FileError> got = file.ReadAt(from, std::span(chunk_).first(want));
      if (!got) return pixloom::Fail(std::move(got).error());
      if (*got == 0) break;
      from += *got;
      if (!consume(std::span<const std::uint8_t>(chunk_.data(), *got))) break;
    }
    return {};
  }

  // Fills `out` from `offset` on, as far as the file goes; the bytes read.
  Result<std::size_t, FileError> ReadAt(InputFile& file, std::uint64_t offset,
                                        std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
      Result<std::size_t, FileError> chunk = file.ReadAt(offset + got, out.subspan(got));
      if (!chunk) return chunk;
      if (*chunk == 0) break;
      got += *chunk;
    }
    return got;
  }

  // Where the file's last line begins, searched from its end a window at a
  // time: a long last line is read once, backwards, and nothing before it.
  Result<std::uint64_t, FileError> FindLastLine(InputFile& file) {
    if (chunk_.empty()) chunk_.resize(kReadChunk);
    const std::uint64_t size = file.Size();
    std::array<std::uint8_t, 2> tail{};
    bool crlf = false;
    if (size >= 2) {
      const Result<std::size_t, FileError> got = ReadAt(file, size - 2, tail);
      if (!got) return pixloom::Fail(got.error());
      crlf = *got == 2 && tail[0] == '\r' && tail[1] == '\n';
    }
    // Windows overlap by one character, so that no CR LF is split between two.
    for (std::uint64_t end = LastBreakSearchEnd(size, crlf); end >= 2;) {
      const std::uint64_t from = end > kReadChunk ? end - kReadChunk : 0;
      const auto want = static_cast<std::size_t>(end - from);
      const Result<std::size_t, FileError> got = ReadAt(file, from, std::span(chunk_).first(want));
      if (!got) return pixloom::Fail(got.error());
      if (const std::size_t after = LastBreakEnd(std::span(chunk_).first(*got)))
        return from + after;
      if (from == 0) break;
      end = from + 1;
    }
    return std::uint64_t{0};
  }

  // Every line of `file`, in order, to on_line(line) until it returns false;
  // fails at a read that failed.
  template <typename OnLine>
  Result<void, FileError> ScanLines(InputFile& file, OnLine&& on_line) {
    LineScanner scanner;
    if (auto read = ReadRange(
            file, 0, file.Size(),
            [&](std::span<const std::uint8_t> bytes) { return scanner.Feed(bytes, on_line); });
        !read)
      return read;
    scanner.Finish(on_line);
    return {};
  }

  // Draws the picture when the observer wants it, then writes its bitmap
  // file under `name`; fails when the file could not be written.
  Result<void, FileError> Save(const CalcPicture& picture, const std::string& name, bool show_now) {
    if (observer.WantsPictures()) {
      RenderPicture(conversion, picture);
      if (show_now) observer.OnPictureDrawn(*conversion.surface);
    }
    std::span<const std::uint8_t> bytes = bitmap_;
    if (options.encoding) {
      encoded_ = options.encoding->encode(picture);
      bytes = encoded_;
    } else {
      // The bitmap file of the picture drawn, encoded from its planes rather
      // than read back from the drawing: the same bytes, in a quarter of the
      // time.
      EncodePictureInto(picture, bitmap_);
    }
    if (auto written = files.WriteFile(name, bytes); !written) return written;
    result.written.push_back(name);
    return {};
  }

  PictureConversion& conversion;
  const PictureOptions& options;
  HostPrompts& prompts;
  ConversionObserver& observer;
  FileSystem& files;
  RunResult result;

 private:
  std::vector<std::uint8_t> chunk_;
  std::array<std::uint8_t, kOutputBitmapSize> bitmap_{};
  std::vector<std::uint8_t> encoded_;
};

// A backup names itself on one of its first 21 lines; fails when the file
// could not be read.
Result<bool, FileError> IsBackup(Run& run, InputFile& file) {
  BackupMarker marker;
  Result<void, FileError> read =
      run.ScanLines(file, [&marker](const ScannedLine& line) { return marker.Take(line); });
  if (!read) return Fail(std::move(read).error());
  return marker.found();
}

// Every "Color:1" of the file starts one picture; each becomes a bitmap.
RunResult ConvertCatPictures(Run& run, InputFile& input) {
  const std::string& output = run.conversion.output_bitmap_path;
  // Only the first name is asked about; later pictures replace their files.
  if (run.files.IsFile(output) &&
      run.prompts.Confirm(ConfirmButtons::kYesNo,
                          OverwriteQuestion(OverwriteTarget::kBitmap, output)) ==
          ConfirmAnswer::kNo) {
    run.result.outcome = RunOutcome::kCancelled;
    return run.result;
  }
  if (input.Size() > kCatFileLimit) return run.Refuse(PictureRefusal::kFileTooBig);

  // Up to one byte past the limit, for a file that grew since it was opened.
  std::vector<std::uint8_t> file;
  file.reserve(static_cast<std::size_t>(input.Size()));
  if (auto read = run.ReadRange(input, 0, kCatFileLimit + 1,
                                [&file](std::span<const std::uint8_t> bytes) {
                                  file.insert(file.end(), bytes.begin(), bytes.end());
                                  return true;
                                });
      !read)
    return run.Fail(read.error());
  if (file.size() > kCatFileLimit) return run.Refuse(PictureRefusal::kFileTooBig);

  CalcPicture picture;
  int count = 0;
  for (std::size_t c = FindPicture(file, 1); c != std::string_view::npos;
       c = FindPicture(file, c + 1)) {
    ++count;
    DecodePicture(file, c, picture);
    if (auto saved = run.Save(
            picture, PictureFileOutputName(output, count, OutputExtension(run.options)), false);
        !saved)
      return run.Fail(saved.error());
  }
  if (count == 0) run.Refuse(PictureRefusal::kNoPicture);
  run.prompts.Beep();
  return run.result;
}

// The temporary backup file, its name, and whether it was committed.
struct TemporaryBackupFile {
  std::unique_ptr<OutputFile> file;
  std::string path;
  bool committed = false;  // it became the temporary file on disk
};

// The temporary backup file, made anew before anything is decoded: beside
// the input, or, where the input's folder refuses it and the options say so,
// under the same name beside the outputs. Its name is the program's own
// choice: whatever holds it is replaced, and a link there is never followed.
Result<TemporaryBackupFile, FileError> MakeTemporaryBackupFile(Run& run) {
  const auto made_as = [&run](std::string path) -> Result<TemporaryBackupFile, FileError> {
    Result<std::unique_ptr<OutputFile>, FileError> made = run.files.CreateOwnFile(path);
    if (!made) return Fail(std::move(made).error());
    return TemporaryBackupFile{*std::move(made), std::move(path), false};
  };
  const std::string temp = TemporaryBackupPath(run.conversion.input_picture_path);
  Result<TemporaryBackupFile, FileError> made = made_as(temp);
  if (made || !run.options.temp_backup_beside_outputs) return made;
  std::string beside(DirectoryPart(run.conversion.output_bitmap_path));
  beside += std::string_view(temp).substr(DirectoryPart(temp).size());
  if (beside == temp) return made;
  return made_as(std::move(beside));
}

// The backup decoded into the temporary file, which then holds what was
// decoded, up to a bad pair if any, and a too-big image whole; then the six
// bitmaps.
RunResult& DecodeBackup(Run& run, InputFile& input, TemporaryBackupFile& temp) {
  OutputFile& out = *temp.file;
  const auto commit = [&]() -> Result<void, FileError> {
    Result<void, FileError> done = out.Commit();
    temp.committed = done.ok();
    return done;
  };

  // The start line from the top; where the last line begins from the end.
  BackupDataLines data;
  if (auto read =
          run.ScanLines(input, [&data](const ScannedLine& line) { return data.Take(line); });
      !read)
    return run.Fail(read.error());
  if (!data.found()) {
    if (auto done = commit(); !done) return run.Fail(done.error());
    return run.Refuse(PictureRefusal::kNotABackup);
  }
  const Result<std::uint64_t, FileError> last_line = run.FindLastLine(input);
  if (!last_line) return run.Fail(last_line.error());

  // Decoded a chunk at a time straight into the temporary file; only the
  // part that can be an image is kept.
  BackupDataDecoder decoder;
  std::vector<std::uint8_t> decoded, image;
  std::uint64_t size = 0;
  Result<void, BadBackupPair> fed;
  Result<void, FileError> written;
  const auto decode = [&](std::span<const std::uint8_t> text) {
    fed = decoder.Feed(text, decoded);
    size += decoded.size();
    const std::size_t room = kBackupImageLimit - image.size();
    image.insert(image.end(), decoded.begin(),
                 decoded.begin() + static_cast<std::ptrdiff_t>(std::min(room, decoded.size())));
    written = out.Write(decoded);
    decoded.clear();
    return fed.ok() && written.ok();
  };
  if (auto read = run.ReadRange(input, data.begin(), data.End(*last_line), decode); !read)
    return run.Fail(read.error());
  if (!written) return run.Fail(written.error());
  if (auto done = commit(); !done) return run.Fail(done.error());
  if (!fed) return run.Refuse(PictureRefusal::kBadPair, fed.error().pair);
  if (size > kBackupImageLimit) return run.Refuse(PictureRefusal::kBackupTooBig);

  CalcPicture picture;
  for (int k = 1; k <= kBackupPictures; ++k) {
    DecodeBackupPicture(image, PicturePosition(image, k), picture);
    // Display Progress is read as each picture is drawn.
    if (auto saved = run.Save(
            picture,
            BackupOutputName(run.conversion.output_bitmap_path, k, OutputExtension(run.options)),
            run.options.display_progress);
        !saved)
      return run.Fail(saved.error());
    run.prompts.Beep();
  }
  return run.result;
}

RunResult ConvertBackup(Run& run, InputFile& input) {
  Result<TemporaryBackupFile, FileError> made = MakeTemporaryBackupFile(run);
  if (!made) return run.Fail(made.error());
  DecodeBackup(run, input, *made);
  made->file.reset();  // closed on every way the run ends
  const std::string& temp = made->path;
  const bool committed = made->committed;

  // A run that did not get that far left nothing of its own under the name.
  const bool done = run.result.done();
  if (!committed ||
      !(done ? run.options.delete_temp_backup : run.options.delete_temp_backup_on_failure))
    return run.result;
  if (auto removed = run.files.RemoveFile(temp); !removed) {
    if (done) return run.Fail(removed.error());
    // The run's own failure stays its result; the user learns the file stayed.
    run.prompts.ShowMessage(MessageKind::kError, removed.error().Message());
  }
  return run.result;
}

// From the existence check to handing the file to its conversion.
RunResult ConvertInputFile(Run& run) {
  const std::string& input = run.conversion.input_picture_path;
  if (input.empty() || !run.files.IsFile(input))
    return run.Refuse(PictureRefusal::kInputMissing, input);

  Result<std::unique_ptr<InputFile>, FileError> file = run.files.OpenInput(input);
  if (!file) return run.Fail(file.error());
  const Result<bool, FileError> backup = IsBackup(run, **file);
  if (!backup) return run.Fail(backup.error());
  return *backup ? ConvertBackup(run, **file) : ConvertCatPictures(run, **file);
}

// The surface is 8,192 tightly packed pixels, top row first, and trivially
// copyable: a picture is drawn in that layout and copied over it whole.
static_assert(sizeof(Rgb) == 3);
static_assert(sizeof(RgbSurface) == sizeof(Rgb) * kPictureCells);
static_assert(std::is_trivially_copyable_v<RgbSurface>);

}  // namespace

std::string PictureRefusalMessage(PictureRefusal refusal, std::string_view detail) {
  const RefusalText& text = TextOf(refusal);
  std::string message(text.head);
  if (HasDetail(refusal)) message += detail;
  message += text.tail;
  return message;
}

MessageKind PictureRefusalKind(PictureRefusal refusal) { return TextOf(refusal).kind; }

std::string_view OutputExtension(const PictureOptions& options) {
  return options.encoding ? std::string_view(options.encoding->extension) : ".bmp";
}

PictureOutputs PlanPictureOutputs(std::span<const std::uint8_t> start,
                                  std::string_view output_bitmap_path,
                                  const PictureOptions& options) {
  PictureOutputs plan;
  const std::string_view extension = OutputExtension(options);
  plan.backup = IsBackupText(start);
  if (plan.backup) {
    for (int k = 1; k <= kBackupPictures; ++k)
      plan.names.push_back(BackupOutputName(output_bitmap_path, k, extension));
    return plan;
  }
  if (start.size() > kCatFileLimit) return plan;
  int count = 0;
  for (std::size_t c = FindPicture(start, 1); c != std::string_view::npos;
       c = FindPicture(start, c + 1))
    plan.names.push_back(PictureFileOutputName(output_bitmap_path, ++count, extension));
  return plan;
}

RunResult ConvertPictureFile(PictureConversion& conversion, const PictureOptions& options,
                             RunContext& context) {
  ConversionSpan span(context.observer);
  Run run(conversion, options, context);
  return ConvertInputFile(run);
}

void RenderPicture(PictureConversion& conversion, const CalcPicture& picture) {
  if (!conversion.surface) conversion.surface.emplace();
  std::array<std::uint8_t, kOutputPixelBytes> pixels;
  DrawPicture(picture, PixelLayout::kSurface, pixels);
  std::memcpy(&*conversion.surface, pixels.data(), sizeof(RgbSurface));
}

}  // namespace pixloom
