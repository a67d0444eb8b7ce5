#include "cli/args.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/build_info.h"
#include "core/paths.h"
#include "tools/picture_image.h"

namespace pixloom {
namespace {

enum class Opt {
  kMemory,
  kOutput,
  kPalette,
  kBlackToBlue,
  kCreator,
  kYes,
  kIgnoreInvalid,
  kKeepTemp,
  kBmp,
  kFit,
  kDither,
  kLook,
  kJson,
  kNonempty,
  kFormat,
  kScale,
  kHelp,
  kVersion,
};

struct OptionRule {
  char short_name;  // '\0' when the option has no short form
  std::string_view long_name;
  bool takes_value;
  Opt id;
};

constexpr std::array kToCatOptions{
    OptionRule{'m', "memory", true, Opt::kMemory},
    OptionRule{'o', "output", true, Opt::kOutput},
    OptionRule{'\0', "palette", true, Opt::kPalette},
    OptionRule{'\0', "black-to-blue", false, Opt::kBlackToBlue},
    OptionRule{'\0', "creator", true, Opt::kCreator},
    OptionRule{'y', "yes", false, Opt::kYes},
    OptionRule{'\0', "ignore-invalid", false, Opt::kIgnoreInvalid},
    OptionRule{'h', "help", false, Opt::kHelp},
    OptionRule{'\0', "version", false, Opt::kVersion},
};

constexpr std::array kToBmpOptions{
    OptionRule{'o', "output", true, Opt::kOutput},
    OptionRule{'y', "yes", false, Opt::kYes},
    OptionRule{'\0', "keep-temp", false, Opt::kKeepTemp},
    OptionRule{'\0', "format", true, Opt::kFormat},
    OptionRule{'\0', "look", true, Opt::kLook},
    OptionRule{'\0', "scale", true, Opt::kScale},
    OptionRule{'h', "help", false, Opt::kHelp},
    OptionRule{'\0', "version", false, Opt::kVersion},
};

constexpr std::array kImportOptions{
    OptionRule{'m', "memory", true, Opt::kMemory},
    OptionRule{'o', "output", true, Opt::kOutput},
    OptionRule{'\0', "creator", true, Opt::kCreator},
    OptionRule{'y', "yes", false, Opt::kYes},
    OptionRule{'\0', "bmp", false, Opt::kBmp},
    OptionRule{'\0', "fit", true, Opt::kFit},
    OptionRule{'\0', "dither", true, Opt::kDither},
    OptionRule{'\0', "look", true, Opt::kLook},
    OptionRule{'h', "help", false, Opt::kHelp},
    OptionRule{'\0', "version", false, Opt::kVersion},
};

// info and check take the same options.
constexpr std::array kReportOptions{
    OptionRule{'\0', "json", false, Opt::kJson},
    OptionRule{'h', "help", false, Opt::kHelp},
    OptionRule{'\0', "version", false, Opt::kVersion},
};

constexpr std::array kExtractOptions{
    OptionRule{'o', "output", true, Opt::kOutput},
    OptionRule{'y', "yes", false, Opt::kYes},
    OptionRule{'\0', "nonempty", false, Opt::kNonempty},
    OptionRule{'\0', "format", true, Opt::kFormat},
    OptionRule{'\0', "look", true, Opt::kLook},
    OptionRule{'\0', "scale", true, Opt::kScale},
    OptionRule{'h', "help", false, Opt::kHelp},
    OptionRule{'\0', "version", false, Opt::kVersion},
};

std::string Quoted(std::string_view text) {
  std::string result = "'";
  result += text;
  result += "'";
  return result;
}

// A picture memory is a whole decimal number from 1 to 6.
std::optional<int> ParseMemory(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  if (value < 1 || value > 6) return std::nullopt;
  return value;
}

// A scale is a whole decimal number from 1 to kMaxPictureScale.
std::optional<int> ParseScale(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  if (value < 1 || value > kMaxPictureScale) return std::nullopt;
  return value;
}

// What applying one option did: nothing to report, or a final answer.
using Applied = std::optional<ParsedArgs>;

Applied Apply(ToCatArgs& args, Opt id, const std::string& name, const std::string& value) {
  switch (id) {
    case Opt::kMemory:
      if (const auto memory = ParseMemory(value)) {
        args.memory = *memory;
        return std::nullopt;
      }
      return UsageError{"invalid picture memory " + Quoted(value) + " for " + name + " (1 to 6)"};
    case Opt::kOutput:
      args.output = value;
      return std::nullopt;
    case Opt::kPalette:
      if (value == "windows") {
        args.casio_palette = false;
      } else if (value == "casio") {
        args.casio_palette = true;
      } else {
        return UsageError{"invalid palette " + Quoted(value) + " for " + name +
                          " (windows or casio)"};
      }
      return std::nullopt;
    case Opt::kBlackToBlue:
      args.black_to_blue = true;
      return std::nullopt;
    case Opt::kCreator:
      args.creator = value;
      return std::nullopt;
    case Opt::kYes:
      args.yes = true;
      return std::nullopt;
    case Opt::kIgnoreInvalid:
      args.ignore_invalid = true;
      return std::nullopt;
    case Opt::kHelp:
      return ShowHelp{HelpTopic::kToCat};
    case Opt::kVersion:
      return ShowVersion{};
    case Opt::kKeepTemp:
    case Opt::kBmp:
    case Opt::kFit:
    case Opt::kDither:
    case Opt::kLook:
    case Opt::kJson:
    case Opt::kNonempty:
    case Opt::kFormat:
    case Opt::kScale:
      break;
  }
  return UsageError{"unknown option " + Quoted(name)};
}

// `value` when it is one of `choices`, else the usage error naming them.
Applied Choose(std::string& field, std::string_view what, const std::string& name,
               const std::string& value, std::initializer_list<std::string_view> choices) {
  std::string listed;
  for (const std::string_view choice : choices) {
    if (choice == value) {
      field = value;
      return std::nullopt;
    }
    listed += (listed.empty() ? "" : "|") + std::string(choice);
  }
  return UsageError{"invalid " + std::string(what) + " " + Quoted(value) + " for " + name + " (" +
                    listed + ")"};
}

// --format, --look and --scale of to-bmp and extract.
template <typename Args>
Applied ApplyDrawing(Args& args, Opt id, const std::string& name, const std::string& value,
                     std::initializer_list<std::string_view> formats) {
  switch (id) {
    case Opt::kFormat: {
      std::string format;
      if (auto error = Choose(format, "format", name, value, formats)) return error;
      args.format = format;
      return std::nullopt;
    }
    case Opt::kLook:
      return Choose(args.look, "look", name, value, {"bitmap", "calculator"});
    case Opt::kScale:
      if (const auto scale = ParseScale(value)) {
        args.scale = *scale;
        return std::nullopt;
      }
      return UsageError{"invalid scale " + Quoted(value) + " for " + name + " (1 to " +
                        std::to_string(kMaxPictureScale) + ")"};
    default:
      break;
  }
  return UsageError{"unknown option " + Quoted(name)};
}

Applied Apply(ToBmpArgs& args, Opt id, const std::string& name, const std::string& value) {
  switch (id) {
    case Opt::kOutput:
      args.output = value;
      return std::nullopt;
    case Opt::kYes:
      args.yes = true;
      return std::nullopt;
    case Opt::kKeepTemp:
      args.keep_temp = true;
      return std::nullopt;
    case Opt::kFormat:
    case Opt::kLook:
    case Opt::kScale:
      return ApplyDrawing(args, id, name, value, {"bmp", "png"});
    case Opt::kHelp:
      return ShowHelp{HelpTopic::kToBmp};
    case Opt::kVersion:
      return ShowVersion{};
    default:
      break;
  }
  return UsageError{"unknown option " + Quoted(name)};
}

// info and check: --json, help and the version.
template <typename Args>
Applied ApplyReport(Args& args, Opt id, const std::string& name, HelpTopic topic) {
  switch (id) {
    case Opt::kJson:
      args.json = true;
      return std::nullopt;
    case Opt::kHelp:
      return ShowHelp{topic};
    case Opt::kVersion:
      return ShowVersion{};
    default:
      break;
  }
  return UsageError{"unknown option " + Quoted(name)};
}

Applied Apply(InfoArgs& args, Opt id, const std::string& name, const std::string&) {
  return ApplyReport(args, id, name, HelpTopic::kInfo);
}

Applied Apply(CheckArgs& args, Opt id, const std::string& name, const std::string&) {
  return ApplyReport(args, id, name, HelpTopic::kCheck);
}

Applied Apply(ExtractArgs& args, Opt id, const std::string& name, const std::string& value) {
  switch (id) {
    case Opt::kOutput:
      args.output = value;
      return std::nullopt;
    case Opt::kYes:
      args.yes = true;
      return std::nullopt;
    case Opt::kNonempty:
      args.nonempty = true;
      return std::nullopt;
    case Opt::kFormat:
    case Opt::kLook:
    case Opt::kScale:
      return ApplyDrawing(args, id, name, value, {"cat", "bmp", "png"});
    case Opt::kHelp:
      return ShowHelp{HelpTopic::kExtract};
    case Opt::kVersion:
      return ShowVersion{};
    default:
      break;
  }
  return UsageError{"unknown option " + Quoted(name)};
}

// What is wrong with a whole command line beyond its single options.
std::optional<UsageError> Checked(const ExtractArgs& args) {
  if (OutputKindOf(args) == OutputKind::kPictureFile && (args.look != "bitmap" || args.scale != 1))
    return UsageError{"--look and --scale draw pictures: give --format bmp or png"};
  return std::nullopt;
}
template <typename Args>
std::optional<UsageError> Checked(const Args&) {
  return std::nullopt;
}

Applied Apply(ImportArgs& args, Opt id, const std::string& name, const std::string& value) {
  switch (id) {
    case Opt::kMemory:
      if (const auto memory = ParseMemory(value)) {
        args.memory = *memory;
        return std::nullopt;
      }
      return UsageError{"invalid picture memory " + Quoted(value) + " for " + name + " (1 to 6)"};
    case Opt::kOutput:
      args.output = value;
      return std::nullopt;
    case Opt::kCreator:
      args.creator = value;
      return std::nullopt;
    case Opt::kYes:
      args.yes = true;
      return std::nullopt;
    case Opt::kBmp:
      args.bmp = true;
      return std::nullopt;
    case Opt::kFit:
      return Choose(args.fit, "fit", name, value, {"letterbox", "crop", "stretch"});
    case Opt::kDither:
      return Choose(args.dither, "dither", name, value, {"diffusion", "ordered", "none"});
    case Opt::kLook:
      return Choose(args.look, "look", name, value, {"bitmap", "calculator"});
    case Opt::kHelp:
      return ShowHelp{HelpTopic::kImport};
    case Opt::kVersion:
      return ShowVersion{};
    default:
      break;
  }
  return UsageError{"unknown option " + Quoted(name)};
}

// Options and inputs may come in any order; "--" ends the options, so that
// a file whose name starts with "-" can be named. A lone "-" is a file name.
template <typename Args, std::size_t N>
ParsedArgs ParseCommand(std::span<const std::string> argv, const std::array<OptionRule, N>& rules) {
  Args args;
  bool options_done = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      args.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }

