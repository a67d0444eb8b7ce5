/*
 * Turns a command line into the arguments of one command, a request for help or the version, or a
 * usage error. Each command has a constant table of options, and kCommands joins each table to the
 * command's name and help texts. ParseArgs finds the row for the first argument and ParseCommand
 * walks the rest, letting the setter in each option's row store its value, before the checks that
 * need the whole line. The usage text, the help and CommandDocs are built from the same rows, so a
 * changed row changes parsing and documentation together.
 */
#include "cli/args.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "cli_support/picture_image.h"
#include "core/model/paths.h"
#include "core/model/picture.h"
#include "core/system/build_info.h"

namespace pixloom {
namespace {

// What applying one option did: nothing to report, or a final answer.
using Applied = std::optional<ParsedArgs>;

// One option of a command: how it is written, what it does to the command's
// arguments and what the command's help says of it.
template <typename Args>
struct Option {
  // `name` is the option as written, `value` its value ("" for a flag).
  using Setter = Applied (*)(Args& args, const Option& option, const std::string& name,
                             const std::string& value);
  char short_name;  // '\0' when the option has no short form
  // Written without its leading dashes: ParseCommand cuts "--" off the argument before comparing,
  // and CommandHelp puts it back.
  std::string_view long_name;
  // What it takes, as the help names it: "N", "FILE", or its choices
  // ("bmp|png"); empty for a flag.
  std::string_view value;
  // A plain function pointer, so that a whole table can be constexpr. The setter is handed its own
  // row, which lets one function serve several options that differ only in range or choices. An
  // empty result lets parsing go on; anything else ends it at once.
  Setter apply;
  // Its lines in the help after the column of options, "\n" between them;
  // {range} stands for a number's, "least to most".
  std::string_view help;
  // Both ends are inclusive. SetNumber checks against them and CommandHelp prints them for
  // {range}, so the range a user reads is the one that is enforced. Options that take no number
  // leave both at 0.
  int least = 0;  // for a number, the smallest and the largest it may be
  int most = 0;
};

// Finds the class a pointer to member belongs to: &ToCatArgs::memory is an int ToCatArgs::*, so Of
// is ToCatArgs. The primary template has no body, so a setter given anything but a pointer to
// member fails to compile.
template <typename Member>
struct MemberOf;
template <typename Class, typename Type>
struct MemberOf<Type Class::*> {
  using Of = Class;
};
// The arguments of the command whose field `Field` is.
template <auto Field>
using ArgsOf = typename MemberOf<decltype(Field)>::Of;

// For messages only: quotes inside the text are not escaped, so the result is not fit for a shell.
std::string Quoted(std::string_view text) {
  std::string result = "'";
  result += text;
  result += "'";
  return result;
}

// A whole decimal number from `least` to `most`.
std::optional<int> WholeNumber(std::string_view text, int least, int most) {
  // Eight digits give at most 99,999,999, so the sum below cannot overflow an int. The limit
  // counts characters, not the value: "000000001" is refused for its nine. The empty text has to
  // be refused here, because all_of is true of no characters.
  if (text.empty() || text.size() > 8) return std::nullopt;
  // Digits alone pass, so signs, spaces and decimal points are refused: "+5" and " 5" are no
  // numbers here, and a negative number cannot be written at all.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  if (value < least || value > most) return std::nullopt;
  return value;
}

// A number option's value into `field`, else the usage error naming `what`
// it is and its range.
template <typename Args>
Applied SetNumber(int& field, std::string_view what, const Option<Args>& option,
                  const std::string& name, const std::string& value) {
  // The field changes only when the number is valid. `name` is the option as the user wrote it, so
  // the message speaks of -m or of --memory, whichever was typed.
  if (const auto number = WholeNumber(value, option.least, option.most)) {
    field = *number;
    return std::nullopt;
  }
  return Fail(UsageError{"invalid " + std::string(what) + " " + Quoted(value) + " for " + name +
                         " (" + std::to_string(option.least) + " to " +
                         std::to_string(option.most) + ")"});
}

// The field is a template argument, not a parameter, so that each instance is a function of
// exactly the Setter type and its address can stand in a table row. Scale, Flag, Text and the
// other field setters below are made the same way.
template <auto Field>
Applied Memory(ArgsOf<Field>& args, const Option<ArgsOf<Field>>& option, const std::string& name,
               const std::string& value) {
  return SetNumber(args.*Field, "picture memory", option, name, value);
}

template <auto Field>
Applied Scale(ArgsOf<Field>& args, const Option<ArgsOf<Field>>& option, const std::string& name,
              const std::string& value) {
  return SetNumber(args.*Field, "scale", option, name, value);
}

// A flag can only be switched on: giving it twice changes nothing, and no spelling turns it off
// again.
template <auto Field>
Applied Flag(ArgsOf<Field>& args, const Option<ArgsOf<Field>>&, const std::string&,
             const std::string&) {
  args.*Field = true;
  return std::nullopt;
}

// When an option is repeated, the last value wins. An empty value is stored like any other, so for
// an optional field "--output=" counts as given, with an empty name.
template <auto Field>
Applied Text(ArgsOf<Field>& args, const Option<ArgsOf<Field>>&, const std::string&,
             const std::string& value) {
  args.*Field = value;
  return std::nullopt;
}

// The creator text is the picture file's last line: a line break in it
// would end that line early and add lines the layout does not have.
template <auto Field>
Applied Creator(ArgsOf<Field>& args, const Option<ArgsOf<Field>>& option, const std::string& name,
                const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos)
    return Fail(UsageError{"the creator text for " + name +
                           " holds a line break (CR or LF): it must be one line"});
  return Text<Field>(args, option, name, value);
}

// `value` when it is one of the option's choices, else the usage error
// naming them.
template <auto Field>
Applied Choice(ArgsOf<Field>& args, const Option<ArgsOf<Field>>& option, const std::string& name,
               const std::string& value) {
  // Walks the row's own list, the one the help shows, so what is accepted and what is documented
  // cannot drift apart. For "bmp|png" and the value "png", the bar is at 3, "bmp" differs, four
  // characters are dropped and "png" is compared next.
  for (std::string_view choices = option.value;;) {
    const std::size_t bar = choices.find('|');
    // Compares one whole choice, so "bm" and "bmp|png" both fail. For the last choice there is no
    // bar, and substr with npos takes all that is left; that is why the loop tests for the end
    // only after this comparison.
    if (choices.substr(0, bar) == value) {
      args.*Field = value;
      return std::nullopt;
    }
    if (bar == std::string_view::npos) break;
    choices.remove_prefix(bar + 1);
  }
  return Fail(UsageError{"invalid " + std::string(option.long_name) + " " + Quoted(value) +
                         " for " + name + " (" + std::string(option.value) + ")"});
}

// Stores a yes or no instead of the word. The two names are spelled out here and also in the value
// column of the rows that use this setter, so a new palette has to be added in both places.
template <auto Field>
Applied Palette(ArgsOf<Field>& args, const Option<ArgsOf<Field>>&, const std::string& name,
                const std::string& value) {
  if (value == "windows") {
    args.*Field = false;
  } else if (value == "casio") {
    args.*Field = true;
  } else {
    return Fail(
        UsageError{"invalid palette " + Quoted(value) + " for " + name + " (windows or casio)"});
  }
  return std::nullopt;
}

// A time in seconds, "5" or "0.2", to the millisecond, up to an hour.
template <auto Field>
Applied Seconds(ArgsOf<Field>& args, const Option<ArgsOf<Field>>&, const std::string& name,
                const std::string& value) {
  // The value is split at the first point and summed in whole milliseconds, without floating
  // point. "0.25" gives 0 and "25", and then 0 * 1000 + 2 * 100 + 5 * 10 = 250. A second point
  // stays in the decimals and fails the digit test.
  const std::size_t point = value.find('.');
  const std::string_view whole = std::string_view(value).substr(0, point);
  const std::string_view part =
      point == std::string::npos ? std::string_view() : std::string_view(value).substr(point + 1);
  // A missing whole part counts as 0 only when decimals follow: ".5" is 500 ms, while an empty
  // value and a lone "." leave WholeNumber an empty text, which it refuses.
  const auto seconds = WholeNumber(whole.empty() && !part.empty() ? "0" : whole, 0, 3600);
  // A fourth decimal would be below a millisecond: `unit` would have reached 0 and the digit would
  // be dropped unnoticed, so it is refused. No decimals at all pass this test, which is why "5."
  // needs a condition of its own below.
  const bool digits = part.size() <= 3 && std::all_of(part.begin(), part.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  // WholeNumber limits only the whole seconds, so the last condition closes the gap above the
  // hour: "3600.000" is accepted and "3600.001" is not.
  if (!seconds || !digits || (point != std::string::npos && part.empty()) ||
      (*seconds == 3600 && part.find_first_not_of('0') != std::string_view::npos))
    return Fail(UsageError{"invalid time " + Quoted(value) + " for " + name +
                           " (seconds, 0 to 3600, such as 5 or 0.5)"});
  // At most 3,600,000, well within an int. `unit` goes 100, 10, 1 for the first, second and third
  // decimal, so "0.5" and "0.500" mean the same.
  int milliseconds = *seconds * 1000;
  int unit = 100;
  for (const char c : part) {
    milliseconds += (c - '0') * unit;
    unit /= 10;
  }
  args.*Field = milliseconds;
  return std::nullopt;
}

// The command's own help: ParseCommand names the command.
template <typename Args>
Applied Help(Args&, const Option<Args>&, const std::string&, const std::string&) {
  // A result here ends the parsing, so what stands after the help option is not looked at: a
  // mistake further on goes unreported, while one before it is reported instead of the help.
  return ShowHelp{};
}

template <typename Args>
Applied Version(Args&, const Option<Args>&, const std::string&, const std::string&) {
  return ShowVersion{};
}

constexpr std::string_view kHelpHelp = "show this help";
constexpr std::string_view kVersionHelp = "show the version";
constexpr std::string_view kLookHelp = "the bitmaps' colours (default) or the calculator screen's";

// {creator} stands for the default creator text of the build.
constexpr std::array kToCatOptions{
    Option<ToCatArgs>{'m', "memory", "N", Memory<&ToCatArgs::memory>,
                      "picture memory {range} (default 1)", kFirstPictureMemory,
                      kLastPictureMemory},
    Option<ToCatArgs>{'o', "output", "FILE", Text<&ToCatArgs::output>,
                      "output path, with one BITMAP only; - for standard output\n"
                      "(default: BITMAP with the extension .Cat)"},
    Option<ToCatArgs>{'\0', "palette", "windows|casio", Palette<&ToCatArgs::casio_palette>,
                      "palette table (default windows)"},
    Option<ToCatArgs>{'\0', "black-to-blue", "", Flag<&ToCatArgs::black_to_blue>,
                      "convert black to blue"},
    Option<ToCatArgs>{'\0', "creator", "TEXT", Creator<&ToCatArgs::creator>,
                      "creator text, one line (default \"{creator}\"; may be empty)"},
    Option<ToCatArgs>{'y', "yes", "", Flag<&ToCatArgs::yes>,
                      "replace existing output files without asking"},
    Option<ToCatArgs>{'\0', "ignore-invalid", "", Flag<&ToCatArgs::ignore_invalid>,
                      "turn colours the calculator lacks to white without asking"},
    Option<ToCatArgs>{'h', "help", "", Help, kHelpHelp},
    Option<ToCatArgs>{'\0', "version", "", Version, kVersionHelp},
};

// The array's length is deduced, so a new row needs no count changed, but all rows must be of the
// same Option type. The order of the rows is the order in the help. A lookup takes the first
// match, so a name or letter may appear only once in a table.
constexpr std::array kToBmpOptions{
    Option<ToBmpArgs>{'o', "output", "FILE", Text<&ToBmpArgs::output>,
                      "base output path, with one CATFILE only; - for standard\n"
                      "output, which takes one picture's bitmap\n"
                      "(default: CATFILE with the extension .bmp, or .png)"},
    Option<ToBmpArgs>{'y', "yes", "", Flag<&ToBmpArgs::yes>,
                      "replace an existing first output bitmap without asking\n"
                      "(a backup's six bitmaps are replaced without a question)"},
    Option<ToBmpArgs>{'\0', "keep-temp", "", Flag<&ToBmpArgs::keep_temp>,
                      "keep a backup's temporary file (default: delete it,\n"
                      "whether the run succeeds or fails)"},
    Option<ToBmpArgs>{'\0', "format", "bmp|png", Choice<&ToBmpArgs::format>,
                      "24-bit bitmaps (default) or PNG files, named [2].png,\n"
                      "1.png, ...; -o NAME.png alone chooses PNG"},
    Option<ToBmpArgs>{'\0', "look", "bitmap|calculator", Choice<&ToBmpArgs::look>, kLookHelp},
    Option<ToBmpArgs>{'\0', "scale", "N", Scale<&ToBmpArgs::scale>,
                      "each pixel N x N pixels, {range} (default 1)", 1, kMaxPictureScale},
    Option<ToBmpArgs>{'h', "help", "", Help, kHelpHelp},
    Option<ToBmpArgs>{'\0', "version", "", Version, kVersionHelp},
};

// The setters for fit, dither and look store the chosen word itself and not a number, so code that
// uses these arguments compares them with the same spellings as in these lists.
constexpr std::array kImportOptions{
    Option<ImportArgs>{'m', "memory", "N", Memory<&ImportArgs::memory>,
                       "picture memory {range} (default 1)", kFirstPictureMemory,
                       kLastPictureMemory},
    Option<ImportArgs>{'o', "output", "FILE", Text<&ImportArgs::output>,
                       "output path, with one FILE only; - for standard output\n"
                       "(default: FILE with the extension .Cat, or .bmp)"},
    Option<ImportArgs>{'\0', "creator", "TEXT", Creator<&ImportArgs::creator>,
                       "creator text, one line (default \"{creator}\"; may be empty)"},
    Option<ImportArgs>{'y', "yes", "", Flag<&ImportArgs::yes>,
                       "replace existing output files without asking"},
    Option<ImportArgs>{'\0', "bmp", "", Flag<&ImportArgs::bmp>,
                       "write a 16-colour bitmap for to-cat instead"},
    Option<ImportArgs>{'\0', "fit", "letterbox|crop|stretch", Choice<&ImportArgs::fit>,
                       "the whole picture with white bars (default), its\n"
                       "centre, or the whole picture stretched"},
    Option<ImportArgs>{'\0', "dither", "diffusion|ordered|none", Choice<&ImportArgs::dither>,
                       "how mixed colours are drawn (default diffusion)"},
    Option<ImportArgs>{'\0', "look", "bitmap|calculator", Choice<&ImportArgs::look>,
                       "the colours to match: the bitmaps' (default) or\n"
                       "the calculator screen's"},
    Option<ImportArgs>{'h', "help", "", Help, kHelpHelp},
    Option<ImportArgs>{'\0', "version", "", Version, kVersionHelp},
};

// The braces of the JSON shown here are printed as they stand: CommandHelp replaces only the exact
// texts {range} and {creator}.
constexpr std::array kInfoOptions{
    Option<InfoArgs>{'\0', "json", "", Flag<&InfoArgs::json>,
                     "one JSON document on standard output:\n"
                     "{\"files\": [{\"file\", \"kind\": \"picture_file\"|\"backup\"|\n"
                     "\"neither\"|\"unreadable\", \"error\", \"pictures\" or\n"
                     "\"memories\": [...]}]}\n"
                     "(a name that is no UTF-8 also in hex: \"file_bytes\",\n"
                     "\"data_name_bytes\")"},
    Option<InfoArgs>{'h', "help", "", Help, kHelpHelp},
    Option<InfoArgs>{'\0', "version", "", Version, kVersionHelp},
};

constexpr std::array kCheckOptions{
    Option<CheckArgs>{'\0', "json", "", Flag<&CheckArgs::json>,
                      "one JSON document on standard output:\n"
                      "{\"files\": [{\"file\", \"kind\", \"findings\": [{\"line\",\n"
                      "\"code\", \"message\"}]}]}\n"
                      "(a name that is no UTF-8 also in hex: \"file_bytes\")"},
    Option<CheckArgs>{'h', "help", "", Help, kHelpHelp},
    Option<CheckArgs>{'\0', "version", "", Version, kVersionHelp},
};

// --format may stay unset, which differs from giving "cat": without it OutputKindOf goes by the
// extension of the -o name. --look and --scale are therefore judged only after the whole line is
// read, in Checked.
constexpr std::array kExtractOptions{
    Option<ExtractArgs>{'o', "output", "BASE", Text<&ExtractArgs::output>,
                        "base output path, with one BACKUP only; needed for\n"
                        "standard input (default: BACKUP; BASE's extension\n"
                        "gives way to k.Cat)"},
    Option<ExtractArgs>{'y', "yes", "", Flag<&ExtractArgs::yes>,
                        "replace existing output files without asking"},
    Option<ExtractArgs>{'\0', "nonempty", "", Flag<&ExtractArgs::nonempty>,
                        "skip empty picture memories (all three planes clear)"},
    Option<ExtractArgs>{'\0', "format", "cat|bmp|png", Choice<&ExtractArgs::format>,
                        "picture files (default), or the pictures drawn as 24-bit\n"
                        "bitmaps or PNG files; -o NAME.png or NAME.bmp chooses"},
    Option<ExtractArgs>{'\0', "look", "bitmap|calculator", Choice<&ExtractArgs::look>,
                        "for bmp and png: the bitmaps' colours (default) or the\n"
                        "calculator screen's"},
    Option<ExtractArgs>{'\0', "scale", "N", Scale<&ExtractArgs::scale>,
                        "for bmp and png: each pixel N x N pixels, {range}", 1, kMaxPictureScale},
    Option<ExtractArgs>{'h', "help", "", Help, kHelpHelp},
    Option<ExtractArgs>{'\0', "version", "", Version, kVersionHelp},
};

// Line breaks in an option's help carry no indentation of their own. CommandHelp adds it, so this
// text can serve commands with different columns.
constexpr std::string_view kPortHelp =
    "the link cable's serial port (default: the one there\n"
    "is; 'pixloom-cli ports' lists them)";
constexpr std::string_view kStopBitsHelp = "stop bits sent (default 2); either is read";

// A memory of 0 stands for "not given" in Checked. --wait is written in seconds but stored in
// milliseconds.
constexpr std::array kSendOptions{
    Option<SendArgs>{'\0', "port", "PORT", Text<&SendArgs::port>, kPortHelp},
    Option<SendArgs>{'m', "memory", "N", Memory<&SendArgs::memory>,
                     "send the one picture to picture memory {range}\n"
                     "(default: each to the memory its Data Name names)",
                     kFirstPictureMemory, kLastPictureMemory},
    Option<SendArgs>{'\0', "stop-bits", "1|2", Choice<&SendArgs::stop_bits>, kStopBitsHelp},
    Option<SendArgs>{'\0', "wait", "SECONDS", Seconds<&SendArgs::wait_ms>,
                     "how long the calculator has to answer (default 5)"},
    Option<SendArgs>{'y', "yes", "", Flag<&SendArgs::yes>,
                     "replace the calculator's pictures without asking"},
    Option<SendArgs>{'\0', "palette", "windows|casio", Palette<&SendArgs::casio_palette>,
                     "a bitmap's palette table, as to-cat (default windows)"},
    Option<SendArgs>{'\0', "black-to-blue", "", Flag<&SendArgs::black_to_blue>,
                     "a bitmap's black to blue, as to-cat"},
    Option<SendArgs>{'\0', "ignore-invalid", "", Flag<&SendArgs::ignore_invalid>,
                     "a bitmap's colours the calculator lacks to white\n"
                     "without asking, as to-cat"},
    Option<SendArgs>{'\0', "fit", "letterbox|crop|stretch", Choice<&SendArgs::fit>,
                     "another picture fitted as import fits it\n"
                     "(default letterbox)"},
    Option<SendArgs>{'\0', "dither", "diffusion|ordered|none", Choice<&SendArgs::dither>,
                     "another picture's mixed colours, as import\n"
                     "(default diffusion)"},
    Option<SendArgs>{'\0', "look", "bitmap|calculator", Choice<&SendArgs::look>,
                     "the colours import matches: the bitmaps' (default) or\n"
                     "the calculator screen's"},
    Option<SendArgs>{'h', "help", "", Help, kHelpHelp},
    Option<SendArgs>{'\0', "version", "", Version, kVersionHelp},
};

// There is no choice of picture memory here, and the format of a screen capture is not taken from
// the -o name: PNG has to be asked for with --format png.
constexpr std::array kReceiveOptions{
    Option<ReceiveArgs>{'\0', "port", "PORT", Text<&ReceiveArgs::port>, kPortHelp},
    Option<ReceiveArgs>{'o', "output", "NAME", Text<&ReceiveArgs::output>,
                        "pictures: the base name, its extension giving way\n"
                        "to k.Cat (default Picture: Picture3.Cat); a backup:\n"
                        "the file (default backup.cat); a screen capture:\n"
                        "the base name (default Capture: Capture1.Cat, .png)"},
    Option<ReceiveArgs>{'y', "yes", "", Flag<&ReceiveArgs::yes>,
                        "replace existing output files without asking"},
    Option<ReceiveArgs>{'\0', "stop-bits", "1|2", Choice<&ReceiveArgs::stop_bits>, kStopBitsHelp},
    Option<ReceiveArgs>{'\0', "format", "cat|png", Choice<&ReceiveArgs::format>,
                        "a screen capture as a picture file (default)\n"
                        "or a PNG file"},
    Option<ReceiveArgs>{'\0', "look", "bitmap|calculator", Choice<&ReceiveArgs::look>,
                        "for png: the bitmaps' colours (default) or the\n"
                        "calculator screen's"},
    Option<ReceiveArgs>{'\0', "scale", "N", Scale<&ReceiveArgs::scale>,
                        "for png: each pixel N x N pixels, {range}", 1, kMaxPictureScale},
    Option<ReceiveArgs>{'h', "help", "", Help, kHelpHelp},
    Option<ReceiveArgs>{'\0', "version", "", Version, kVersionHelp},
};

// Even a command without options of its own needs these two rows. ParseArgs knows --help and
// --version only as the first argument, so "ports --help" is looked up in this table.
constexpr std::array kPortsOptions{
    Option<PortsArgs>{'h', "help", "", Help, kHelpHelp},
    Option<PortsArgs>{'\0', "version", "", Version, kVersionHelp},
};

// What is wrong with a whole command line beyond its single options.
std::optional<UsageError> Checked(const ExtractArgs& args) {
  // Asks OutputKindOf and not args.format, since the -o name can choose the kind too: "-o A.png
  // --scale 2" passes, "-o A --scale 2" does not. Only values are compared, so an explicit "--look
  // bitmap" or "--scale 1" is accepted with picture files as well.
  if (OutputKindOf(args) == OutputKind::kPictureFile && (args.look != "bitmap" || args.scale != 1))
    return UsageError{"--look and --scale draw pictures: give --format bmp or png"};
  return std::nullopt;
}
std::optional<UsageError> Checked(const SendArgs& args) {
  // Counts files, the only thing known at this point: no input has been opened yet, so a single
  // file holding several pictures passes here.
  if (args.memory != 0 && args.inputs.size() > 1)
    return UsageError{"-m/--memory sends one picture: give one FILE, not " +
                      std::to_string(args.inputs.size())};
  return std::nullopt;
}
std::optional<UsageError> Checked(const ReceiveArgs& args) {
  // Refused here because CheckedStreams looks at the output for extract only.
  if (args.output == "-") return UsageError{"receive writes files: give -o NAME, not -o -"};
  // Unlike extract, the extension of the -o name does not count: "-o shot.png --scale 2" is still
  // an error without --format png.
  if (args.format != "png" && (args.look != "bitmap" || args.scale != 1))
    return UsageError{"--look and --scale draw a screen capture: give --format png"};
  return std::nullopt;
}
// The fallback for commands without rules of their own. An overload that is not a template is
// preferred to it when both fit equally well, so adding a rule for a command means writing one
// more overload, with no change in ParseCommand.
template <typename Args>
std::optional<UsageError> Checked(const Args&) {
  return std::nullopt;
}

// Where "-", standard input or output, cannot stand: beside other inputs,
// which could not tell it from their own, and for extract's six outputs.
template <typename Args>
std::optional<UsageError> CheckedStreams(const Args& args) {
  // Runs for every command, so each argument type needs an `inputs` list, even those of commands
  // that take no files. An output of "-" with several inputs needs no test here, since
  // ParseCommand has already refused -o with more than one.
  const bool reads = std::find(args.inputs.begin(), args.inputs.end(), "-") != args.inputs.end();
  if (reads && args.inputs.size() > 1)
    return UsageError{"'-' (standard input) must be the only input file"};
  if constexpr (std::is_same_v<Args, ExtractArgs>) {
    if (args.output == "-") return UsageError{"extract writes six files: give -o BASE, not -o -"};
    // The base name otherwise comes from the input's name, and standard input has none to derive
    // it from.
    if (reads && !args.output) return UsageError{"extract of standard input needs -o BASE"};
  }
  return std::nullopt;
}

// What the help of a command ends with, after its options and `after`.
enum class HelpNotes {
  // The shared notes are left out; only the row's `after`, if it has one, follows the options.
  // This also moves the command behind the notes in the general help.
  kNone,
  kExit,            // questions without a terminal and the exit status
  kStreamsAndExit,  // standard input and output too, before those
};

// One command: how it is written, its help and its options. The command
// line's parsing, the help, the usage text and CommandDocs are made from
// these rows; the general help shows the commands with notes first, then
// the notes, then the others.
template <typename Args>
struct Command {
  std::string_view name;
  // May be empty, as for "ports"; the usage and help texts then leave out the space before it as
  // well.
  std::string_view synopsis;  // after the name in its usage line
  // Printed as it stands, so unlike an option's help it must bring its own indentation and a line
  // break at the end of every line. The same holds for `after`.
  std::string_view about;     // its help's lines below the usage line
  // Only a view: the table has to outlive the row, as the constexpr arrays at namespace scope do.
  std::span<const Option<Args>> options;
  // Counted in characters from the start of the line. An option whose left part reaches it has its
  // help moved to the next line, so a larger value keeps more options on one line but leaves less
  // room for the help.
  std::size_t column;  // where the help of its options begins
  std::string_view after = {};
  HelpNotes notes = HelpNotes::kNone;
  bool takes_inputs = true;  // false: the command takes no file names
};

// In the order of the usage text, and of CommandArgs.
constexpr std::tuple kCommands{
    Command<ToCatArgs>{
        .name = "to-cat",
        .synopsis = "[options] BITMAP...",
        .about = "  Writes each 128 x 64 16-colour bitmap as a .Cat picture file.\n",
        .options = kToCatOptions,
        .column = 26,
        .notes = HelpNotes::kStreamsAndExit,
    },
    Command<ToBmpArgs>{
        .name = "to-bmp",
        .synopsis = "[options] CATFILE...",
        .about =
            "  Writes the pictures of each .cat picture file or calculator backup as bitmaps:\n"
            "  a picture file gives BASE, BASE[2].bmp, ...; a backup gives BASE1.bmp to "
            "BASE6.bmp.\n"
            "  A backup is read from a file, never from standard input.\n"
            "  Warns on stderr where 'check' finds that a file is read otherwise than meant.\n",
        .options = kToBmpOptions,
        .column = 22,
        .notes = HelpNotes::kStreamsAndExit,
    },
    Command<ImportArgs>{
        .name = "import",
        .synopsis = "[options] FILE...",
        .about = "  Makes a picture file of any PNG, JPEG, GIF (its first frame), BMP or WebP\n"
                 "  picture: fitted to 128 x 64 and reduced to white and the three colours.\n",
        .options = kImportOptions,
        .column = 26,
        .notes = HelpNotes::kStreamsAndExit,
    },
    Command<InfoArgs>{
        .name = "info",
        .synopsis = "[--json] CATFILE...",
        .about = "  Tells what each .cat file is, as to-bmp reads it: a picture file with its\n"
                 "  pictures (number, Data Name, the pixels each colour plane sets), or a backup\n"
                 "  with its six picture memories (position in the image, empty or not, the\n"
                 "  pixels each plane sets), or neither.\n",
        .options = kInfoOptions,
        .column = 22,
        .after = "  Exit status 0 when every file is a picture file or backup that to-bmp\n"
                 "  converts, 1 otherwise.\n",
    },
    Command<CheckArgs>{
        .name = "check",
        .synopsis = "[--json] CATFILE...",
        .about = "  Lints picture files and backups: prints FILE:LINE: message for each place\n"
                 "  that differs from the layout to-cat writes or that to-bmp would read\n"
                 "  otherwise than meant: line ends other than CR LF, header lines, colour blocks\n"
                 "  missing or out of order, data lines of the wrong length, lower-case or other\n"
                 "  characters read as 0 (white), planes read shifted, trailing lines; for\n"
                 "  backups, pairs that stop the conversion and a picture table pointing past the\n"
                 "  image. LINE counts from 1 at each LF; a finding about the whole file has\n"
                 "  none (0 in JSON).\n",
        .options = kCheckOptions,
        .column = 22,
        .after = "  Exit status 0 when no file has findings, 1 when any has (or cannot be read),\n"
                 "  2 for a usage error.\n",
    },
    Command<ExtractArgs>{
        .name = "extract",
        .synopsis = "[options] BACKUP...",
        .about = "  Writes each picture memory k of a calculator backup as the picture file\n"
                 "  BASEk.Cat (\"Data Name:Picturek\"), as to-cat writes it for that picture.\n",
        .options = kExtractOptions,
        .column = 22,
        .notes = HelpNotes::kExit,
    },
    Command<SendArgs>{
        .name = "send",
        .synopsis = "[options] FILE...",
        .about =
            "  Sends each picture file's pictures to the calculator over the link cable, each\n"
            "  to the picture memory its Data Name names; put the calculator in Receive mode\n"
            "  first. A bitmap is sent as to-cat converts it, any other picture as import\n"
            "  makes it. A backup is not sent: how one is restored is known nowhere.\n"
            "  A picture the calculator already has is replaced when the question is\n"
            "  answered yes, and skipped otherwise.\n",
        .options = kSendOptions,
        .column = 26,
        .after = "  Without a terminal on standard input the question is answered No; -y\n"
                 "  answers it. Exit status: 0 when every picture was sent, 1 when any was not,\n"
                 "  2 for a usage error.\n",
    },
    Command<ReceiveArgs>{
        .name = "receive",
        .synopsis = "[options]",
        .about = "  Waits for the calculator to send (Ctrl+C stops the wait), then writes what\n"
                 "  comes in that one transfer: each picture memory as the picture file to-cat\n"
                 "  writes for it, a backup as a backup file that to-bmp, extract and info read,\n"
                 "  a screen capture (the calculator's capture key) as a picture file or PNG.\n"
                 "  Anything else is refused, and named.\n",
        .options = kReceiveOptions,
        .column = 26,
        .after = "  Without a terminal on standard input, \"replace a file?\" is answered No;\n"
                 "  -y answers it. Exit status: 0 when all that came was written, 1 when not,\n"
                 "  2 for a usage error.\n",
        .takes_inputs = false,
    },
    Command<PortsArgs>{
        .name = "ports",
        .synopsis = "",
        .about = "  Lists the serial ports there are, with what the system knows of each: the\n"
                 "  ports that send and receive take with --port.\n",
        .options = kPortsOptions,
        .column = 22,
        .takes_inputs = false,
    },
};

// A row for each command of CommandArgs, in its order.
template <typename... Args>
constexpr bool RowsAreTheCommands(const std::tuple<Command<Args>...>&) {
  return std::is_same_v<TypeList<Args...>, CommandArgs>;
}
// Stops the build when a command is added to CommandArgs without a row here, or when the two
// orders differ. Only the argument types are compared; a wrong name or option table in a row is
// not noticed.
static_assert(RowsAreTheCommands(kCommands), "one row of kCommands for each command");

// Calls visit(row) for each row of kCommands in turn until it returns true.
template <typename Visit>
void EachCommand(Visit&& visit) {
  // The rows have different types, so a loop cannot hold them and `visit` must be a generic
  // lambda. The fold over || stops at the first true: a search returns true on its match, and a
  // visitor that wants every row returns false each time.
  std::apply([&](const auto&... row) { (visit(row) || ...); }, kCommands);
}

// An option's final answer; a help is the command's own.
template <typename Args>
ParsedArgs Finished(ParsedArgs done, const Command<Args>& command) {
  // An error passes through unchanged, and so does a version request. Help gets its command's name
  // only here, because the setter sees the arguments and the option's row but not the command.
  if (!done) return done;
  if (auto* help = std::get_if<ShowHelp>(&*done)) help->command = command.name;
  return done;
}

// Options and inputs may come in any order; "--" ends the options, so that
// a file whose name starts with "-" can be named. A lone "-" is standard
// input or output, even after "--"; "./-" names a file.
template <typename Args>
ParsedArgs ParseCommand(std::span<const std::string> argv, const Command<Args>& command) {
  const std::span<const Option<Args>> rules = command.options;
  // Starts from the defaults in the argument type, so an option that is never given leaves its
  // default in place.
  Args args;
  bool options_done = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    // The length test lets the empty argument and a lone "-" through as inputs; without it "-"
    // would be taken for an option with no letters and vanish.
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      args.inputs.push_back(arg);
      continue;
    }
    // Only the first "--" is special: after it `options_done` sends everything, a second "--"
    // included, to the inputs.
    if (arg == "--") {
      options_done = true;
      continue;
    }

    if (arg[1] == '-') {
      // --name or --name=value
      const std::size_t equals = arg.find('=');
      // For "--scale=4" the sign is at 7, so five characters from position 2 give "scale". Without
      // a sign `equals` is npos, and npos - 2 is still larger than any length, so the name runs to
      // the end. Only the first sign splits: "--creator=a=b" has the value "a=b".
      const std::string_view name = std::string_view(arg).substr(2, equals - 2);
      // Names must match in full, with no abbreviations: "--mem" is unknown even where only
      // --memory could be meant.
      const auto rule = std::find_if(rules.begin(), rules.end(),
                                     [&](const Option<Args>& r) { return r.long_name == name; });
      const std::string written = "--" + std::string(name);
      if (rule == rules.end()) return Fail(UsageError{"unknown option " + Quoted(written)});
      std::string value;
      // A row with an empty `value` text is a flag; that text decides the parsing as well as the
      // help.
      if (!rule->value.empty()) {
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (i + 1 < argv.size()) {
          // The next argument is taken as it stands, even when it starts with a dash. That is what
          // makes "--output -" work, and it also means "--output --yes" names a file "--yes".
          // Advancing `i` keeps the argument from being read again.
          value = argv[++i];
        } else {
          return Fail(UsageError{"option " + Quoted(written) + " needs a value"});
        }
      } else if (equals != std::string::npos) {
        // The sign alone is enough to be refused, so "--yes=" fails just like "--yes=no".
        return Fail(UsageError{"option " + Quoted(written) + " takes no value"});
      }
      // The first error or request met from the left decides. Since missing inputs are looked for
      // only after the loop, "to-cat --help" is answered without any file.
      if (auto done = rule->apply(args, *rule, written, value)) return Finished(*done, command);
      continue;
    }

    // -abc: flags bundled; an option with a value takes the rest of the
    // argument, or the next argument when nothing is left.
    for (std::size_t j = 1; j < arg.size(); ++j) {
      const char c = arg[j];
      // Options without a short form carry '\0', which must not count as a letter that could
      // match.
      const auto rule = std::find_if(rules.begin(), rules.end(), [&](const Option<Args>& r) {
        return r.short_name != '\0' && r.short_name == c;
      });
      const std::string written = std::string("-") + c;
      if (rule == rules.end()) return Fail(UsageError{"unknown option " + Quoted(written)});
      std::string value;
      bool value_taken = false;
      if (!rule->value.empty()) {
        if (j + 1 < arg.size()) {
          // What follows the letter is the value without any separator. In to-cat "-ym3" sets the
          // flag y and then memory 3, but "-m=3" gives the value "=3", which is no number, and
          // "-oy" names a file "y".
          value = arg.substr(j + 1);
        } else if (i + 1 < argv.size()) {
          value = argv[++i];
        } else {
          return Fail(UsageError{"option " + Quoted(written) + " needs a value"});
        }
        // Needs a variable of its own because a value can be taken and still be empty, as in "-o"
        // followed by an empty argument.
        value_taken = true;
      }
      if (auto done = rule->apply(args, *rule, written, value)) return Finished(*done, command);
      // The rest of the argument was the value; going on would read its characters as further
      // options.
      if (value_taken) break;
    }
  }

