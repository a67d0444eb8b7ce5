// Runs one of the program's binaries as a child process, for the tests that
// use the program as a user would.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

namespace pixloom::testing {

struct ProcessResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out, err;
};

// Runs `program` with `args`, stdin from /dev/null, in `cwd` (when not
// empty), with the environment plus `env` ("NAME=value" each); no shell is
// involved, so names arrive as given. Waits for it to end. On POSIX the
// child starts with SIGPIPE and SIGXFSZ at their defaults, as from a shell:
// what the program does about them is its own.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = "", const std::vector<std::string>& env = {});

#ifndef _WIN32
// The same with the size of the files the child writes limited to
// `file_size_limit` bytes, as on a full disk: a write past it raises
// SIGXFSZ, which ends the child unless the program ignores it, and then
// fails with EFBIG.
ProcessResult RunProgramWithFileSizeLimit(const std::string& program,
                                          const std::vector<std::string>& args,
                                          const std::string& cwd, std::uint64_t file_size_limit);

// RunProgram with standard output opened on an existing `stdout_path`,
// such as /dev/full; `out` stays empty.
ProcessResult RunProgramWithStdout(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& cwd, const std::string& stdout_path,
                                   const std::vector<std::string>& env = {});

// RunProgram with `input` written into its standard input through a pipe
// and its standard output read from another, as in a shell's pipeline.
ProcessResult RunProgramInPipes(const std::string& program, const std::vector<std::string>& args,
                                const std::string& cwd, const std::string& input);

// Starts `program` without waiting for it, its output thrown away; the
// process id, or -1 when it cannot start.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args);

// Waits up to `timeout_ms` for a started program: its exit status, -1 when
// it did not exit normally, or -2 when the time ran out (it is killed then).
int WaitProgram(pid_t pid, int timeout_ms);
#endif

}  // namespace pixloom::testing