    if (arg[1] == '-') {
      // --name or --name=value
      const std::size_t equals = arg.find('=');
      const std::string_view name = std::string_view(arg).substr(2, equals - 2);
      const auto rule = std::find_if(rules.begin(), rules.end(),
                                     [&](const OptionRule& r) { return r.long_name == name; });
      const std::string written = "--" + std::string(name);
      if (rule == rules.end()) return UsageError{"unknown option " + Quoted(written)};
      std::string value;
      if (rule->takes_value) {
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (i + 1 < argv.size()) {
          value = argv[++i];
        } else {
          return UsageError{"option " + Quoted(written) + " needs a value"};
        }
      } else if (equals != std::string::npos) {
        return UsageError{"option " + Quoted(written) + " takes no value"};
      }
      if (auto done = Apply(args, rule->id, written, value)) return *std::move(done);
      continue;
    }

    // -abc: flags bundled; an option with a value takes the rest of the
    // argument, or the next argument when nothing is left.
    for (std::size_t j = 1; j < arg.size(); ++j) {
      const char c = arg[j];
      const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& r) {
        return r.short_name != '\0' && r.short_name == c;
      });
      const std::string written = std::string("-") + c;
      if (rule == rules.end()) return UsageError{"unknown option " + Quoted(written)};
      std::string value;
      bool value_taken = false;
      if (rule->takes_value) {
        if (j + 1 < arg.size()) {
          value = arg.substr(j + 1);
        } else if (i + 1 < argv.size()) {
          value = argv[++i];
        } else {
          return UsageError{"option " + Quoted(written) + " needs a value"};
        }
        value_taken = true;
      }
      if (auto done = Apply(args, rule->id, written, value)) return *std::move(done);
      if (value_taken) break;
    }
  }

  if (args.inputs.empty()) return UsageError{"no input files"};
  if constexpr (requires { args.output; }) {
    if (args.output && args.inputs.size() > 1)
      return UsageError{"-o/--output allows one input file only, not " +
                        std::to_string(args.inputs.size())};
  }
  if (auto error = Checked(args)) return *error;
  return args;
}