  if (!command.takes_inputs && !args.inputs.empty())
    return Fail(UsageError{std::string(command.name) + " takes no file names, not " +
                           Quoted(args.inputs.front())});
  // Commands that take files need at least one, so code that gets the arguments of such a command
  // can rely on a first input being there.
  if (command.takes_inputs && args.inputs.empty()) return Fail(UsageError{"no input files"});
  // Compiled only for argument types that have an `output` field, so one parser serves commands
  // with and without -o.
  if constexpr (requires { args.output; }) {
    if (args.output && args.inputs.size() > 1)
      return Fail(UsageError{"-o/--output allows one input file only, not " +
                             std::to_string(args.inputs.size())});
  }
  // Rules between options wait until here because options come in any order: in "--scale 2
  // --format png" the scale is valid only thanks to what follows it.
  if (auto error = Checked(args)) return Fail(*std::move(error));
  if (auto error = CheckedStreams(args)) return Fail(*std::move(error));
  return args;
}

// Whether the -o name ends in `extension`, ignoring case.
bool OutputEndsIn(const std::optional<std::string>& output, std::string_view extension) {
  // Without -o there is no name, so nothing matches and the callers fall back to their default
  // kind.
  return output && HasExtension(*output, extension);
}

}  // namespace

// Expects the arguments without the program's name: the first one has to be the command, so
// options cannot stand before it.
ParsedArgs ParseArgs(std::span<const std::string> args) {
  if (args.empty()) return Fail(UsageError{"missing command"});
  const std::string& command = args.front();
  // The visitor can only return whether to stop, so the result leaves the lambda through this
  // variable. It stays empty exactly when no row has the name.
  std::optional<ParsedArgs> parsed;
  EachCommand([&](const auto& row) {
    if (row.name != command) return false;
    parsed = ParseCommand(args.subspan(1), row);
    return true;
  });
  if (parsed) return *std::move(parsed);
  // Reached only when no command matched, so these spellings are the program's own. No command is
  // filled in, unlike in Finished.
  if (command == "-h" || command == "--help") return ShowHelp{};
  if (command == "--version") return ShowVersion{};
  // A lone "-" fails the length test and is reported as an unknown command, not as an unknown
  // option.
  if (command.size() > 1 && command[0] == '-')
    return Fail(UsageError{"unknown option " + Quoted(command)});
  return Fail(UsageError{"unknown command " + Quoted(command)});
}

