// Runs one of the program's binaries as a child process, for the tests that
// use the program as a user would.
#pragma once

#include <string>
#include <vector>

namespace pixloom::testing {

struct ProcessResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out, err;
};

// Runs `program` with `args`, stdin from /dev/null, in `cwd` (when not
// empty), with the environment plus `env` ("NAME=value" each); no shell is
// involved, so names arrive as given. Waits for it to end.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = "", const std::vector<std::string>& env = {});

}  // namespace pixloom::testing