// Whether the -o name ends in `extension`, ignoring case.
bool OutputEndsIn(const std::optional<std::string>& output, std::string_view extension) {
  return output && HasExtension(*output, extension);
}

}  // namespace

ParsedArgs ParseArgs(std::span<const std::string> args) {
  if (args.empty()) return UsageError{"missing command"};
  const std::string& command = args.front();
  const auto rest = args.subspan(1);
  if (command == "to-cat") return ParseCommand<ToCatArgs>(rest, kToCatOptions);
  if (command == "to-bmp") return ParseCommand<ToBmpArgs>(rest, kToBmpOptions);
  if (command == "import") return ParseCommand<ImportArgs>(rest, kImportOptions);
  if (command == "info") return ParseCommand<InfoArgs>(rest, kReportOptions);
  if (command == "check") return ParseCommand<CheckArgs>(rest, kReportOptions);
  if (command == "extract") return ParseCommand<ExtractArgs>(rest, kExtractOptions);
  if (command == "-h" || command == "--help") return ShowHelp{HelpTopic::kGeneral};
  if (command == "--version") return ShowVersion{};
  if (command.size() > 1 && command[0] == '-')
    return UsageError{"unknown option " + Quoted(command)};
  return UsageError{"unknown command " + Quoted(command)};
}