std::vector<CommandDoc> CommandDocs() {
  std::vector<CommandDoc> docs;
  EachCommand([&](const auto& row) {
    // The reference holds only until the next emplace_back, which may move the vector's elements;
    // each visit adds one element and fills it before it returns.
    CommandDoc& doc = docs.emplace_back(CommandDoc{row.name, {}});
    for (const auto& option : row.options)
      doc.options.push_back(
          OptionDoc{option.short_name, option.long_name, option.value, option.least, option.most});
    return false;
  });
  return docs;
}

OutputKind OutputKindOf(const ToBmpArgs& args) {
  // An explicit format beats the name: "--format bmp -o A.png" writes a bitmap into A.png.
  if (args.format) return *args.format == "png" ? OutputKind::kPng : OutputKind::kBitmap;
  return OutputEndsIn(args.output, ".png") ? OutputKind::kPng : OutputKind::kBitmap;
}

// The format given comes first, then the extension, then picture files. "-o pics.PNG" gives "png"
// and "-o pics" gives "cat", while "--format cat -o pics.png" still writes picture files.
OutputKind OutputKindOf(const ExtractArgs& args) {
  const std::string format = args.format                         ? *args.format
                             : OutputEndsIn(args.output, ".png") ? "png"
                             : OutputEndsIn(args.output, ".bmp") ? "bmp"
                                                                 : "cat";
  if (format == "png") return OutputKind::kPng;
  return format == "bmp" ? OutputKind::kBitmap : OutputKind::kPictureFile;
}

