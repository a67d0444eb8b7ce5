// The commands of pixloom-cli: the window's runs, one input after another,
// over the console services. One conversion serves the whole batch, as the
// window reuses its own, so a batch of thousands runs in flat memory.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "cli/args.h"
#include "cli/console_services.h"
#include "core/files/files.h"

namespace pixloom {

enum ExitStatus : int {
  kExitOk = 0,      // every input was converted
  kExitFailed = 1,  // some input was refused, declined, aborted, held no picture or failed
  kExitUsage = 2,   // the command line was wrong
};

// What every command says of an input that names no file (nothing of that
// name, or a folder), after "pixloom-cli: FILE: ".
inline constexpr std::string_view kNoSuchInput = "no such file";

// How a batch goes through its inputs.
enum class BatchKind {
  // Conversions: an input that names no file is said to be none and not
  // converted; on a terminal, a batch of several shows "[index/count] file";
  // "F of N inputs not converted" ends one where some of several were not.
  kConversions,
  // Reports (info, check): the messages name each input, nothing more.
  kReports,
};

// The one loop of every command: each of `inputs` in turn to `each`, which
// tells whether the input was converted (or, for a report, found without
// fault). kExitOk when every input was.
ExitStatus RunBatch(std::span<const std::string> inputs, BatchKind kind, ConsoleServices& console,
                    FileSystem& files, const std::function<bool(const std::string&)>& each);

// What a command works with: messages and questions on the console, the
// files, and standard output for the reports of info and check.
struct CommandContext {
  ConsoleServices& console;
  FileSystem& files;
  std::ostream& out;
};

// A command's work, given its arguments: one specialization for each struct
// of CommandArgs (args.h), defined with what it says it does beside the
// other commands' in commands.cpp or cat_commands.cpp. RunCli calls the one
// that the command line names.
template <typename Args>
ExitStatus RunCommand(const Args& args, CommandContext& context);
// Those defined in cat_commands.cpp, declared where RunCli can see them (a
// specialization is declared before its first use; those of commands.cpp
// are defined there before RunCli).
template <>
ExitStatus RunCommand(const InfoArgs& args, CommandContext& context);
template <>
ExitStatus RunCommand(const CheckArgs& args, CommandContext& context);
template <>
ExitStatus RunCommand(const ExtractArgs& args, CommandContext& context);
// Those of link_commands.cpp.
template <>
ExitStatus RunCommand(const SendArgs& args, CommandContext& context);
template <>
ExitStatus RunCommand(const ReceiveArgs& args, CommandContext& context);
template <>
ExitStatus RunCommand(const PortsArgs& args, CommandContext& context);

// Which standard streams are terminals.
struct Terminals {
  bool input = false;
  bool errors = false;
};

// The whole program after start-up: parses `args` (without the program's
// name), runs the command and returns the exit status. Help, the version and
// the reports of info and check go to `out`; everything else to `err`. When
// a write to `out` fails, that is said on `err` and the status is
// kExitFailed.
ExitStatus RunCli(std::span<const std::string> args, std::istream& in, std::ostream& out,
                  std::ostream& err, Terminals terminals, FileSystem& files);

// "pixloom-cli: cannot write to standard output: REASON\n", REASON being the
// system's words for `error` (errno), left out when it is 0.
std::string StandardOutputError(int error);

}  // namespace pixloom
