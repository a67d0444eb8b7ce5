// The command line of pixloom-cli, parsed into what each command needs.
// Parsing is a pure function: it never touches a file or a stream, and a
// mistake comes back as the UsageError of its Result.
//
// Adding a command takes three things, each in the command's place in the
// usage text:
//   1. its arguments' struct here, named in CommandArgs below. Every command
//      takes input files (`inputs`); the fields `output` (-o, one input
//      only), `yes`, `ignore_invalid` and `casio_palette` mean the same in
//      every command, and RunCli hands the last three to the console;
//   2. its row in kCommands (args.cpp): its name, synopsis, help and table
//      of options, from which its parsing, its --help (and so the manual
//      page), the usage text and CommandDocs are made. A check of the whole
//      command line beyond its options is a Checked overload there;
//   3. its work, the specialization of RunCommand (commands.h) for its
//      struct, beside the other commands' in commands.cpp, before RunCli,
//      which calls it with the console, the files and standard output (one
//      in cat_commands.cpp is also declared in commands.h).
// A static_assert holds the rows to CommandArgs; a command missing its
// RunCommand fails to link. The shells' completions
// (packaging/completions/) are kept apart from the program, and their test
// holds them to CommandDocs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace pixloom {

// pixloom-cli to-cat [options] BITMAP...
struct ToCatArgs {
  int memory = 1;                        // -m, --memory: picture memory 1 to 6
  std::optional<std::string> output{};   // -o, --output: one BITMAP only
  bool casio_palette = false;            // --palette casio
  bool black_to_blue = false;            // --black-to-blue
  std::optional<std::string> creator{};  // --creator; nullopt keeps the default
  bool yes = false;                      // -y, --yes
  bool ignore_invalid = false;           // --ignore-invalid
  std::vector<std::string> inputs{};
  friend bool operator==(const ToCatArgs&, const ToCatArgs&) = default;
};

// pixloom-cli to-bmp [options] CATFILE...
struct ToBmpArgs {
  std::optional<std::string> output{};  // -o, --output: one CATFILE only
  bool yes = false;                     // -y, --yes
  bool keep_temp = false;               // --keep-temp
  std::optional<std::string> format{};  // --format bmp|png; unset: by the -o name
  std::string look = "bitmap";          // --look bitmap|calculator
  int scale = 1;                        // --scale 1 to 16
  std::vector<std::string> inputs{};
  friend bool operator==(const ToBmpArgs&, const ToBmpArgs&) = default;
};

// pixloom-cli info [--json] FILE...
struct InfoArgs {
  bool json = false;  // --json
  std::vector<std::string> inputs{};
  friend bool operator==(const InfoArgs&, const InfoArgs&) = default;
};

// pixloom-cli check [--json] FILE...
struct CheckArgs {
  bool json = false;  // --json
  std::vector<std::string> inputs{};
  friend bool operator==(const CheckArgs&, const CheckArgs&) = default;
};

// pixloom-cli extract [options] BACKUP...
struct ExtractArgs {
  std::optional<std::string> output{};  // -o, --output BASE: one BACKUP only
  bool yes = false;                     // -y, --yes
  bool nonempty = false;                // --nonempty: skip empty picture memories
  std::optional<std::string> format{};  // --format cat|bmp|png; unset: by the -o name
  std::string look = "bitmap";          // --look bitmap|calculator
  int scale = 1;                        // --scale 1 to 16
  std::vector<std::string> inputs{};
  friend bool operator==(const ExtractArgs&, const ExtractArgs&) = default;
};

// pixloom-cli send [options] FILE...
struct SendArgs {
  std::optional<std::string> port{};  // --port: unset, the one port there is
  int memory = 0;                     // -m, --memory: one picture to it; 0, each to its own
  std::string stop_bits = "2";        // --stop-bits 1|2
  int wait_ms = 5000;                 // --wait SECONDS, for the calculator's answer
  bool yes = false;                   // -y, --yes: overwrite what the calculator has
  bool casio_palette = false;         // --palette casio, for a bitmap
  bool black_to_blue = false;         // --black-to-blue, for a bitmap
  bool ignore_invalid = false;        // --ignore-invalid, for a bitmap
  std::string fit = "letterbox";      // --fit, for any other picture, as import
  std::string dither = "diffusion";   // --dither
  std::string look = "bitmap";        // --look
  std::vector<std::string> inputs{};
  friend bool operator==(const SendArgs&, const SendArgs&) = default;
};

