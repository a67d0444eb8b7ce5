// The real file layer: what replacing a file keeps (links, mode, owner), the
// paths written in place (FIFOs, devices, files in locked folders), that a
// failed or given-up output leaves everything as it was, and reading whole
// files up to a limit.
#include "core/files/files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

namespace pixloom {
namespace {

using testing::FaultyFileSystem;
using testing::FifoReader;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;
using Action = FileError::Action;

// The usual numeric ids of the unprivileged user and group. FileReplacement gives files to them
// when it runs as root, and AsUnprivileged becomes them, both without a lookup in the user
// database.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// Marks a child's report as "cannot be tested here". A GTEST_SKIP inside the child would be lost
// with that process, so the text travels through the pipe and the parent turns it into a skip.
constexpr std::string_view kSkip = "SKIP: ";

// Gives repeatable content that tells old from new: the bytes rise by 7 and wrap at 256, so
// Pattern(3, 1) is 1, 8, 15. Two different seeds differ at every index, which lets even a single
// byte of the wrong content show up in a comparison.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// Turns success into text as well, so that one EXPECT_EQ on two strings covers both outcomes and a
// mismatch prints the error's message.
std::string Text(const std::optional<FileError>& error) {
  return error ? error->Message() : "no error";
}

// What an operation that gives nothing but success failed with, if it did.
std::optional<FileError> ErrorOf(const Result<void, FileError>& result) {
  if (result) return std::nullopt;
  return result.error();
}

std::string Text(const Result<void, FileError>& result) { return Text(ErrorOf(result)); }

// Builds the error a test expects from an errno value. The reason is strerror's text, so a
// comparison holds only if the file layer words its system errors the same way.
FileError SystemError(Action action, const std::string& path, int err) {
  return FileError{action, path, std::strerror(err)};
}

// Test names made from parameters must consist of letters, digits and underscores, so everything
// but letters and digits is dropped: "/dev/null" becomes "devnull". Two cases of one suite must
// still differ after that.
std::string NameOf(const char* what) {
  std::string name;
  // The cast to unsigned char is needed because isalnum is undefined for negative values, which a
  // plain char can hold.
  for (const char* p = what; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

// Every name under `folder`, links not followed, sorted: what a failed
// output must leave unchanged and where a leftover temporary file would show.
std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // The relative name is worked out from the text of the paths alone. Resolving them on disk would
  // replace a link by what it points at and hide the link's own name.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  // Directory iteration has no fixed order, so without sorting two listings of the same folder
  // could compare unequal.
  std::sort(names.begin(), names.end());
  return names;
}

// Describes the path itself, not what a link there points at, so a link put in place of a file is
// noticed. A failure is recorded without ending the test, and the caller then gets a zeroed
// struct.
struct stat Stat(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    ADD_FAILURE() << "lstat " << path << ": " << std::strerror(errno);
  return st;
}

// Runs `body` in a child process, which may change what the test process
// must not (its user, its file size limit), and returns what it reports:
// empty when everything went as expected, or starting with kSkip.
std::string InChild(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid < 0) return std::string("fork: ") + std::strerror(errno);
  if (pid == 0) {
    ::close(pipe_fds[0]);
    // The body works on a copy of the parent's memory: variables it changes and test failures it
    // records are lost when the child ends. Whatever the parent must know has to be in the
    // returned text or on disk.
    const std::string report = body();
    // A write to a pipe may take just part of the data or be interrupted by a signal, so the loop
    // goes on from the first byte not yet sent.
    std::size_t done = 0;
    while (done < report.size()) {
      const ssize_t n = ::write(pipe_fds[1], report.data() + done, report.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The parent has closed its own write end by now, so read returns 0 once the child is gone.
  // Reading comes before waiting: a child blocked on a full pipe would otherwise never exit, and
  // waitpid would never return.
  std::string report;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  // The loop has no body: it merely repeats a wait that a signal interrupted, and it reaps the
  // child so that no zombie stays behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A crash or a fatal signal may leave the report empty, which would look like success. The added
  // text makes the callers' comparison with "" fail.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    report += " (the child process ended abnormally, status " + std::to_string(status) + ")";
  return report;
}

// As InChild, as an ordinary user: root becomes nobody there.
std::string AsUnprivileged(const std::function<std::string()>& body) {
  return InChild([&]() -> std::string {
    // The order matters: the groups and the group id go first, because after setuid the process no
    // longer has the right to change them. For root, setuid gives up the real, effective and saved
    // ids together, so there is no way back, which is why this happens in a child.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0))
      return std::string(kSkip) + "cannot leave the root user: " + std::strerror(errno);
    return body();
  });
}

bool Skipped(const std::string& report) { return report.starts_with(kSkip); }

// In a child process: files may grow to `bytes` at most, and a write past
// that fails with EFBIG instead of ending the process.
std::string LimitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  // Setting the hard limit along with the soft one means an ordinary process cannot raise it
  // again. The limit concerns file sizes, so the pipe carrying the child's report still works.
  const rlimit limit{bytes, bytes};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
    return std::string("setrlimit: ") + std::strerror(errno);
  // An empty text means success, as with InChild's reports, so a body can return a non-empty
  // result unchanged as its own report.
  return "";
}

// Stands in for EXPECT_EQ inside a child, where a recorded failure would be lost. A match gives an
// empty text and a mismatch a phrase ending in "; ", so the results of several steps can simply be
// joined.
std::string Expect(const std::string& what, const Result<void, FileError>& result,
                   const std::optional<FileError>& want) {
  const std::optional<FileError> got = ErrorOf(result);
  // Both sides are optionals: two empty ones count as equal, and so success matches an expected
  // std::nullopt.
  if (got == want) return "";
  return what + ": expected " + Text(want) + ", got " + Text(got) + "; ";
}

// A folder's mode for the length of a test, given back afterwards so that
// the temporary folder can be removed.
class FolderMode {
 public:
  // Uses chmod, which the umask does not affect, so the folder gets exactly the mode asked for.
  FolderMode(std::string folder, mode_t mode) : folder_(std::move(folder)) {
    EXPECT_EQ(::chmod(folder_.c_str(), mode), 0) << std::strerror(errno);
  }
  // Declare the object after the TempDir it lies in: locals are destroyed in reverse order, so the
  // folder becomes writable again before its contents are removed. The mode set here is a fixed
  // 0755, not the one the folder had before.
  ~FolderMode() { ::chmod(folder_.c_str(), 0755); }

 private:
  std::string folder_;
};

// --- Symbolic links ---------------------------------------------------------

struct LinkCase {
  const char* what;
  // Each link's name and what it holds; "@" at the start stands for the
  // test folder, for an absolute link.
  std::vector<std::pair<std::string, std::string>> links;
  std::string written;  // the link the output is written to
  std::string target;   // the file that gets the new content
  bool target_exists;
};

class FileLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(FileLinks, StayLinksAndTheirTargetGetsTheNewContent) {
  const LinkCase& c = GetParam();
  TempDir dir;
  // Makes the parent folders of a name and returns its full path, so a case may name files and
  // links in any folder without listing the folders.
  const auto place = [&](const std::string& name) {
    std::filesystem::create_directories((dir.path() / name).parent_path());
    return dir.File(name);
  };
  // The target's folder is made even when the target itself is not. The dangling case therefore
  // tests creating a file in an existing folder; a missing folder belongs to the refusals further
  // down.
  const std::string target = place(c.target);
  if (c.target_exists) WriteBytes(target, Pattern(500, 1));
  std::vector<std::pair<std::string, std::string>> links;
  for (const auto& [name, held] : c.links) {
    // With "@/pics/pic.cat" the link holds the test folder's path followed by "/pics/pic.cat".
    // Other texts are stored as they are, and the system resolves them from the folder the link is
    // in.
    const std::string text = held.starts_with("@") ? dir.path().string() + held.substr(1) : held;
    ASSERT_EQ(::symlink(text.c_str(), place(name).c_str()), 0) << std::strerror(errno);
    links.emplace_back(name, text);
  }
  // Taken after the links are made, so the one difference allowed later is a target that did not
  // exist yet. It is inserted in sorted order to match what Listing returns.
  std::vector<std::string> expected_names = Listing(dir.path());
  if (!c.target_exists) {
    expected_names.push_back(c.target);
    std::sort(expected_names.begin(), expected_names.end());
  }

  const Bytes bytes = Pattern(300, 9);
  EXPECT_EQ(Text(RealFileSystem().WriteFile(dir.File(c.written), bytes)), "no error");

  // A link replaced by a regular file fails the first check; a link made anew with another text,
  // such as an absolute path for a relative one, fails the second.
  for (const auto& [name, text] : links) {
    ASSERT_TRUE(std::filesystem::is_symlink(dir.path() / name)) << name;
    EXPECT_EQ(std::filesystem::read_symlink(dir.path() / name).string(), text) << name;
  }
  // symlink_status does not follow links, so this proves that the new content is in a regular file
  // at the target's own name.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
  EXPECT_EQ(ReadBytes(target), bytes);
  EXPECT_EQ(Listing(dir.path()), expected_names);  // and no temporary file left over
}

// In the second case "../pics/pic.cat" counts from links/ and so means pics/pic.cat; counted from
// the test folder it would lead outside. In the chain, a/out.cat leads to b/mid.cat, whose
// "pic.cat" counts from b/ and ends at b/pic.cat.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileLinks,
    ::testing::Values(
        LinkCase{"relative link", {{"out.cat", "pic.cat"}}, "out.cat", "pic.cat", true},
        LinkCase{"relative link counts from its own folder",
                 {{"links/out.cat", "../pics/pic.cat"}},
                 "links/out.cat",
                 "pics/pic.cat",
                 true},
        LinkCase{"absolute link", {{"out.cat", "@/pics/pic.cat"}}, "out.cat", "pics/pic.cat", true},
        LinkCase{"dangling link creates its target",
                 {{"out.cat", "pics/new.cat"}},
                 "out.cat",
                 "pics/new.cat",
                 false},
        LinkCase{"chain of two links",
                 {{"a/out.cat", "../b/mid.cat"}, {"b/mid.cat", "pic.cat"}},
                 "a/out.cat",
                 "b/pic.cat",
                 true}),
    [](const auto& info) { return NameOf(info.param.what); });

// --- Paths that cannot be written -------------------------------------------

struct RefusalCase {
  const char* what;
  std::vector<std::string> folders;                        // made first
  std::vector<std::string> files;                          // then these
  std::vector<std::pair<std::string, std::string>> links;  // then these
  std::string written;  // relative to the test folder; "" is the empty path
  // The errno value whose text the error must carry. The action expected is kCreate in every case,
  // since each path has to be refused before content is written.
  int err;
};

class FileRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FileRefusals, NameThePathAsGivenAndChangeNothing) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  for (const auto& folder : c.folders) std::filesystem::create_directories(dir.path() / folder);
  for (const auto& file : c.files) WriteBytes(dir.File(file), Pattern(10, 3));
  for (const auto& [name, text] : c.links)
    ASSERT_EQ(::symlink(text.c_str(), dir.File(name).c_str()), 0) << std::strerror(errno);
  // Taken after folders, files and links are in place, so a temporary file or a folder made along
  // the way would show as an extra name.
  const std::vector<std::string> before = Listing(dir.path());

