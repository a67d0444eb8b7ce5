#include "cli/commands.h"

#include <istream>
#include <ostream>
#include <type_traits>

#include "core/bitmap_run.h"
#include "core/build_info.h"
#include "core/options.h"
#include "core/output_names.h"
#include "core/picture_run.h"
#include "core/run_context.h"
#include "core/system_text.h"

namespace pixloom {
namespace {

ExitStatus Summary(ConsoleServices& console, std::size_t failed, std::size_t count) {
  console.EndBatch();
  if (failed == 0) return kExitOk;
  if (count > 1)
    console.Report(std::to_string(failed) + " of " + std::to_string(count) +
                   " inputs not converted");
  return kExitFailed;
}

}  // namespace

ExitStatus RunToCat(const ToCatArgs& args, ConsoleServices& console, FileSystem& files) {
  RunContext run{console, files};
  Options chosen;
  chosen.windows_colours = !args.casio_palette;
  chosen.black_to_blue = args.black_to_blue;
  if (args.creator) chosen.creator_info = *args.creator;
  BitmapOptions options = chosen.Bitmap();
  // Picture files are text in the system's own 8-bit encoding.
  options.creator = SystemEightBitText(options.creator);

  BitmapPageState page;
  std::size_t failed = 0;
  const std::size_t count = args.inputs.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& input = args.inputs[i];
    console.BeginInput(i + 1, count, input);
    page.input_bitmap_path = input;
    if (!LoadBitmap(page, run, args.output).done()) {
      ++failed;
      continue;
    }
    page.picture_memory = args.memory;
    if (!ConvertBitmap(page, options, run).done()) ++failed;
  }
  return Summary(console, failed, count);
}

ExitStatus RunToBmp(const ToBmpArgs& args, ConsoleServices& console, FileSystem& files) {
  RunContext run{console, files};
  Options chosen;
  chosen.unloom_display_progress = false;  // there is no picture view to repaint
  chosen.delete_temp_backup = !args.keep_temp;
  const PictureOptions options = chosen.Picture();

  PicturePageState page;
  page.window_visible = false;
  std::size_t failed = 0;
  const std::size_t count = args.inputs.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& input = args.inputs[i];
    console.BeginInput(i + 1, count, input);
    page.input_picture_path = input;
    page.output_bitmap_path = args.output ? *args.output : BitmapPathFor(input);
    if (!ConvertPictureFile(page, options, run).done()) ++failed;
  }
  return Summary(console, failed, count);
}

ExitStatus RunCli(std::span<const std::string> args, std::istream& in, std::ostream& out,
                  std::ostream& err, Terminals terminals, FileSystem& files) {
  const ParsedArgs parsed = ParseArgs(args);
  return std::visit(
      [&](const auto& value) -> ExitStatus {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, UsageError>) {
          err << "pixloom-cli: " << value.message << '\n' << UsageText() << std::flush;
          return kExitUsage;
        } else if constexpr (std::is_same_v<T, ShowHelp>) {
          out << HelpText(value.topic) << std::flush;
          return kExitOk;
        } else if constexpr (std::is_same_v<T, ShowVersion>) {
          out << "pixloom-cli " << VersionString() << '\n' << std::flush;
          return kExitOk;
        } else {
          ConsoleOptions options;
          options.yes = value.yes;
          if constexpr (std::is_same_v<T, ToCatArgs>) options.ignore_invalid = value.ignore_invalid;
          options.input_is_terminal = terminals.input;
          options.errors_is_terminal = terminals.errors;
          ConsoleServices console(in, err, options);
          if constexpr (std::is_same_v<T, ToCatArgs>)
            return RunToCat(value, console, files);
          else
            return RunToBmp(value, console, files);
        }
      },
      parsed);
}

}  // namespace pixloom