OutputKind OutputKindOf(const ToBmpArgs& args) {
  if (args.format) return *args.format == "png" ? OutputKind::kPng : OutputKind::kBitmap;
  return OutputEndsIn(args.output, ".png") ? OutputKind::kPng : OutputKind::kBitmap;
}

OutputKind OutputKindOf(const ExtractArgs& args) {
  const std::string format = args.format                         ? *args.format
                             : OutputEndsIn(args.output, ".png") ? "png"
                             : OutputEndsIn(args.output, ".bmp") ? "bmp"
                                                                 : "cat";
  if (format == "png") return OutputKind::kPng;
  return format == "bmp" ? OutputKind::kBitmap : OutputKind::kPictureFile;
}

std::string_view UsageText() {
  return "usage: pixloom-cli to-cat [options] BITMAP...\n"
         "       pixloom-cli to-bmp [options] CATFILE...\n"
         "       pixloom-cli import [options] FILE...\n"
         "       pixloom-cli info [--json] CATFILE...\n"
         "       pixloom-cli check [--json] CATFILE...\n"
         "       pixloom-cli extract [options] BACKUP...\n"
         "Try 'pixloom-cli --help' for more information.\n";
}

namespace {

constexpr std::string_view kToCatHelp =
    "pixloom-cli to-cat [options] BITMAP...\n"
    "  Writes each 128 x 64 16-colour bitmap as a .Cat picture file.\n"
    "  -m, --memory N          picture memory 1 to 6 (default 1)\n"
    "  -o, --output FILE       output path, with one BITMAP only\n"
    "                          (default: BITMAP with the extension .Cat)\n"
    "      --palette windows|casio\n"
    "                          palette table (default windows)\n"
    "      --black-to-blue     convert black to blue\n"
    "      --creator TEXT      creator text (default \"{creator}\"; may be empty)\n"
    "  -y, --yes               replace existing output files without asking\n"
    "      --ignore-invalid    turn colours the calculator lacks to white without asking\n"
    "  -h, --help              show this help\n"
    "      --version           show the version\n";

constexpr std::string_view kToBmpHelp =
    "pixloom-cli to-bmp [options] CATFILE...\n"
    "  Writes the pictures of each .cat picture file or calculator backup as bitmaps:\n"
    "  a picture file gives BASE, BASE[2].bmp, ...; a backup gives BASE1.bmp to BASE6.bmp.\n"
    "  -o, --output FILE   base output path, with one CATFILE only\n"
    "                      (default: CATFILE with the extension .bmp, or .png)\n"
    "  -y, --yes           replace an existing first output bitmap without asking\n"
    "                      (a backup's six bitmaps are replaced without a question)\n"
    "      --keep-temp     keep a backup's temporary file (default: delete it)\n"
    "      --format bmp|png\n"
    "                      24-bit bitmaps (default) or PNG files, named [2].png,\n"
    "                      1.png, ...; -o NAME.png alone chooses PNG\n"
    "      --look bitmap|calculator\n"
    "                      the bitmaps' colours (default) or the calculator screen's\n"
    "      --scale N       each pixel N x N pixels, 1 to 16 (default 1)\n"
    "  -h, --help          show this help\n"
    "      --version       show the version\n";

constexpr std::string_view kInfoHelp =
    "pixloom-cli info [--json] CATFILE...\n"
    "  Tells what each .cat file is, as to-bmp reads it: a picture file with its\n"
    "  pictures (number, Data Name, the pixels each colour plane sets), or a backup\n"
    "  with its six picture memories (position in the image, empty or not, the\n"
    "  pixels each plane sets), or neither.\n"
    "      --json          one JSON document on standard output:\n"
    "                      {\"files\": [{\"file\", \"kind\": \"picture_file\"|\"backup\"|\n"
    "                      \"neither\"|\"unreadable\", \"error\", \"pictures\" or\n"
    "                      \"memories\": [...]}]}\n"
    "                      (a name that is no UTF-8 also in hex: \"file_bytes\",\n"
    "                      \"data_name_bytes\")\n"
    "  -h, --help          show this help\n"
    "      --version       show the version\n"
    "  Exit status 0 when every file is a picture file or backup that to-bmp\n"
    "  converts, 1 otherwise.\n";

constexpr std::string_view kCheckHelp =
    "pixloom-cli check [--json] CATFILE...\n"
    "  Lints picture files and backups: prints FILE:LINE: message for each place\n"
    "  that differs from the layout to-cat writes or that to-bmp would read\n"
    "  otherwise than meant: line ends other than CR LF, header lines, colour blocks\n"
    "  missing or out of order, data lines of the wrong length, lower-case or other\n"
    "  characters read as 0 (white), planes read shifted, trailing lines; for\n"
    "  backups, pairs that stop the conversion and a picture table pointing past the\n"
    "  image. LINE counts from 1 at each LF; a finding about the whole file has\n"
    "  none (0 in JSON).\n"
    "      --json          one JSON document on standard output:\n"
    "                      {\"files\": [{\"file\", \"kind\", \"findings\": [{\"line\",\n"
    "                      \"code\", \"message\"}]}]}\n"
    "                      (a name that is no UTF-8 also in hex: \"file_bytes\")\n"
    "  -h, --help          show this help\n"
    "      --version       show the version\n"
    "  Exit status 0 when no file has findings, 1 when any has (or cannot be read),\n"
    "  2 for a usage error.\n";

constexpr std::string_view kExtractHelp =
    "pixloom-cli extract [options] BACKUP...\n"
    "  Writes each picture memory k of a calculator backup as the picture file\n"
    "  BASEk.Cat (\"Data Name:Picturek\"), as to-cat writes it for that picture.\n"
    "  -o, --output BASE   base output path, with one BACKUP only\n"
    "                      (default: BACKUP; BASE's extension gives way to k.Cat)\n"
    "  -y, --yes           replace existing output files without asking\n"
    "      --nonempty      skip empty picture memories (all three planes clear)\n"
    "      --format cat|bmp|png\n"
    "                      picture files (default), or the pictures drawn as 24-bit\n"
    "                      bitmaps or PNG files; -o NAME.png or NAME.bmp chooses\n"
    "      --look bitmap|calculator\n"
    "                      for bmp and png: the bitmaps' colours (default) or the\n"
    "                      calculator screen's\n"
    "      --scale N       for bmp and png: each pixel N x N pixels, 1 to 16\n"
    "  -h, --help          show this help\n"
    "      --version       show the version\n";

constexpr std::string_view kImportHelp =
    "pixloom-cli import [options] FILE...\n"
    "  Makes a picture file of any PNG, JPEG, GIF (its first frame), BMP or WebP\n"
    "  picture: fitted to 128 x 64 and reduced to white and the three colours.\n"
    "  -m, --memory N          picture memory 1 to 6 (default 1)\n"
    "  -o, --output FILE       output path, with one FILE only\n"
    "                          (default: FILE with the extension .Cat, or .bmp)\n"
    "      --creator TEXT      creator text (default \"{creator}\"; may be empty)\n"
    "  -y, --yes               replace existing output files without asking\n"
    "      --bmp               write a 16-colour bitmap for to-cat instead\n"
    "      --fit letterbox|crop|stretch\n"
    "                          the whole picture with white bars (default), its\n"
    "                          centre, or the whole picture stretched\n"
    "      --dither diffusion|ordered|none\n"
    "                          how mixed colours are drawn (default diffusion)\n"
    "      --look bitmap|calculator\n"
    "                          the colours to match: the bitmaps' (default) or\n"
    "                          the calculator screen's\n"
    "  -h, --help              show this help\n"
    "      --version           show the version\n";

constexpr std::string_view kExitHelp =
    "Without a terminal on standard input, questions are answered No (replace a file)\n"
    "or Abort (invalid colours); -y and --ignore-invalid answer them instead.\n"
    "Exit status: 0 when every input was converted, 1 when any was not,\n"
    "2 for a usage error.\n";

// A help text with the default creator text of this build.
std::string WithCreator(std::string_view help) {
  std::string text(help);
  constexpr std::string_view kPlaceholder = "{creator}";
  text.replace(text.find(kPlaceholder), kPlaceholder.size(), DefaultCreator());
  return text;
}
std::string ToCatHelp() { return WithCreator(kToCatHelp); }
std::string ImportHelp() { return WithCreator(kImportHelp); }

}  // namespace

