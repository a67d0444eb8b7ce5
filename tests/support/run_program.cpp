/*
 * Launches a child program with its standard streams redirected and turns its end into an exit
 * status and captured text. Output normally goes to files in a temporary directory that are read
 * once the child has ended; the pipe variant instead drains standard output while the child runs.
 * Launches go through posix_spawn, except the one with a file size limit, which needs fork and
 * exec. StartProgram and WaitProgram split launch from wait, so the process id from the first has
 * to reach the second for the child to be reaped.
 */
#include "tests/support/run_program.h"

#ifdef _WIN32
#include "tests/support/run_program_win32.inc"
#else

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "core/files/posix_io.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace pixloom::testing {

namespace {

// Builds the null-terminated array that exec and spawn expect. The pointers lead into `texts`,
// which must outlive them and stay unchanged until the child has started.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The signals whose disposition a program inherits and may rely on: the
// child starts with both at their defaults and unblocked, as from a shell,
// whatever this test process did with them.
constexpr int kInheritedSignals[] = {SIGPIPE, SIGXFSZ};

// Spawn attributes that give the child those defaults.
class DefaultSignals {
 public:
  DefaultSignals() {
    posix_spawnattr_init(&attr_);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int signal : kInheritedSignals) sigaddset(&defaults, signal);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setsigmask(&attr_, &none);
    // Without these flags posix_spawn ignores both signal sets stored above.
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~DefaultSignals() { posix_spawnattr_destroy(&attr_); }
  DefaultSignals(const DefaultSignals&) = delete;
  DefaultSignals& operator=(const DefaultSignals&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// The same in a forked child, before exec; false when it could not be done.
bool RestoreDefaultSignals() {
  sigset_t none;
  sigemptyset(&none);
  for (const int signal : kInheritedSignals)
    if (std::signal(signal, SIG_DFL) == SIG_ERR) return false;
  return ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

// Reaps the child, retrying when a signal interrupts the wait. A program that exits with 3 gives
// 3; one ended by a signal gives -1, as does a failed wait.
int WaitFor(pid_t pid) {
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace

ProcessResult RunProgramWithFileSizeLimit(const std::string& program,
                                          const std::vector<std::string>& args,
                                          const std::string& cwd, std::uint64_t file_size_limit) {
  ProcessResult result;
  TempDir capture;
  const std::string out_path = capture.File("stdout"), err_path = capture.File("stderr");
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // Built before the fork: another thread may hold the heap's lock at that moment, and in the
  // child nobody would ever release it.
  std::vector<char*> argv = Pointers(argv_text);
  // Opened here: the child only duplicates them, as little as may be done
  // between fork and exec.
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // O_CLOEXEC drops these descriptors at exec, while the copies made by dup2 do not carry the
  // flag, so the program keeps just its three standard streams.
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Soft and hard limit are both set, so an unprivileged program cannot raise its own limit
    // again. It is set in the child because it would otherwise bind this test process too.
    const rlimit limit{file_size_limit, file_size_limit};
    // The captured output goes to ordinary files, so the limit covers it as well. A failed setup
    // step ends with 127, the same status as a failed exec.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || !RestoreDefaultSignals() ||
        ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0 || (!cwd.empty() && ::chdir(cwd.c_str()) != 0))
      ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  for (const int fd : {in, out, err}) ::close(fd);
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
  result.status = WaitFor(pid);
  result.out = ReadText(out_path);
  result.err = ReadText(err_path);
  return result;
}

ProcessResult RunProgramInPipes(const std::string& program, const std::vector<std::string>& args,
                                const std::string& cwd, const std::string& input) {
  ProcessResult result;
  TempDir capture;
  const std::string err_path = capture.File("stderr");
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argv_text);
  int in[2], out[2];
  // Close-on-exec matters for in[1]: a child that inherited the write end of its own input would
  // never see end of file.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // Standard error goes to a file, so one reading loop is enough and the child cannot block on a
  // second pipe that nobody drains.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The directory changes before the program is executed, so a relative `program` is looked up
  // from `cwd`.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const DefaultSignals signals;
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, signals.get(), argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // Fed from a thread of its own, where a program that reads no further
  // makes the write fail rather than end this process.
  std::thread feeder([fd = in[1], &input] {
    // A write to a broken pipe raises SIGPIPE in the writing thread, so blocking it here is enough
    // and leaves the other threads' masks alone.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    // The result is dropped because a program may end before reading all its input. The close that
    // follows gives the program its end of file.
    static_cast<void>(WriteAll(fd, input));
    ::close(fd);
  });
  char buffer[8192];
  // End of file comes when no write end of the pipe is left: this process has closed its own, and
  // the child's goes when it exits. After a failed spawn the loop therefore ends at once, and the
  // cleanup below serves both cases.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // The feeder refers to `input` and must finish before this function returns; destroying an
  // unjoined thread would also terminate the process.
  feeder.join();
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
  // Waited for only after the pipe is drained: a child blocked on a full pipe would never exit.
  result.status = WaitFor(pid);
  result.err = ReadText(err_path);
  return result;
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argv_text);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const DefaultSignals signals;
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, signals.get(), argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number instead of setting errno. A failure is left to the caller
  // to notice, with no test failure recorded here.
  return spawned == 0 ? pid : -1;
}

// Polls every 2 ms against a steady clock, which changes to the system time do not move. The child
// is checked before the deadline, so a timeout of 0 still picks up a program that has already
// ended.
int WaitProgram(pid_t pid, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_status = 0;
    const pid_t done = ::waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie stays behind. A program that ended just after the
      // last poll is still reported as -2.
      WaitFor(pid);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

namespace {

// RunProgram, its standard output to `stdout_path` when that is not empty
// (and then not read back).
ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& cwd, const std::vector<std::string>& env,
                  const std::string& stdout_path) {
  ProcessResult result;
  TempDir capture;
  const std::string out_path = stdout_path.empty() ? capture.File("stdout") : stdout_path;
  const std::string err_path = capture.File("stderr");

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The extra variables come first because getenv in common C libraries returns the first match:
  // NAME=new given here hides an inherited NAME=old.
  std::vector<std::string> env_text(env);
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  // Pointers are taken only once `env_text` is complete, since its growth could move the strings.
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A caller's path is opened without O_CREAT or O_TRUNC, so it must exist already; a missing one
  // makes the launch fail.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   stdout_path.empty() ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const DefaultSignals signals;
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, signals.get(), argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "cannot wait for " << program;
      return result;
    }
  }
  // A child ended by a signal leaves the status at its initial -1.
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  // A caller's path may be a device such as /dev/full, which can be read without end.
  if (stdout_path.empty()) result.out = ReadText(out_path);
  result.err = ReadText(err_path);
  return result;
}

}  // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::vector<std::string>& env) {
  return Run(program, args, cwd, env, "");
}

ProcessResult RunProgramWithStdout(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& cwd, const std::string& stdout_path,
                                   const std::vector<std::string>& env) {
  return Run(program, args, cwd, env, stdout_path);
}

}  // namespace pixloom::testing

#endif  // _WIN32