  // An empty name goes to WriteFile as it is, because joining it to the test folder would no
  // longer test an empty path.
  const std::string path = c.written.empty() ? "" : dir.File(c.written);
  // The error has to carry the path the caller gave. For a link to a folder that is out.cat, not
  // the folder "pics" it leads to.
  EXPECT_EQ(Text(RealFileSystem().WriteFile(path, Pattern(20, 5))),
            Text(SystemError(Action::kCreate, path, c.err)));
  EXPECT_EQ(Listing(dir.path()), before);
}

// The loop case resolves a.cat to b.cat and back to a.cat, which has to end in ELOOP. The dangling
// link into a missing folder differs from the dangling link above: its target's folder is absent
// too and must not be made.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileRefusals,
    ::testing::Values(
        RefusalCase{"empty path", {}, {}, {}, "", ENOENT},
        RefusalCase{"a folder", {"pics"}, {}, {}, "pics", EISDIR},
        RefusalCase{"a link to a folder", {"pics"}, {}, {{"out.cat", "pics"}}, "out.cat", EISDIR},
        RefusalCase{
            "a loop of links", {}, {}, {{"a.cat", "b.cat"}, {"b.cat", "a.cat"}}, "a.cat", ELOOP},
        RefusalCase{"a missing folder", {}, {}, {}, "missing/pic.cat", ENOENT},
        RefusalCase{"a dangling link into a missing folder",
                    {},
                    {},
                    {{"out.cat", "missing/pic.cat"}},
                    "out.cat",
                    ENOENT},
        RefusalCase{"a file taken for a folder", {}, {"pic.cat"}, {}, "pic.cat/x.cat", ENOTDIR}),
    [](const auto& info) { return NameOf(info.param.what); });

