// "-" for a file name: standard input as the input, standard output as the
// output, as scripts expect of a converter.
//
// A command line's "-" is given to the runs under names of their own, which
// the messages show: an input as "(standard input)", which is a file that
// can be read; an output as "(standard output)", which never exists, so that
// writing it asks nothing. StandardStreams answers for both and passes every
// other name to the real file system.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "cli/args.h"
#include "core/files/files.h"
#include "core/runs/picture_run.h"

namespace pixloom {

// What the command line says for either stream.
inline constexpr std::string_view kStandardStreamArg = "-";
// What the runs and their messages call them.
inline constexpr std::string_view kStandardInputName = "(standard input)";
inline constexpr std::string_view kStandardOutputName = "(standard output)";

// Standard input is read up to this far when first opened, and kept: an
// input that ends within it has a size and can be read again from any
// place, as a picture file is read by to-bmp; past it, the rest is read in
// order once. As much as any picture file to-bmp converts, and a byte more.
inline constexpr std::size_t kStandardInputKept = kCatFileLimit + 1;

class StandardInput;

class StandardStreams final : public FileSystem {
 public:
  // Standard input is `in` and standard output `out`; both are taken as
  // binary streams (on Windows, the program's own are made so when first
  // used).
  StandardStreams(FileSystem& files, std::istream& in, std::ostream& out);
  ~StandardStreams() override;

  bool IsFile(const std::string& path) override;
  Result<std::unique_ptr<InputFile>, FileError> OpenInput(const std::string& path) override;
  Result<void, FileError> ProbeWritable(const std::string& path) override;
  Result<std::unique_ptr<OutputFile>, FileError> CreateOutput(const std::string& path) override;
  Result<std::unique_ptr<OutputFile>, FileError> CreateOwnFile(const std::string& path) override;
  Result<void, FileError> RemoveFile(const std::string& path) override;

 private:
  FileSystem& files_;
  std::istream& in_;
  std::ostream& out_;
  std::unique_ptr<StandardInput> input_;  // once opened
};

// The command line with "-" put in the runs' names: the input, the -o
// output, and standard output as the output of standard input when no -o is
// given. After parsing, which refused a "-" input among others.
ParsedArgs WithStandardStreams(ParsedArgs parsed);

// Whether a command, its names put, reads standard input, which then
// answers no question.
template <typename Args>
bool ReadsStandardInput(const Args& args) {
  if constexpr (requires { args.inputs; }) {
    for (const std::string& input : args.inputs)
      if (input == kStandardInputName) return true;
  }
  return false;
}

}  // namespace pixloom
