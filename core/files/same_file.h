// No command writes over the file it reads: every output is compared with
// its input before anything is written.
#pragma once

#include <string>

namespace pixloom {

// True when both names are one existing file, however spelled: "./" and
// "..", a symbolic or hard link, another case where the file system ignores
// it (the same device and inode, or file id on Windows).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace pixloom
