#include <unistd.h>

#include <cerrno>

#include "cli/console_platform.h"

namespace pixloom {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

void TakeAsBinary(std::FILE*) {}

Result<void, SystemError> FinishStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return Fail(SystemError{errno});
  // The stream stays open for the library's own flush at exit, which then
  // has nothing to write.
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF) return Fail(SystemError{errno});
  return {};
}

}  // namespace pixloom
