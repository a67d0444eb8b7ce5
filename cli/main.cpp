// pixloom-cli: the converter without a window.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/files.h"

int main(int argc, char** argv) {
  // The user's date, time and number formats, as the window uses them.
  std::setlocale(LC_ALL, "");
  // An output that is a FIFO whose reader has gone fails its write with an
  // error the run reports, rather than ending the whole batch.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const pixloom::Terminals terminals{::isatty(STDIN_FILENO) == 1, ::isatty(STDERR_FILENO) == 1};
  return pixloom::RunCli(args, std::cin, std::cout, std::cerr, terminals,
                         pixloom::RealFileSystem());
}
