// The program's arguments: none, a file alone, a file and a picture memory
// number, a file and "2bmp".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/runs/run_result.h"

namespace pixloom {

// Why the arguments were not taken.
enum class CommandLineError {
  kFileDoesNotExist,  // the first argument names no existing file
  kNotAnInteger,      // the second is neither "2bmp" nor a whole number
  kCount,             // the number of errors, not one of them
};

// The plain message box's text of an error, from the table in
// command_line.cpp.
std::string_view CommandLineErrorMessage(CommandLineError error);

// What the command line asks of the window.
class CommandLineHost {
 public:
  virtual ~CommandLineHost() = default;
  // True when a file (not a folder) exists at `path`.
  virtual bool FileExists(const std::string& path) = 0;
  // Sets the input bitmap path and loads it: done when it was accepted.
  virtual RunResult LoadBitmap(const std::string& path) = 0;
  // The spin box brings the number into 1 to 6.
  virtual void SetPictureMemory(std::int32_t number) = 0;
  virtual void ConvertBitmap() = 0;
  virtual void SetDisplayProgress(bool on) = 0;
  // Sets the input picture path and the output bitmap path, and converts.
  virtual void ConvertPictureFile(const std::string& input, const std::string& output) = 0;
  // Makes the window visible and enabled.
  virtual void ShowWindow() = 0;
  // Posts the ending request: the event loop stops at its first turn.
  virtual void RequestEnd() = 0;
};

// Handles the arguments (without the program's own path). True when the
// window stays open for the user; false when the ending request is posted.
// Arguments it cannot take fail, and nothing is posted: the caller shows the
// error's plain message box, then posts the ending request.
Result<bool, CommandLineError> ProcessCommandLine(std::span<const std::string> args,
                                                  std::string_view current_dir,
                                                  CommandLineHost& host);

// A whole number: optional leading blanks, then an optional sign and decimal
// digits, or one of "$", "x", "X", "0x", "0X" and hexadecimal digits; 32 bits,
// signed (hexadecimal with its top bit set is negative); nothing after.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// The long full path: `arg` made absolute against `current_dir`, a trailing
// separator dropped, and each existing component in the form the file
// system stores it.
std::string LongFullPath(std::string_view arg, std::string_view current_dir);

}  // namespace pixloom
