/*
 * Puts two reserved names in front of a real file system and passes other names on to it.
 * WithStandardStreams first rewrites "-" in the parsed arguments to those names, and the runs then
 * open them through StandardStreams like paths. The first opening of standard input reads its
 * start into memory; later openings share that one StandardInput, and with it the position in the
 * stream. Output goes to the stream as it is written, and Commit flushes it.
 */
#include "cli/standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <istream>
#include <ostream>
#include <utility>
#include <variant>

#include "cli/console_platform.h"

namespace pixloom {
namespace {

// The system's words for the last failure, if it gave any.
std::string Reason(int error, int otherwise) {
  return std::strerror(error != 0 ? error : otherwise);
}

// The program's own standard streams carry bytes as they are.
void TakeStreamAsBinary(const std::ios& stream) {
  // Addresses are compared, so a stream other than std::cin or std::cout, such as a string stream,
  // leaves the process's own streams as they are.
  if (&stream == &std::cin) TakeAsBinary(stdin);
  if (&stream == &std::cout) {
    std::cout.flush();
    TakeAsBinary(stdout);
  }
}

class StandardOutput final : public OutputFile {
 public:
  explicit StandardOutput(std::ostream& out) : out_(out) {}

  Result<void, FileError> Write(std::span<const std::uint8_t> bytes) override {
    // Cleared so that an old error number is not taken for this write's; if the stream fails and
    // sets none, Reason falls back to EIO.
    errno = 0;
    if (failed_ || !out_.write(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<std::streamsize>(bytes.size())))
      return Failed();
    return {};
  }

  Result<void, FileError> Commit() override {
    errno = 0;
    if (failed_ || !out_.flush()) return Failed();
    return {};
  }

 private:
  Failure<FileError> Failed() {
    // The first failure's words are kept: a later call clears errno again, and asking anew would
    // turn a full disk into a plain EIO.
    if (!failed_) error_ = Reason(errno, EIO);
    failed_ = true;
    return Fail(FileError{FileError::Action::kWrite, std::string(kStandardOutputName), error_});
  }

  std::ostream& out_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace

// Standard input: what was kept of its start, then the rest in order.
class StandardInput {
 public:
  explicit StandardInput(std::istream& in) : in_(in) {}

  Result<void, FileError> Start() {
    TakeStreamAsBinary(in_);
    kept_.resize(kStandardInputKept);
    const std::size_t got = ReadStream(kept_);
    kept_.resize(got);
    if (!error_.empty()) return Fail(Error(FileError::Action::kRead));
    // A short count means the end was met. An input that fills the buffer exactly leaves ended_
    // false until a later read gives 0 bytes.
    ended_ = got < kStandardInputKept;
    streamed_ = got;
    return {};
  }

  std::uint64_t Size() const { return ended_ ? kept_.size() : 0; }

  Result<std::size_t, FileError> ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset < kept_.size()) {
      // A request across the edge of kept_ gets just the kept part: with 100 bytes kept, 20 asked
      // for at 90 give 10, and the caller goes on at 100 from the stream.
      const std::size_t count =
          std::min(out.size(), kept_.size() - static_cast<std::size_t>(offset));
      std::copy_n(kept_.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
      return count;
    }
    // An empty `out` has to return here, since a count of 0 below is taken as the end of the
    // stream.
    if (ended_ || out.empty()) return 0;
    // A stream goes on only from where it is.
    if (offset != streamed_)
      return Fail(FileError{FileError::Action::kRead, Name(), std::strerror(ESPIPE)});
    const std::size_t got = ReadStream(out);
    if (!error_.empty()) return Fail(Error(FileError::Action::kRead));
    streamed_ += got;
    if (got == 0) ended_ = true;
    return got;
  }

 private:
  static std::string Name() { return std::string(kStandardInputName); }
  FileError Error(FileError::Action action) const { return FileError{action, Name(), error_}; }

  // Fills `out` as far as the stream goes: the count read.
  std::size_t ReadStream(std::span<std::uint8_t> out) {
    errno = 0;
    // A read that ends short sets failbit and eofbit. They are cleared below, because the next
    // read would otherwise fail before taking a byte.
    in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) error_ = Reason(errno, EIO);
    // The end of the stream is no failure.
    if (!in_.bad()) in_.clear(in_.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
    return got;
  }

  std::istream& in_;
  std::vector<std::uint8_t> kept_;
  bool ended_ = false;
  std::uint64_t streamed_ = 0;  // what has been read of the stream
  std::string error_;           // the system's words once a read failed
};

namespace {

// An opening of standard input; every opening shares what was read.
class StandardInputFile final : public InputFile {
 public:
  explicit StandardInputFile(StandardInput& input) : input_(input) {}
  std::uint64_t Size() const override { return input_.Size(); }
  Result<std::size_t, FileError> ReadAt(std::uint64_t offset,
                                        std::span<std::uint8_t> out) override {
    return input_.ReadAt(offset, out);
  }

 private:
  // Owned by the StandardStreams, which must outlive the files opened from it.
  StandardInput& input_;
};

}  // namespace

ParsedArgs WithStandardStreams(ParsedArgs parsed) {
  if (!parsed) return parsed;
  std::visit(
      [](auto& args) {
        if constexpr (requires { args.inputs; }) {
          bool reads_input = false;
          for (std::string& input : args.inputs) {
            if (input != kStandardStreamArg) continue;
            input = kStandardInputName;
            reads_input = true;
          }
          if constexpr (requires { args.output; }) {
            // Input "-" without -o writes to standard output; with "-o a.bmp" it keeps a.bmp. A
            // named input without -o leaves the output unset.
            if (args.output == kStandardStreamArg || (reads_input && !args.output))
              args.output = std::string(kStandardOutputName);
          }
        }
      },
      *parsed);
  return parsed;
}

StandardStreams::StandardStreams(FileSystem& files, std::istream& in, std::ostream& out)
    : files_(files), in_(in), out_(out) {}

// Defined here, where StandardInput is a complete type, as destroying its unique_ptr needs.
StandardStreams::~StandardStreams() = default;

bool StandardStreams::IsFile(const std::string& path) {
  if (path == kStandardInputName) return true;
  if (path == kStandardOutputName) return false;
  return files_.IsFile(path);
}

Result<std::unique_ptr<InputFile>, FileError> StandardStreams::OpenInput(const std::string& path) {
  if (path != kStandardInputName) return files_.OpenInput(path);
  if (!input_) {
    auto input = std::make_unique<StandardInput>(in_);
    // input_ is set only once Start has succeeded, so a later opening never shares a reader that
    // failed to start.
    if (auto started = input->Start(); !started) return Fail(started.error());
    input_ = std::move(input);
  }
  return std::unique_ptr<InputFile>(std::make_unique<StandardInputFile>(*input_));
}

Result<void, FileError> StandardStreams::ProbeWritable(const std::string& path) {
  if (path == kStandardOutputName) return {};
  return files_.ProbeWritable(path);
}

Result<std::unique_ptr<OutputFile>, FileError> StandardStreams::CreateOutput(
    const std::string& path) {
  if (path != kStandardOutputName) return files_.CreateOutput(path);
  TakeStreamAsBinary(out_);
  return std::unique_ptr<OutputFile>(std::make_unique<StandardOutput>(out_));
}

Result<std::unique_ptr<OutputFile>, FileError> StandardStreams::CreateOwnFile(
    const std::string& path) {
  return files_.CreateOwnFile(path);
}

Result<void, FileError> StandardStreams::RemoveFile(const std::string& path) {
  return files_.RemoveFile(path);
}

}  // namespace pixloom