// --- What a replaced file keeps ---------------------------------------------

class FileReplacement : public ::testing::TestWithParam<mode_t> {};

TEST_P(FileReplacement, KeepsPermissionBitsAndOwner) {
  const mode_t mode = GetParam();
  TempDir dir;
  const std::string path = dir.File("pic.cat");
  WriteBytes(path, Pattern(100, 1));
  // Only root may give a file away; everyone else's files stay their own.
  const bool root = ::geteuid() == 0;
  // A file that root makes anew belongs to root, so giving the old one to another user first is
  // what gives the owner checks below their force. Without root, the old and the new file have the
  // same user anyway.
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNogroup), 0) << std::strerror(errno);
  }
  // The mode is set after the owner because chown may clear the set-user-ID bit, and the 04750
  // case would then start without it.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  const struct stat before = Stat(path);

  const Bytes bytes = Pattern(60, 2);
  EXPECT_EQ(Text(RealFileSystem().WriteFile(path, bytes)), "no error");

  const struct stat after = Stat(path);
  // The mask 07777 drops the file type from st_mode and keeps the permission bits together with
  // set-user-ID, set-group-ID and sticky.
  EXPECT_EQ(after.st_mode & 07777, mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"pic.cat"});
}

// 04750: the set-user-ID bit, which a change of owner clears.
INSTANTIATE_TEST_SUITE_P(Modes, FileReplacement, ::testing::Values(0640, 0600, 0755, 04750),
                         [](const auto& info) {
                           // "Mode" and four octal digits with the closing zero take 9 of the 16
                           // bytes: 0640 gives "Mode0640" and 04750 gives "Mode4750".
                           char name[16];
                           std::snprintf(name, sizeof name, "Mode%04o", info.param);
                           return std::string(name);
                         });

TEST(FileReplacing, AReaderOfTheOldFileKeepsReadingTheOldContent) {
  TempDir dir;
  const std::string path = dir.File("pic.cat");
  const Bytes old_bytes = Pattern(1000, 1);
  WriteBytes(path, old_bytes);
  // An open descriptor stays with the file it opened, even after another file takes over the name.
  // The old content therefore remains readable only if the output makes a new file and does not
  // overwrite this one.
  const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  const Bytes bytes = Pattern(700, 2);
  EXPECT_EQ(Text(RealFileSystem().WriteFile(path, bytes)), "no error");

  // The buffer is larger than either content, so the length read tells them apart: 1000 bytes for
  // the untouched old file, 700 if it had been truncated and written in place.
  Bytes seen(2000);
  const ssize_t n = ::pread(reader, seen.data(), seen.size(), 0);
  ::close(reader);
  ASSERT_GE(n, 0);
  seen.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(seen, old_bytes);
  EXPECT_EQ(ReadBytes(path), bytes);
}

// The pair holds the umask to set and the permission bits the new file must then have.
class NewFileMode : public ::testing::TestWithParam<std::pair<mode_t, mode_t>> {};

TEST_P(NewFileMode, IsWhatTheUmaskAllows) {
  const auto [mask, expected] = GetParam();
  TempDir dir;
  // The umask belongs to the whole process, so it is put back right after the write and before any
  // check that might end the test, or later tests would make files with the wrong mode.
  const mode_t old_mask = ::umask(mask);
  const auto error = RealFileSystem().WriteFile(dir.File("new.cat"), Pattern(10, 1));
  ::umask(old_mask);
  EXPECT_EQ(Text(error), "no error");
  EXPECT_EQ(Stat(dir.File("new.cat")).st_mode & 07777, expected);
}

// The expected mode is 0666 with the mask's bits removed: 0666 without 027 leaves 0640. The mask 0
// shows that a stricter mode, perhaps used while writing, does not stay on the finished file.
INSTANTIATE_TEST_SUITE_P(Masks, NewFileMode,
                         ::testing::Values(std::pair<mode_t, mode_t>{022, 0644},
                                           std::pair<mode_t, mode_t>{027, 0640},
                                           std::pair<mode_t, mode_t>{077, 0600},
                                           std::pair<mode_t, mode_t>{0, 0666}));

// --- Paths written in place: FIFOs and devices ------------------------------

TEST(FileInPlaceTargets, AFifoIsWrittenToItsReaderAndStaysAFifo) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.cat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
  // The reader opens a second name of the FIFO, which it keeps even if the
  // path were replaced.
  const std::string alias = dir.File("pipe-alias");
  // A hard link is a second name of the same FIFO. If the output replaced pipe.cat with a regular
  // file, the alias would still lead to the FIFO and the reader could be released below.
  ASSERT_EQ(::link(fifo.c_str(), alias.c_str()), 0) << std::strerror(errno);

  // Set once the reader's open has returned, even if it failed, so that the loop which releases a
  // waiting reader is certain to end.
  std::atomic<bool> opened{false};
  Bytes received;
  // Opening a FIFO blocks until its other end is opened too, so the reader needs a thread of its
  // own while this one writes.
  std::thread reader([&] {
    const int fd = ::open(alias.c_str(), O_RDONLY | O_CLOEXEC);
    opened = true;
    if (fd < 0) return;
    std::uint8_t buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // A read of 0 bytes means that the writers have closed the FIFO, so the output must close it
      // for the reader to finish.
      if (n <= 0) break;
      received.insert(received.end(), buffer, buffer + n);
    }
    ::close(fd);
  });

  const Bytes bytes = Pattern(256 * 1024, 4);  // more than the pipe holds at once
  const auto error = RealFileSystem().WriteFile(fifo, bytes);
  // Had the output never opened the FIFO, its reader would still wait for a
  // writer: give it one that writes nothing.
  while (!opened) {
    // With O_NONBLOCK, opening for writing fails at once when no reader is there yet, and the loop
    // tries again. When the reader is waiting in its open, this succeeds and lets it go on;
    // closing then gives it an end of file.
    const int fd = ::open(alias.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    std::this_thread::yield();
  }
  // The received bytes have no lock, so they may be read here only after the thread has ended.
  reader.join();

  EXPECT_EQ(Text(error), "no error");
  EXPECT_EQ(received.size(), bytes.size());
  // A plain true or false check, because a failing EXPECT_EQ would print both vectors of 256 KiB.
  EXPECT_TRUE(received == bytes);
  EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"pipe-alias", "pipe.cat"}));
}

