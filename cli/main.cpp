// pixloom-cli: the converter without a window.
#ifdef _WIN32
#include <io.h>
#include <windows.h>
// windows.h comes first: shellapi.h needs its types.
#include <shellapi.h>

#include "core/win32_text.h"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/files.h"

namespace {

// The arguments as UTF-8, whatever characters the file names hold.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(pixloom::Utf8FromWide(wide[i]));
    ::LocalFree(wide);
  }
  return args;
#else
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  // A console, and only a console: _isatty() also says yes for NUL and any
  // other character device, where no one can answer.
  const DWORD which = stream == stdin ? STD_INPUT_HANDLE : STD_ERROR_HANDLE;
  DWORD mode = 0;
  return ::_isatty(::_fileno(stream)) != 0 && ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
#else
  return ::isatty(::fileno(stream)) == 1;
#endif
}

// What standard output still holds, then its closing, where some file
// systems first report a failed write. False with errno set when either
// failed; a standard output that was never open is no failure.
bool FinishStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return false;
#ifndef _WIN32
  // The stream stays open for the library's own flush at exit, which then
  // has nothing to write.
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF) return false;
#endif
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The user's date, time and number formats, as the window uses them.
  std::setlocale(LC_ALL, "");
#ifdef SIGPIPE
  // An output that is a FIFO whose reader has gone fails its write with an
  // error the run reports, rather than ending the whole batch.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  // A write past the file-size limit fails with "File too large", which the
  // run reports for that file, rather than ending the whole batch and
  // leaving its temporary file behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const pixloom::Terminals terminals{IsTerminal(stdin), IsTerminal(stderr)};
  int status = pixloom::RunCli(Arguments(argc, argv), std::cin, std::cout, std::cerr, terminals,
                               pixloom::RealFileSystem());
  // A failed write that RunCli saw has been reported already.
  const bool reported = std::ferror(stdout) != 0 && status != pixloom::kExitOk;
  if (!FinishStandardOutput() && !reported) {
    std::cerr << pixloom::StandardOutputError(errno) << std::flush;
    status = pixloom::kExitFailed;
  }
  return status;
}