// pixloom-cli receive [options]
struct ReceiveArgs {
  std::optional<std::string> port{};    // --port: unset, the one port there is
  std::optional<std::string> output{};  // -o, --output: the base or file name
  bool yes = false;                     // -y, --yes
  std::string stop_bits = "2";          // --stop-bits 1|2
  std::optional<std::string> format{};  // --format cat|png, for a screen capture
  std::string look = "bitmap";          // --look bitmap|calculator, for png
  int scale = 1;                        // --scale 1 to 16, for png
  std::vector<std::string> inputs{};    // none
  friend bool operator==(const ReceiveArgs&, const ReceiveArgs&) = default;
};

// pixloom-cli ports
struct PortsArgs {
  std::vector<std::string> inputs{};  // none
  friend bool operator==(const PortsArgs&, const PortsArgs&) = default;
};

// What a command writes for each picture.
enum class OutputKind { kPictureFile, kBitmap, kPng };

// --format when given; otherwise PNG for an -o name ending ".png" (any case),
// for extract a bitmap for one ending ".bmp", else the command's own: to-bmp's
// bitmap, extract's picture file.
OutputKind OutputKindOf(const ToBmpArgs& args);
OutputKind OutputKindOf(const ExtractArgs& args);

// pixloom-cli import [options] FILE...
struct ImportArgs {
  int memory = 1;                        // -m, --memory: picture memory 1 to 6
  std::optional<std::string> output{};   // -o, --output: one FILE only
  std::optional<std::string> creator{};  // --creator; nullopt keeps the default
  bool yes = false;                      // -y, --yes
  bool bmp = false;                      // --bmp: a 16-colour bitmap instead
  std::string fit = "letterbox";         // --fit letterbox|crop|stretch
  std::string dither = "diffusion";      // --dither diffusion|ordered|none
  std::string look = "bitmap";           // --look bitmap|calculator
  std::vector<std::string> inputs{};
  friend bool operator==(const ImportArgs&, const ImportArgs&) = default;
};

struct ShowHelp {
  std::string_view command;  // the command whose help it is; empty for the general help
  friend bool operator==(const ShowHelp&, const ShowHelp&) = default;
};

struct ShowVersion {
  friend bool operator==(const ShowVersion&, const ShowVersion&) = default;
};

struct UsageError {
  std::string message;  // one line, without the program's name
  friend bool operator==(const UsageError&, const UsageError&) = default;
};

// A list of types, to be made into what enumerates them.
template <typename... Types>
struct TypeList {
  // std::variant<Types..., More...>
  template <typename... More>
  using Variant = std::variant<Types..., More...>;
};

// Every command's arguments, in the order of the usage text and of the
// command table (args.cpp). ParsedArgs and the table's check are made from it.
using CommandArgs = TypeList<ToCatArgs, ToBmpArgs, ImportArgs, InfoArgs, CheckArgs, ExtractArgs,
                             SendArgs, ReceiveArgs, PortsArgs>;

// What a command line asks for: a command with its arguments, in the order
// of CommandArgs, or an answer that runs no command.
using Invocation = CommandArgs::Variant<ShowHelp, ShowVersion>;

// What the command line asks for, or the mistake that stopped its parsing.
using ParsedArgs = Result<Invocation, UsageError>;

// `args` are the program's arguments without its own name.
ParsedArgs ParseArgs(std::span<const std::string> args);

// An option of a command as the command's table of options has it, the one
// its parsing and its help come from; for checking what is kept apart from
// the program (the shells' completions) against it.
struct OptionDoc {
  char short_name;  // '\0' when the option has no short form
  std::string_view long_name;
  // What it takes, as the help names it: "N", "FILE", or its choices
  // ("bmp|png"); empty for a flag.
  std::string_view value;
  int least;  // for a number, the smallest and the largest it may be; else 0
  int most;
};

struct CommandDoc {
  std::string_view name;
  std::vector<OptionDoc> options;
};

// Every command with its options, in the order of the usage text.
std::vector<CommandDoc> CommandDocs();

// The short reminder printed after a usage error.
std::string_view UsageText();
// The full help of a command, for its --help; the general help for an empty
// name (or one that names no command).
std::string_view HelpText(std::string_view command = {});

}  // namespace pixloom