// Asking whether a FIFO can be replaced, as a run does before replacing an
// existing output, must not open it: its reader would take the closing for
// the end, and the output that follows would wait for a reader forever.
TEST(FileInPlaceTargets, AFifoIsProbedWithoutOpeningItAndWrittenToItsReader) {
  TempDir dir;
  const std::string fifo = dir.File("f.Cat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
  FifoReader reader(fifo);
  ASSERT_TRUE(reader.opened()) << std::strerror(errno);
  // Every opening of the FIFO from here on, as the kernel reports them.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0) << std::strerror(errno);
  ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0) << std::strerror(errno);

  EXPECT_EQ(Text(RealFileSystem().ProbeWritable(fifo)), "no error");
  alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
  EXPECT_LT(::read(watch, event, sizeof event), 0) << "the probe opened the FIFO";
  ::close(watch);

  // The output goes to the reader that was there all along. Should it wait
  // for one instead, it is given one that takes what it writes.
  const Bytes bytes = Pattern(20'000, 8);
  auto written =
      std::async(std::launch::async, [&] { return Text(RealFileSystem().WriteFile(fifo, bytes)); });
  if (written.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
    ADD_FAILURE() << "the output waited for a reader";
    FifoReader rescue(fifo);
  }
  EXPECT_EQ(written.get(), "no error");
  const Bytes received = reader.Received();
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_TRUE(received == bytes);
  EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
}

// /dev/stdout of a program writing into a pipe is a link only the kernel
// follows: /proc/self/fd/1 holds "pipe:[N]", which names no file.
TEST(FileInPlaceTargets, APipeNamedUnderProcIsWrittenToItsReader) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
  const std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    GTEST_SKIP() << "no " << path << " here";
  }
  const Bytes bytes = Pattern(9'207, 2);  // less than a pipe holds
  EXPECT_EQ(Text(RealFileSystem().ProbeWritable(path)), "no error");
  EXPECT_EQ(Text(RealFileSystem().WriteFile(path, bytes)), "no error");
  ::close(ends[1]);
  Bytes received(bytes.size() + 1);
  std::size_t got = 0;
  for (ssize_t n; (n = ::read(ends[0], received.data() + got, received.size() - got)) > 0;)
    got += static_cast<std::size_t>(n);
  ::close(ends[0]);
  received.resize(got);
  EXPECT_TRUE(received == bytes) << got << " bytes";
}

struct DeviceCase {
  const char* device;
  int err;  // 0: written without error
};

class FileDevices : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(FileDevices, AreWrittenInPlaceAndStayDevices) {
  const DeviceCase& c = GetParam();
  struct stat before {};
  // Some systems and containers lack these devices or have something else under the name, and the
  // test would then say nothing about writing to a device.
  if (::stat(c.device, &before) != 0 || !S_ISCHR(before.st_mode))
    GTEST_SKIP() << c.device << " is not a character device here";

  const auto error = RealFileSystem().WriteFile(c.device, Pattern(4096, 6));

  // The error must be kWrite, not kCreate: opening the device works, and it is the write that it
  // refuses.
  const std::optional<FileError> expected =
      c.err ? std::optional(SystemError(Action::kWrite, c.device, c.err)) : std::nullopt;
  EXPECT_EQ(Text(error), Text(expected));
  const struct stat after = Stat(c.device);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  // The same device number and the same inode show that the node was written to, not removed and
  // made again.
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// /dev/null accepts whatever is written, while /dev/full answers writes with ENOSPC, so the two
// cover success and failure without filling a real disk.
INSTANTIATE_TEST_SUITE_P(Devices, FileDevices,
                         ::testing::Values(DeviceCase{"/dev/null", 0},
                                           DeviceCase{"/dev/full", ENOSPC}),
                         [](const auto& info) { return NameOf(info.param.device); });

// --- Outputs that fail or are given up --------------------------------------

struct UnfinishedCase {
  const char* what;
  bool old_file;  // a file to replace; otherwise a new one
};

// Runs each test once over an existing file and once over a free name. SetUp prepares that state
// and records the listing, the test makes an output that does not finish, and ExpectNothingChanged
// compares the folder with the record.
class FileUnfinished : public ::testing::TestWithParam<UnfinishedCase> {
 protected:
  void SetUp() override {
    path_ = dir_.File("pic.cat");
    if (GetParam().old_file) WriteBytes(path_, old_bytes_);
    before_ = Listing(dir_.path());
  }
  // The old file byte for byte, or still no file; and no temporary file.
  void ExpectNothingChanged() {
    // For a new file the recorded listing is empty, so this check alone shows that neither the
    // output nor a temporary file remains.
    EXPECT_EQ(Listing(dir_.path()), before_);
    if (GetParam().old_file) {
      EXPECT_EQ(ReadBytes(path_), old_bytes_);
    }
  }

