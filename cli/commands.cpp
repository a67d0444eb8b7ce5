#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <type_traits>

#include "cli/drawing.h"
#include "cli/standard_streams.h"
#include "cli/visible_text.h"
#include "cli_support/cat_lint.h"
#include "core/files/same_file.h"
#include "core/model/output_names.h"
#include "core/model/paths.h"
#include "core/runs/bitmap_run.h"
#include "core/runs/overwrite_question.h"
#include "core/runs/picture_run.h"
#include "core/runs/run_context.h"
#include "core/system/build_info.h"
#ifdef PIXLOOM_IMPORT
#include "cli/import_options.h"
#endif

namespace pixloom {
namespace {

// The most of a .cat file to-bmp reads before its run: more than any picture
// file it converts, and than the whole text of a backup of the largest image
// in the layout the conversions write. A longer file is left to the run.
constexpr std::size_t kLookLimit = std::size_t{1} << 20;
// The most lines of a file linted for the warning: twice those of a backup
// of the largest image, 16 bytes a line, more than a picture file of 130,000
// bytes has in the layout. A file of more lines, far from that layout, is
// left to check, so that the lint's memory stays small.
constexpr std::size_t kLookLines = 16'384;

// A regular file's bytes up to kLookLimit, read before the run: to tell
// which outputs it would give, and what check would find in it.
struct CatFileStart {
  std::vector<std::uint8_t> bytes;  // empty when it cannot be read
  bool whole = false;               // the file ends within them
};

CatFileStart ReadCatFileStart(const std::string& path, FileSystem& files) {
  CatFileStart start;
  std::error_code ignored;
  // Standard input keeps as much as the largest picture file for the run to
  // read again; another input that is no regular file is read by the run
  // alone.
  const bool stream = path == kStandardInputName;
  if (!stream &&
      !std::filesystem::is_regular_file(std::u8string(path.begin(), path.end()), ignored))
    return start;
  const Result<std::unique_ptr<InputFile>, FileError> file = files.OpenInput(path);
  if (!file) return start;
  // One byte past the size tells whether the file grew since.
  start.bytes.resize(stream ? kCatFileLimit + 1
                            : static_cast<std::size_t>(
                                  std::min<std::uint64_t>((*file)->Size() + 1, kLookLimit + 1)));
  std::size_t got = 0;
  while (got < start.bytes.size()) {
    const auto chunk = (*file)->ReadAt(got, std::span(start.bytes).subspan(got));
    if (!chunk) return {};
    if (*chunk == 0) break;
    got += *chunk;
  }
  start.whole = got < start.bytes.size();
  start.bytes.resize(got);
  return start;
}

// The first file of `outputs` that is `input` itself; nullopt when none is.
std::optional<std::string> OutputThatIsInput(const std::string& input,
                                             const PictureOutputs& outputs) {
  for (const std::string& output : outputs.names)
    if (SameFile(input, output)) return output;
  return std::nullopt;
}

// Why to-bmp does not convert `input` to `output` where either is a standard
// stream: a backup is read from a file, as its temporary file goes beside
// it, and standard output takes one bitmap only. Nullopt when nothing stands
// in the way; an input that cannot be read is left to the run.
std::optional<std::string> ToBmpStreamRefusal(const std::string& input, const std::string& output,
                                              const PictureOutputs& outputs) {
  const bool from_stream = input == kStandardInputName, to_stream = output == kStandardOutputName;
  if (!from_stream && !to_stream) return std::nullopt;
  if (outputs.backup)
    return from_stream ? "A backup is converted from a file, not from standard input: save it "
                         "to a file and name that."
                       : "A backup gives six bitmaps: name them with -o BASE, not -o -.";
  if (!to_stream || outputs.names.size() < 2) return std::nullopt;
  return "The picture file holds " + std::to_string(outputs.names.size()) +
         " pictures, a bitmap each: name them with -o BASE, not -o -.";
}

// A file converted otherwise than its writer meant (its lines ending in LF
// alone, cut short, ...) gives bitmaps that are not what it holds, and no
// message says so: the first place check would tell, as a warning.
void WarnOfMisreading(const CatFileStart& start, ConsoleServices& console) {
  if (!start.whole || static_cast<std::size_t>(
                          std::count(start.bytes.begin(), start.bytes.end(), '\n')) > kLookLines)
    return;
  const LintReport report = LintCat(start.bytes);
  const LintFinding* finding = report.FirstMisreading();
  if (finding == nullptr) return;
  std::string text = "warning: ";
  if (finding->line > 0) text += "line " + std::to_string(finding->line) + ": ";
  text += finding->message;
  text += "; 'pixloom-cli check' lists every finding";
  console.Report(text);
}

// Standard output as the commands write it: each write passed on to the
// real stream's buffer at once, and the system's reason (errno) kept when
// the first one fails, before anything else can change it.
class CheckedOutput final : public std::streambuf {
 public:
  explicit CheckedOutput(std::streambuf* target) : target_(target) {}
  bool failed() const { return failed_; }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (failed_ || target_ == nullptr) return Fail();
    errno = 0;
    if (traits_type::eq_int_type(target_->sputc(traits_type::to_char_type(c)), traits_type::eof()))
      return Fail();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (failed_ || target_ == nullptr) {
      Fail();
      return 0;
    }
    errno = 0;
    const std::streamsize written = target_->sputn(text, count);
    if (written != count) Fail();
    return written;
  }
  int sync() override {
    if (failed_) return -1;
    if (target_ == nullptr) return 0;  // nothing was written
    errno = 0;
    if (target_->pubsync() != 0) {
      Fail();
      return -1;
    }
    return 0;
  }

