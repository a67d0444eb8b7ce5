// SameFile for the page, whose files live in memory (memory_files.cpp) under
// their names: one name is one file, and no file has two. The platforms'
// SameFile asks the file system, which the page has none of.
#include "core/files/same_file.h"

namespace pixloom {

bool SameFile(const std::string& a, const std::string& b) { return a == b; }

}  // namespace pixloom
