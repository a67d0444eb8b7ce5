// What pixloom-cli's entry asks of the platform it runs on: its arguments,
// whether a stream is a terminal someone can answer at, and the last word of
// its standard output. One file a platform: console_posix.cpp,
// console_win32.cpp.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/system_error.h"

namespace pixloom {

// The arguments after the program's name, as UTF-8, whatever characters the
// file names hold.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// True when `stream` (stdin or stderr) is a terminal where a person answers.
bool IsTerminal(std::FILE* stream);

// Makes `stream` (stdin or stdout) carry bytes as they are: Windows would
// otherwise turn line ends and end a read at a Ctrl-Z. Elsewhere it always
// does.
void TakeAsBinary(std::FILE* stream);

// What standard output still holds, then its closing, where some file
// systems first report a failed write. Fails with the errno of either, 0
// when the stream gave none; a standard output that was never open is no
// failure.
Result<void, SystemError> FinishStandardOutput();

}  // namespace pixloom