std::string_view UsageText() {
  // Built on the first call and kept until the program ends, so the view returned stays valid.
  // Initialization of a local static is also safe when several threads call at once.
  static const std::string text = [] {
    std::string usage;
    EachCommand([&](const auto& row) {
      // "usage: " is seven characters long, and later lines get seven spaces so that the commands
      // stand below each other.
      usage += usage.empty() ? "usage: " : "       ";
      usage += "pixloom-cli ";
      usage += row.name;
      if (!row.synopsis.empty()) (usage += ' ') += row.synopsis;
      usage += '\n';
      return false;
    });
    return usage + "Try 'pixloom-cli --help' for more information.\n";
  }();
  return text;
}

namespace {

// A command's help: its usage line and what it does, a line or more for
// each option from its table, their help beginning at its column, then
// what comes after.
template <typename Args>
std::string CommandHelp(const Command<Args>& command) {
  std::string text = "pixloom-cli ";
  text += command.name;
  if (!command.synopsis.empty()) (text += ' ') += command.synopsis;
  text += '\n';
  text += command.about;
  const std::size_t column = command.column;
  for (const Option<Args>& option : command.options) {
    // "  -m, " is six characters long, so six spaces in its place keep the long names aligned for
    // options without a letter.
    std::string left = option.short_name != '\0' ? std::string("  -") + option.short_name + ", "
                                                 : std::string(6, ' ');
    left += "--";
    left += option.long_name;
    if (!option.value.empty()) (left += ' ') += option.value;
    // An option too wide for its column has its help on the lines below.
    if (left.size() < column) {
      // In to-cat "  -m, --memory N" has 16 characters and is padded to 26.
      left.resize(column, ' ');
    } else {
      // In to-cat "      --palette windows|casio" has 29 characters and does not fit in 26. A left
      // part exactly as wide as the column comes here too, since it would touch its help with no
      // space between.
      left += '\n' + std::string(column, ' ');
    }
    text += left;
    // A copy, because the table's text is constant and the range has to be written into it.
    std::string lines(option.help);
    constexpr std::string_view kRange = "{range}";
    // Only the first {range} of an option is replaced; a second one would be printed as it stands.
    if (const std::size_t at = lines.find(kRange); at != std::string::npos)
      lines.replace(at, kRange.size(),
                    std::to_string(option.least) + " to " + std::to_string(option.most));
    // Each line after the first is indented to the column, and the last one gets its line break
    // here. A help text that itself ended in a line break would therefore add a line of spaces.
    for (std::string_view help = lines;;) {
      const std::size_t end = help.find('\n');
      text += help.substr(0, end);
      text += '\n';
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
      text += std::string(column, ' ');
    }
  }
  text += command.after;
  // The default creator text of this build.
  constexpr std::string_view kPlaceholder = "{creator}";
  // Done once on the finished text, so it reaches an option's help as well as `about` and `after`,
  // but only the first placeholder in a command's help is filled in.
  if (const std::size_t at = text.find(kPlaceholder); at != std::string::npos)
    text.replace(at, kPlaceholder.size(), DefaultCreator());
  return text;
}

constexpr std::string_view kStreamsHelp =
    "An input of - is standard input, then the only input; its output goes to\n"
    "standard output unless -o names a file (extract needs -o BASE). ./- names\n"
    "a file called -.\n";

constexpr std::string_view kExitHelp =
    "Without a terminal on standard input, questions are answered No (replace a file)\n"
    "or Abort (invalid colours); -y and --ignore-invalid answer them instead.\n"
    "Exit status: 0 when every input was converted, 1 when any was not,\n"
    "2 for a usage error.\n";

}  // namespace