std::string_view HelpText(HelpTopic topic) {
  static const std::string general = "Pixloom converter without a window.\n\n" + ToCatHelp() +
                                     "\n" + std::string(kToBmpHelp) + "\n" + ImportHelp() + "\n" +
                                     std::string(kExtractHelp) + "\n" + std::string(kExitHelp) +
                                     "\n" + std::string(kInfoHelp) + "\n" + std::string(kCheckHelp);
  static const std::string import = ImportHelp() + "\n" + std::string(kExitHelp);
  static const std::string to_cat = ToCatHelp() + "\n" + std::string(kExitHelp);
  static const std::string to_bmp = std::string(kToBmpHelp) + "\n" + std::string(kExitHelp);
  static const std::string extract = std::string(kExtractHelp) + "\n" + std::string(kExitHelp);
  switch (topic) {
    case HelpTopic::kInfo:
      return kInfoHelp;
    case HelpTopic::kCheck:
      return kCheckHelp;
    case HelpTopic::kExtract:
      return extract;
    case HelpTopic::kToCat:
      return to_cat;
    case HelpTopic::kToBmp:
      return to_bmp;
    case HelpTopic::kImport:
      return import;
    case HelpTopic::kGeneral:
      break;
  }
  return general;
}

}  // namespace pixloom
