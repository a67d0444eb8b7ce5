// pixloom-cli: the converter without a window.
#include <clocale>
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/console_platform.h"
#include "core/files/files.h"

int main(int argc, char** argv) {
  // The user's date, time and number formats, as the window uses them.
  std::setlocale(LC_ALL, "");
  // A FIFO whose reader has gone, or a write past the file-size limit, fails
  // that file's write, which the run reports, rather than ending the batch.
  pixloom::ReportFailedWritesAsErrors();
  const pixloom::Terminals terminals{pixloom::IsTerminal(stdin), pixloom::IsTerminal(stderr)};
  int status = pixloom::RunCli(pixloom::ProgramArguments(argc, argv), std::cin, std::cout,
                               std::cerr, terminals, pixloom::RealFileSystem());
  // A failed write that RunCli saw has been reported already.
  const bool reported = std::ferror(stdout) != 0 && status != pixloom::kExitOk;
  if (const auto finished = pixloom::FinishStandardOutput(); !finished && !reported) {
    std::cerr << pixloom::StandardOutputError(finished.error().code) << std::flush;
    status = pixloom::kExitFailed;
  }
  return status;
}