std::string_view HelpText(std::string_view command) {
  struct Texts {
    std::string general = "Pixloom converter without a window.\n\n";
    std::vector<std::pair<std::string_view, std::string>> commands;
  };
  // The texts of all commands are made together on the first call, because one pass over the rows
  // yields both the general help and each command's own. They are never changed afterwards, so
  // views into them stay valid.
  static const Texts texts = [] {
    Texts made;
    std::string reports;  // the commands without notes, after the notes
    EachCommand([&](const auto& row) {
      const std::string help = CommandHelp(row);
      std::string own = help;
      if (row.notes != HelpNotes::kNone) {
        // The blank line goes after each of these commands, as the notes follow the last of them;
        // the commands in `reports` come behind the notes and so carry theirs in front.
        made.general += help + "\n";
        own += "\n";
        // The general help gives both notes once for everybody, while a command's own help repeats
        // those that concern it: extract, with kExit, gets no paragraph on standard input and
        // output.
        if (row.notes == HelpNotes::kStreamsAndExit) own += kStreamsHelp;
        own += kExitHelp;
      } else {
        reports += "\n" + help;
      }
      made.commands.emplace_back(row.name, std::move(own));
      return false;
    });
    made.general += std::string(kStreamsHelp) + std::string(kExitHelp) + reports;
    return made;
  }();
  // The binding must be a reference: the returned view points into the stored string, and a copy
  // would be gone when the function returns. An empty or unknown name matches no row and gets the
  // general help.
  for (const auto& [name, text] : texts.commands)
    if (name == command) return text;
  return texts.general;
}

}  // namespace pixloom
