#include <io.h>
#include <windows.h>
// windows.h comes first: shellapi.h needs its types.
#include <shellapi.h>

#include <fcntl.h>
#include <cerrno>

#include "cli/console_platform.h"
#include "core/system/win32_text.h"

namespace pixloom {

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  std::vector<std::string> args;
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
  }
  return args;
}

bool IsTerminal(std::FILE* stream) {
  // A console, and only a console: _isatty() also says yes for NUL and any
  // other character device, where no one can answer.
  const DWORD which = stream == stdin ? STD_INPUT_HANDLE : STD_ERROR_HANDLE;
  DWORD mode = 0;
  return ::_isatty(::_fileno(stream)) != 0 && ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

void TakeAsBinary(std::FILE* stream) { ::_setmode(::_fileno(stream), _O_BINARY); }

Result<void, SystemError> FinishStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return Fail(SystemError{errno});
  return {};
}

}  // namespace pixloom
