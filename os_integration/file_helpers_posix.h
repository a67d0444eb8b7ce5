// File helpers of the POSIX side of the desktop layer: this user's XDG
// folders, reading a file whole, and replacing a file's text in one step.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "os_integration/large_buffer.h"
#include "os_integration/registry.h"

namespace pixloom {

// The folder $`variable` names when it is an absolute path, or else
// `below_home` in the home folder ($HOME, or the user's entry in the password
// database); never with a trailing "/". XdgFolder("XDG_CONFIG_HOME",
// ".config") is ~/.config.
std::string XdgFolder(const char* variable, std::string_view below_home);

// The folder a path names a file in, as a name of its own to open or make:
// "." without a "/", "/" for one in the root, never a trailing "/".
std::string FolderName(const std::string& path);

// A file read whole: its bytes and its permission bits.
struct WholeText {
  reg::FileText bytes;
  mode_t mode = 0;
};

// The whole of the file at `path`; fails with kMissing when there is none,
// and with kFileFailed when it cannot be read or is no file.
Result<WholeText, RegistryError> ReadWhole(const std::string& path);

// What the temporary files of ReplaceFile(path, ...) begin with.
std::string TemporaryPrefix(const std::string& path);

// Writes `text` to a new file beside `path` (with `mode`, or the new file's
// own 0600), flushes it to the disk and puts it in place of `path` in one
// step. On failure (kFileFailed) `path` is as it was.
RegistryResult ReplaceFile(const std::string& path, std::string_view text,
                           std::optional<mode_t> mode);

}  // namespace pixloom