  TempDir dir_;
  std::string path_;
  const Bytes old_bytes_ = Pattern(300, 1);
  std::vector<std::string> before_;
};

TEST_P(FileUnfinished, AFailedWriteLeavesEverythingAsItWas) {
  // A write really fails when the file would pass the size limit.
  const std::string report = InChild([&]() -> std::string {
    // The 64 KiB output passes the limit of 1024 bytes, while the old file of 300 bytes was
    // written before and outside the limit. The limit cannot be undone by an ordinary user, so it
    // is set in a child.
    if (auto failed = LimitFileSize(1024); !failed.empty()) return failed;
    // The error must name the path asked for, even if the bytes were going to a temporary file
    // with another name when the limit was hit.
    return Expect("WriteFile", RealFileSystem().WriteFile(path_, Pattern(64 * 1024, 2)),
                  SystemError(Action::kWrite, path_, EFBIG));
  });
  EXPECT_EQ(report, "");
  // Checked in the parent after the child has exited, so it sees what is really left on disk.
  ExpectNothingChanged();
}

TEST_P(FileUnfinished, AnOutputGivenUpLeavesEverythingAsItWas) {
  auto output = RealFileSystem().CreateOutput(path_);
  ASSERT_TRUE(output) << output.error().Message();
  EXPECT_EQ(Text((*output)->Write(Pattern(100, 2))), "no error");
  // Destroys the output without a Commit, which is how a caller gives it up. It has to happen
  // before the check, since the output may hold a temporary file as long as it lives.
  output->reset();
  ExpectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(Cases, FileUnfinished,
                         ::testing::Values(UnfinishedCase{"replacing a file", true},
                                           UnfinishedCase{"making a new file", false}),
                         [](const auto& info) { return NameOf(info.param.what); });

// --- A file in a folder where no file can be made ---------------------------
// Root may make files anywhere, so these run as an ordinary user: the test's
// own when it is not root, nobody otherwise.

struct LockedFolderCase {
  const char* what;
  std::size_t old_size;
  std::size_t new_size;
  rlim_t size_limit;  // 0: none; otherwise the write fails past it
  bool commit;        // false: the output is given up after the write
};

class FileInLockedFolder : public ::testing::TestWithParam<LockedFolderCase> {};

TEST_P(FileInLockedFolder, IsWrittenInPlaceOrLeftAsItWas) {
  const LockedFolderCase& c = GetParam();
  TempDir dir;
  // The child may run as another user, who must be able to pass through the temporary folder to
  // reach the file inside.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string folder = dir.File("locked");
  const std::string path = folder + "/pic.cat";
  std::filesystem::create_directory(folder);
  const Bytes old_bytes = Pattern(c.old_size, 1);
  const Bytes bytes = Pattern(c.new_size, 2);
  WriteBytes(path, old_bytes);
  // The file itself is writable for everyone, so only the folder's mode stands in the way.
  // Replacing by rename needs write permission on the folder, which leaves writing in place.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  // Locked only after the file is in it, as nothing can be added to the folder at mode 0555 by an
  // ordinary user. Its place after dir also unlocks the folder before dir is destroyed.
  const FolderMode locked(folder, 0555);
  const struct stat before = Stat(path);
  const std::vector<std::string> names = Listing(dir.path());

  const std::string report = AsUnprivileged([&]() -> std::string {
    // Checked as the child's user, after root has been given up. Where the folder's mode does not
    // hold this user back, the case being tested does not arise.
    if (::access(folder.c_str(), W_OK) == 0)
      return std::string(kSkip) + "this user may make files in a read-only folder";
    if (c.size_limit != 0)
      if (auto failed = LimitFileSize(c.size_limit); !failed.empty()) return failed;
    const auto output = RealFileSystem().CreateOutput(path);
    if (!output) return "CreateOutput: " + output.error().Message();
    // Opening must succeed in every case; with a size limit, the first error expected is EFBIG
    // from Write.
    const std::optional<FileError> expected =
        c.size_limit != 0 ? std::optional(SystemError(Action::kWrite, path, EFBIG)) : std::nullopt;
    std::string report = Expect("Write", (*output)->Write(bytes), expected);
    // After a failed write there is no Commit. The output is then destroyed as this body returns,
    // before InChild calls _exit, so its destructor still runs in the child and can bring the old
    // content back.
    if (c.commit && !expected) report += Expect("Commit", (*output)->Commit(), std::nullopt);
    return report;
  });
  if (Skipped(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");

  const bool replaced = c.commit && c.size_limit == 0;
  EXPECT_TRUE(ReadBytes(path) == (replaced ? bytes : old_bytes))
      << "size " << ReadBytes(path).size() << ", expected the " << (replaced ? "new" : "old")
      << " content";
  // The same inode in every case, successful ones included, shows that the file was written in
  // place or left alone, not replaced.
  EXPECT_EQ(Stat(path).st_ino, before.st_ino);
  EXPECT_EQ(Listing(dir.path()), names);
}

// Going from 100 to 10 bytes, the old tail of 90 must disappear. Failing at 1024 of 4096 bytes or
// at 80 of 100 KiB, the part already written must be undone. Given up after 50 of 100 bytes, the
// overwritten half has to return; after 500 over 40, the file must also shrink back to 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileInLockedFolder,
    ::testing::Values(LockedFolderCase{"shorter than the old content", 100, 10, 0, true},
                      LockedFolderCase{"longer than the old content", 10, 3000, 0, true},
                      LockedFolderCase{"a write failing halfway", 40, 4096, 1024, true},
                      LockedFolderCase{"a write failing past 64 KiB over a small file", 40,
                                       100 * 1024, 80 * 1024, true},
                      LockedFolderCase{"given up over part of the old content", 100, 50, 0, false},
                      LockedFolderCase{"given up past the old end", 40, 500, 0, false}),
    [](const auto& info) { return NameOf(info.param.what); });

TEST(FileInWritableFolder, AReadOnlyFileIsRefusedAndUnchanged) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string folder = dir.File("open");
  const std::string path = folder + "/pic.cat";
  std::filesystem::create_directory(folder);
  // Anyone may make files in this folder, so replacing by rename would succeed here even over a
  // read-only file. The refusal therefore has to come from the file's own mode.
  const FolderMode writable(folder, 0777);
  const Bytes old_bytes = Pattern(100, 1);
  WriteBytes(path, old_bytes);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const struct stat before = Stat(path);

  const std::string report = AsUnprivileged([&]() -> std::string {
    if (::access(path.c_str(), W_OK) == 0)
      return std::string(kSkip) + "this user may write a read-only file";
    // The error is kCreate with EACCES: the output is refused before a write takes place.
    return Expect("WriteFile", RealFileSystem().WriteFile(path, Pattern(50, 2)),
                  SystemError(Action::kCreate, path, EACCES));
  });
  if (Skipped(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
  EXPECT_EQ(ReadBytes(path), old_bytes);
  // Together with the content, the unchanged inode shows that the file was not replaced by an
  // equal copy.
  EXPECT_EQ(Stat(path).st_ino, before.st_ino);
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"open", "open/pic.cat"}));
}

// --- Files of several names -------------------------------------------------

struct HardLinkCase {
  const char* what;
  rlim_t size_limit;  // 0: none; otherwise the write fails past it
};

class FileHardLinks : public ::testing::TestWithParam<HardLinkCase> {};

TEST_P(FileHardLinks, EveryNameShowsTheNewContentOrEveryNameTheOld) {
  const HardLinkCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("h1.Cat");
  const std::string other = dir.File("h2.Cat");
  const Bytes old_bytes = Pattern(300, 1);
  const Bytes bytes = Pattern(4096, 2);
  WriteBytes(path, old_bytes);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // Both names now share one inode. A rename over h1.Cat would give that name a new file and leave
  // h2.Cat with the old content, so such a file must be written in place.
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0) << std::strerror(errno);
  const struct stat before = Stat(path);