 private:
  int_type Fail() {
    if (!failed_) {
      failed_ = true;
      error_ = target_ == nullptr ? 0 : errno;
    }
    return traits_type::eof();
  }

  std::streambuf* target_;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace

ExitStatus RunBatch(std::span<const std::string> inputs, BatchKind kind, ConsoleServices& console,
                    FileSystem& files, const std::function<bool(const std::string&)>& each) {
  const bool conversions = kind == BatchKind::kConversions;
  std::size_t failed = 0;
  const std::size_t count = inputs.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& input = inputs[i];
    // A report goes on below the messages: no progress line.
    console.BeginInput(i + 1, conversions ? count : 1, input);
    if (conversions && !files.IsFile(input)) {
      console.Report(kNoSuchInput);
      ++failed;
      continue;
    }
    if (!each(input)) ++failed;
  }
  console.EndBatch();
  if (failed == 0) return kExitOk;
  if (conversions && count > 1)
    console.Report(std::to_string(failed) + " of " + std::to_string(count) +
                   " inputs not converted");
  return kExitFailed;
}

std::string StandardOutputError(int error) {
  std::string message = "pixloom-cli: cannot write to standard output";
  if (error != 0) {
    message += ": ";
    message += std::strerror(error);
  }
  return message + '\n';
}

// to-cat: bitmaps to picture files.
template <>
ExitStatus RunCommand(const ToCatArgs& args, CommandContext& context) {
  ConsoleServices& console = context.console;
  FileSystem& files = context.files;
  RunContext run{console, files};
  BitmapOptions options;
  options.casio_palette = args.casio_palette;
  options.black_to_blue = args.black_to_blue;
  if (args.creator) options.creator = *args.creator;

  BitmapConversion conversion;
  return RunBatch(
      args.inputs, BatchKind::kConversions, console, files, [&](const std::string& input) {
        if (SameFile(input, args.output ? *args.output : PictureFilePathFor(input))) {
          console.Report(
              "The picture file would replace the bitmap it is made from; name another with -o.");
          return false;
        }
        conversion.input_bitmap_path = input;
        if (!LoadBitmap(conversion, run, args.output).done()) return false;
        conversion.picture_memory = args.memory;
        return ConvertBitmap(conversion, options, run).done();
      });
}

#ifdef PIXLOOM_IMPORT
namespace {

// Writes `bitmap` as a 16-colour bitmap file, asking before an existing one
// is replaced; never over the picture it was made from.
bool WriteImportedBitmap(const std::string& input, const std::string& output,
                         const std::vector<std::uint8_t>& bitmap, ConsoleServices& console,
                         FileSystem& files) {
  if (files.IsFile(output)) {
    if (SameFile(input, output)) {
      console.Report("The bitmap would replace the picture it is made from; name another with -o.");
      return false;
    }
    if (console.Confirm(ConfirmButtons::kYesNo, OverwriteQuestion(OverwriteTarget::kImportedBitmap,
                                                                  output)) == ConfirmAnswer::kNo)
      return false;
  }
  if (const auto written = files.WriteFile(output, bitmap); !written) {
    console.ShowMessage(MessageKind::kError, written.error().Message());
    return false;
  }
  return true;
}

}  // namespace

// import: any pictures to picture files, or to 16-colour bitmaps with --bmp.
// A build without the picture libraries refuses it as a usage error.
template <>
ExitStatus RunCommand(const ImportArgs& args, CommandContext& context) {
  ConsoleServices& console = context.console;
  FileSystem& files = context.files;
  RunContext run{console, files};
  BitmapOptions options;
  if (args.creator) options.creator = *args.creator;
  const ImportOptions import = ChosenImportOptions(args);

  BitmapConversion conversion;
  return RunBatch(
      args.inputs, BatchKind::kConversions, console, files, [&](const std::string& input) {
        // The picture file would take the picture's place: refused before
        // anything is read, as to-cat refuses it.
        if (!args.bmp && SameFile(input, args.output ? *args.output : PictureFilePathFor(input))) {
          console.Report(
              "The picture file would replace the picture it is made from; name another with -o.");
          return false;
        }
        const ImportOutcome imported = ImportPictureFile(input, import, files);
        if (!imported) {
          console.Report(imported.error().Message());
          return false;
        }
        std::vector<std::uint8_t> bitmap = EncodeColourBitmap(*imported);
        if (args.bmp) {
          const std::string output = args.output ? *args.output : ReplaceExtension(input, ".bmp");
          return WriteImportedBitmap(input, output, bitmap, console, files);
        }
        // The bitmap goes through the bitmap conversion, as if loaded from a
        // file: the picture file is the one to-cat writes for it.
        bitmap.resize(kBitmapBufferSize, 0);
        conversion.buffer = std::move(bitmap);
        conversion.input_bitmap_path = input;
        conversion.output_picture_path = args.output ? *args.output : PictureFilePathFor(input);
        conversion.picture_memory = args.memory;
        return ConvertBitmap(conversion, options, run).done();
      });
}
#else
template <>
ExitStatus RunCommand(const ImportArgs&, CommandContext& context) {
  context.console.Report("import is not part of this build (it needs the picture libraries)");
  return kExitUsage;
}
#endif

// to-bmp: picture files and backups to bitmaps, or PNG files with --format
// png. A build without libpng refuses PNG as a usage error.
template <>
ExitStatus RunCommand(const ToBmpArgs& args, CommandContext& context) {
  ConsoleServices& console = context.console;
  FileSystem& files = context.files;
  RunContext run{console, files};
  PictureOptions options;
  options.display_progress = false;  // nothing shows the pictures drawn
  // A backup's temporary file is the run's own: gone however the run ends,
  // unless asked for, and made beside the outputs where the input's folder
  // refuses it.
  options.delete_temp_backup = !args.keep_temp;
  options.delete_temp_backup_on_failure = !args.keep_temp;
  options.temp_backup_beside_outputs = true;
  // PNG files, or bitmaps drawn otherwise than the output bitmap file.
  const OutputKind kind = OutputKindOf(args);
  if (kind == OutputKind::kPng && !PngSupported()) {
    console.Report(kNoPngMessage);
    return kExitUsage;
  }
  if (kind == OutputKind::kPng || args.look != "bitmap" || args.scale != 1)
    options.encoding = DrawingEncoding(kind, args.look, args.scale);

  PictureConversion conversion;
  return RunBatch(
      args.inputs, BatchKind::kConversions, console, files, [&](const std::string& input) {
        conversion.input_picture_path = input;
        conversion.output_bitmap_path =
            args.output ? *args.output : BitmapPathFor(input, OutputExtension(options));
        const CatFileStart start = ReadCatFileStart(input, files);
        const PictureOutputs outputs =
            PlanPictureOutputs(start.bytes, conversion.output_bitmap_path, options);
        if (const auto output = OutputThatIsInput(input, outputs)) {
          console.Report("'" + *output +
                         "' would replace the file it is made from; name another with -o.");
          return false;
        }
        if (const auto refusal =
                ToBmpStreamRefusal(input, conversion.output_bitmap_path, outputs)) {
          console.Report(*refusal);
          return false;
        }
        if (!ConvertPictureFile(conversion, options, run).done()) return false;
        WarnOfMisreading(start, console);
        return true;
      });
}

namespace {

ExitStatus RunParsed(const ParsedArgs& parsed, std::istream& in, std::ostream& out,
                     std::ostream& err, Terminals terminals, FileSystem& files) {
  if (!parsed) {
    err << "pixloom-cli: " << VisibleText(parsed.error().message) << '\n'
        << UsageText() << std::flush;
    return kExitUsage;
  }
  return std::visit(
      [&](const auto& value) -> ExitStatus {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ShowHelp>) {
          out << HelpText(value.command) << std::flush;
          return kExitOk;
        } else if constexpr (std::is_same_v<T, ShowVersion>) {
          out << "pixloom-cli " << VersionString() << '\n' << std::flush;
          return kExitOk;
        } else {
          ConsoleOptions options;
          if constexpr (requires { value.yes; }) options.yes = value.yes;
          if constexpr (requires { value.ignore_invalid; })
            options.ignore_invalid = value.ignore_invalid;
          if constexpr (requires { value.casio_palette; })
            options.casio_palette = value.casio_palette;
          // Standard input that brings the input answers no question.
          options.input_is_terminal = terminals.input && !ReadsStandardInput(value);
          options.errors_is_terminal = terminals.errors;
          ConsoleServices console(in, err, options);
          CommandContext context{console, files, out};
          return RunCommand(value, context);
        }
      },
      *parsed);
}

}  // namespace

ExitStatus RunCli(std::span<const std::string> args, std::istream& in, std::ostream& out,
                  std::ostream& err, Terminals terminals, FileSystem& files) {
  const ParsedArgs parsed = WithStandardStreams(ParseArgs(args));
  // Help, the version and the reports of info and check: a report that did
  // not reach standard output (a full disk, /dev/full) fails the command.
  CheckedOutput checked_buffer(out.rdbuf());
  std::ostream checked(&checked_buffer);
  // "-" names standard input or output; an output written there reports
  // its own failures.
  StandardStreams streams(files, in, out);
  const ExitStatus status = RunParsed(parsed, in, checked, err, terminals, streams);
  checked.flush();
  if (!checked_buffer.failed() && checked) return status;
  err << StandardOutputError(checked_buffer.error()) << std::flush;
  return kExitFailed;
}

}  // namespace pixloom