  // Both cases go through a child, though only the one with a size limit needs it; this keeps them
  // on one path.
  const std::string report = InChild([&]() -> std::string {
    if (c.size_limit != 0)
      if (auto failed = LimitFileSize(c.size_limit); !failed.empty()) return failed;
    const std::optional<FileError> expected =
        c.size_limit != 0 ? std::optional(SystemError(Action::kWrite, path, EFBIG)) : std::nullopt;
    return Expect("WriteFile", RealFileSystem().WriteFile(path, bytes), expected);
  });
  EXPECT_EQ(report, "");

  // With a limit of 1024 the output of 4096 bytes fails partway, and both names must show the 300
  // old bytes again.
  const Bytes& expected = c.size_limit == 0 ? bytes : old_bytes;
  EXPECT_TRUE(ReadBytes(path) == expected) << "h1.Cat holds " << ReadBytes(path).size();
  EXPECT_TRUE(ReadBytes(other) == expected) << "h2.Cat holds " << ReadBytes(other).size();
  const struct stat after = Stat(path);
  // The same inode and a link count of 2 show that the names are still joined, which equal content
  // alone would not prove.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"h1.Cat", "h2.Cat"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileHardLinks,
                         ::testing::Values(HardLinkCase{"replaced", 0},
                                           HardLinkCase{"a write failing halfway", 1024}),
                         [](const auto& info) { return NameOf(info.param.what); });

// --- A file of the program's own naming -------------------------------------
// The backup's temporary file: its name is the program's choice, but the
// folder may be anyone's, holding anything under that name.

enum class Planted { kNothing, kFile, kLinkToFile, kDanglingLink, kLinkToFolder, kFifo, kHardLink };

struct OwnFileCase {
  const char* what;
  // What already holds the name when the output is made.
  Planted planted;
};

class FileOwnName : public ::testing::TestWithParam<OwnFileCase> {};

TEST_P(FileOwnName, ReplacesWhateverHoldsTheNameAndNothingElse) {
  const OwnFileCase& c = GetParam();
  TempDir dir;
  // The folder the name is in, and beside it what a planted link points at.
  std::filesystem::create_directories(dir.path() / "download");
  std::filesystem::create_directories(dir.path() / "home" / "folder");
  const std::string name = dir.File("download/calc.tmp");
  const std::string victim = dir.File("home/.bashrc");
  const Bytes victim_bytes = Pattern(200, 5);
  WriteBytes(victim, victim_bytes);
  switch (c.planted) {
    case Planted::kNothing:
      break;
    case Planted::kFile:
      WriteBytes(name, Pattern(50, 3));
      ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
      break;
    case Planted::kLinkToFile:
      ASSERT_EQ(::symlink("../home/.bashrc", name.c_str()), 0) << std::strerror(errno);
      break;
    case Planted::kDanglingLink:
      ASSERT_EQ(::symlink("../home/new", name.c_str()), 0) << std::strerror(errno);
      break;
    case Planted::kLinkToFolder:
      ASSERT_EQ(::symlink("../home/folder", name.c_str()), 0) << std::strerror(errno);
      break;
    case Planted::kFifo:
      ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0) << std::strerror(errno);
      break;
    case Planted::kHardLink:
      ASSERT_EQ(::link(victim.c_str(), name.c_str()), 0) << std::strerror(errno);
      break;
  }

  // In a child that may not wait long: a FIFO must not hold the output up.
  const Bytes bytes = Pattern(24'630, 9);
  const std::string report = InChild([&]() -> std::string {
    ::alarm(10);
    const auto output = RealFileSystem().CreateOwnFile(name);
    if (!output) return "CreateOwnFile: " + output.error().Message();
    std::string report = Expect("Write", (*output)->Write(bytes), std::nullopt);
    return report + Expect("Commit", (*output)->Commit(), std::nullopt);
  });
  EXPECT_EQ(report, "");

  const struct stat st = Stat(name);
  ASSERT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_TRUE(ReadBytes(name) == bytes);
  EXPECT_EQ(ReadBytes(victim), victim_bytes);
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"download", "download/calc.tmp", "home",
                                                           "home/.bashrc", "home/folder"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileOwnName,
    ::testing::Values(OwnFileCase{"nothing", Planted::kNothing},
                      OwnFileCase{"a read-only file", Planted::kFile},
                      OwnFileCase{"a link to a file elsewhere", Planted::kLinkToFile},
                      OwnFileCase{"a dangling link", Planted::kDanglingLink},
                      OwnFileCase{"a link to a folder", Planted::kLinkToFolder},
                      OwnFileCase{"a FIFO", Planted::kFifo},
                      OwnFileCase{"a second name of a file elsewhere", Planted::kHardLink}),
    [](const auto& info) { return NameOf(info.param.what); });

TEST(FileOwnNameGivenUp, LeavesWhatHeldTheName) {
  TempDir dir;
  const std::string name = dir.File("calc.tmp");
  // A dangling link shows two things at once: that the link itself is kept, and that its missing
  // target "elsewhere" is not created.
  ASSERT_EQ(::symlink("elsewhere", name.c_str()), 0) << std::strerror(errno);
  auto output = RealFileSystem().CreateOwnFile(name);
  ASSERT_TRUE(output) << output.error().Message();
  EXPECT_EQ(Text((*output)->Write(Pattern(100, 2))), "no error");
  output->reset();
  // Whatever holds the name may be replaced only by Commit; until then, an output that is written
  // to and dropped must leave it alone.
  EXPECT_EQ(std::filesystem::read_symlink(name).string(), "elsewhere");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"calc.tmp"});
}

// A folder is the exception to replacing whatever holds the name: it is refused with EISDIR at
// creation and stays in place.
TEST(FileOwnNameOfAFolder, IsAnError) {
  TempDir dir;
  const std::string name = dir.File("calc.tmp");
  std::filesystem::create_directory(name);
  const auto output = RealFileSystem().CreateOwnFile(name);
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().Message(), SystemError(Action::kCreate, name, EISDIR).Message());
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(name)));
}

// --- A program killed while it writes ----------------------------------------
// A batch writing new files, killed at a random moment, leaves whole files
// and nothing else: no hidden temporary file, no part of a file.

TEST(FileKilledWriter, LeavesNoTemporaryFileAndNoPartOfAFile) {
  constexpr int kRounds = 100;
  TempDir dir;
  // Only a file system that makes files without a name can keep that promise.
  const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "no file without a name here: " << std::strerror(errno);
  ::close(probe);
  const Bytes bytes = Pattern(24'630, 7);
  // The fixed seed gives the same series of delays in each run. The point at which the kill lands
  // still varies with scheduling, which is why there are many rounds.
  std::minstd_rand random(12345);
  for (int round = 0; round < kRounds; ++round) {
    // Each round has its own folder, so a leftover can be traced to the round that made it.
    const std::string folder = dir.File(std::to_string(round));
    std::filesystem::create_directory(folder);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
      // Outputs one after the other, as a batch makes them, until killed.
      ::close(ready[0]);
      // The child must not fall out of this loop into the parent's part of the test: it leaves
      // through _exit or by being killed.
      for (int n = 0;; ++n) {
        if (!RealFileSystem().WriteFile(folder + "/out-" + std::to_string(n) + ".bmp", bytes))
          ::_exit(1);
        // Tells the parent once, after the first finished output. The kill thus lands while later
        // files are being made, and at least one whole file exists by then.
        if (n == 0 && ::write(ready[1], "x", 1) != 1) ::_exit(1);
      }
    }
    ::close(ready[1]);
    char got = 0;
    // If the child ends before its first output, its end of the pipe closes and read returns 0, so
    // the parent does not wait forever.
    const bool started = ::read(ready[0], &got, 1) == 1;
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(random() % 1000));
    ::kill(pid, SIGKILL);
    // The signal was sent 0 to 999 microseconds after the first output. Waiting for the child's
    // end makes sure that it writes nothing more while the folder is examined.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Checked only after the child is reaped, so that a failure here leaves no process running.
    ASSERT_TRUE(started) << "the writer stopped before its first output";
    // An exit of its own means that a WriteFile failed, and the round then says nothing about
    // being killed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      ASSERT_TRUE(file.starts_with("out-")) << "round " << round << " left " << file;
      // An output may be missing, but one that has its name must have its full 24630 bytes: the
      // name may appear only once the content is complete.
      ASSERT_EQ(std::filesystem::file_size(entry.path()), bytes.size())
          << "round " << round << ": " << file;
    }
  }
}

// --- Reading ----------------------------------------------------------------

// Feeds bytes into a FIFO from a thread, as a program at its other end would.
class FifoFeeder {
 public:
  FifoFeeder(std::string path, Bytes bytes)
      : path_(std::move(path)), bytes_(std::move(bytes)), thread_([this] { Feed(); }) {}
  ~FifoFeeder() {
    // Had the FIFO never been opened, the feeder would still wait for a
    // reader: give it one that reads nothing.
    while (!opened_) {
      // Opening for reading with O_NONBLOCK succeeds at once even without a writer, and it
      // releases a feeder waiting in its own open. The loop repeats until that open has returned.
      const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::yield();
    }
    thread_.join();
  }

 private:
  void Feed() {
    // A reader that stops early makes the write fail, not end the process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // The mask holds for this thread alone. A write without a reader raises SIGPIPE in the writing
    // thread, so blocking it here is enough to get EPIPE and leaves the other threads as they are.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    // Set even when the open failed, since the destructor waits for this flag before it joins.
    opened_ = true;
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < bytes_.size()) {
      const ssize_t n = ::write(fd, bytes_.data() + done, bytes_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Reached when ReadFile closes the FIFO early, as it may for a stream over the limit; the
      // remaining bytes are dropped.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  std::string path_;
  Bytes bytes_;
  std::atomic<bool> opened_{false};
  // Must stay the last member: members are initialized in the order of declaration, and Feed uses
  // the other three as soon as the thread starts.
  std::thread thread_;
};

enum class Source { kFile, kStream, kFolder, kMissing };

// What ReadFile gave: the whole file, news that it is too big, or an error.
enum class ReadStatus { kOk, kTooBig, kFailed };

struct ReadCase {
  const char* what;
  Source source;
  std::size_t size;  // of the file or what the stream holds
  ReadStatus status;
  std::uint64_t reported_size;  // when not kFailed
  int err;                      // kOpen's, when kFailed
};

class ReadFileLimit : public ::testing::TestWithParam<ReadCase> {};

// The limit is inclusive: 10 bytes are read whole and 11 are too big.
constexpr std::size_t kLimit = 10;

TEST_P(ReadFileLimit, ReadsWholeFilesUpToTheLimit) {
  const ReadCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("in.bmp");
  const Bytes bytes = Pattern(c.size, 3);
  // Empty unless the source is a stream. The feeder is built in place, because its thread keeps a
  // pointer to it and it must not move.
  std::optional<FifoFeeder> feeder;
  switch (c.source) {
    case Source::kFile:
      WriteBytes(path, bytes);
      break;
    case Source::kStream:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
      feeder.emplace(path, bytes);
      break;
    case Source::kFolder:
      std::filesystem::create_directory(path);
      break;
    case Source::kMissing:
      break;
  }

  const Result<FileContents, FileError> result = RealFileSystem().ReadFile(path, kLimit);
  // Joins the feeder before the checks. If ReadFile did not open the FIFO, the destructor releases
  // the thread first, so a failure shows as a failed check and not as a hang.
  feeder.reset();

  // Failure is tested first, because a failed result has no contents to ask about their size.
  EXPECT_EQ(!result           ? ReadStatus::kFailed
            : result->too_big ? ReadStatus::kTooBig
                              : ReadStatus::kOk,
            c.status);
  if (c.status == ReadStatus::kFailed) {
    ASSERT_FALSE(result);
    EXPECT_EQ(Text(result.error()), Text(SystemError(Action::kOpen, path, c.err)));
    return;
  }
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size, c.reported_size);
  // A file that is too big must come back without bytes, not with its first part, so that a caller
  // cannot take a cut-off file for a whole one.
  EXPECT_EQ(result->bytes, c.status == ReadStatus::kOk ? bytes : Bytes{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFileLimit,
    ::testing::Values(
        ReadCase{"empty file", Source::kFile, 0, ReadStatus::kOk, 0, 0},
        ReadCase{"file at the limit", Source::kFile, kLimit, ReadStatus::kOk, kLimit, 0},
        ReadCase{"file one over the limit", Source::kFile, kLimit + 1, ReadStatus::kTooBig,
                 kLimit + 1, 0},
        // A stream tells no size: it is read, up to one byte past the limit.
        ReadCase{"stream at the limit", Source::kStream, kLimit, ReadStatus::kOk, kLimit, 0},
        ReadCase{"stream far over the limit", Source::kStream, 3000, ReadStatus::kTooBig,
                 kLimit + 1, 0},
        ReadCase{"folder", Source::kFolder, 0, ReadStatus::kFailed, 0, EISDIR},
        ReadCase{"missing file", Source::kMissing, 0, ReadStatus::kFailed, 0, ENOENT}),
    [](const auto& info) { return NameOf(info.param.what); });

TEST(FileInput, ReadsAtAnyOffsetInAnyOrder) {
  TempDir dir;
  const std::string path = dir.File("in.bmp");
  testing::WriteText(path, "0123456789");
  const auto opened = RealFileSystem().OpenInput(path);
  ASSERT_TRUE(opened) << opened.error().Message();
  // The reference is valid as long as the opened result lives, which owns the input.
  InputFile& input = **opened;
  EXPECT_EQ(input.Size(), 10u);

  // The offsets jump back and forth, so a read must not depend on the one before. Five bytes asked
  // for at offset 8 of 10 give the two that are there; at the end or past it, the read succeeds
  // with 0 bytes.
  const struct {
    std::uint64_t offset;
    std::size_t size;
    std::string expected;
  } reads[] = {{4, 3, "456"}, {0, 3, "012"}, {8, 5, "89"}, {10, 4, ""}, {50, 4, ""}};
  for (const auto& read : reads) {
    SCOPED_TRACE(read.offset);
    std::string out(read.size, '\0');
    const Result<std::size_t, FileError> chunk = input.ReadAt(
        read.offset, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
    ASSERT_TRUE(chunk) << chunk.error().Message();
    // Only the bytes counted as read are compared; the rest of the buffer still holds its zeros.
    EXPECT_EQ(out.substr(0, *chunk), read.expected);
  }
}

// --- The failing file system the run tests use ------------------------------

TEST(FaultyFileSystem, ReadsFailAtTheChosenOffset) {
  TempDir dir;
  const std::string path = dir.File("in.bmp");
  WriteBytes(path, Pattern(100, 1));
  FaultyFileSystem files;
  files.read_fails_at[path] = 40;
  const FileError io_error{Action::kRead, path, "Input/output error"};

  const auto opened = files.OpenInput(path);
  ASSERT_TRUE(opened) << opened.error().Message();
  InputFile& input = **opened;
  Bytes out(100);
  // A read that runs into the failing offset first returns the good bytes before it, 40 of the 100
  // asked for. The error comes with the next read, which starts at 40.
  const Result<std::size_t, FileError> before = input.ReadAt(0, out);
  ASSERT_TRUE(before) << before.error().Message();
  EXPECT_EQ(*before, 40u);
  const Result<std::size_t, FileError> after = input.ReadAt(40, out);
  ASSERT_FALSE(after);
  EXPECT_EQ(Text(after.error()), Text(io_error));

  // The file of 100 bytes is well under the limit of 1000, yet ReadFile must report the error and
  // not pass off the first 40 bytes as the whole file.
  const Result<FileContents, FileError> whole = files.ReadFile(path, 1000);
  ASSERT_FALSE(whole);
  EXPECT_EQ(Text(whole.error()), Text(io_error));
}

TEST(FaultyFileSystem, AFullDiskKeepsTheOldFile) {
  // Checks both sides of the boundary: with room for 5 bytes, an output of 5 fits and one of 6
  // does not.
  const struct {
    std::size_t size;
    bool fits;
  } cases[] = {{5, true}, {6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // A new folder for each case, so that the first output is not the second one's old file.
    TempDir dir;
    const std::string path = dir.File("out.cat");
    const Bytes old_bytes = Pattern(3, 1);
    WriteBytes(path, old_bytes);
    FaultyFileSystem files;
    files.full_after[path] = 5;

    const Bytes bytes = Pattern(c.size, 2);
    const auto error = files.WriteFile(path, bytes);

    const FileError full{Action::kWrite, path, "No space left on device"};
    EXPECT_EQ(Text(error), c.fits ? "no error" : Text(full));
    EXPECT_EQ(ReadBytes(path), c.fits ? bytes : old_bytes);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"out.cat"});
    // The write is recorded once under the path given, whether it succeeded or failed.
    EXPECT_EQ(files.writes, std::vector<std::string>{path});
  }
}

}  // namespace
}  // namespace pixloom
