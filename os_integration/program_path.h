// The full path of the running program file, for the commands of the
// file-manager verbs: they must run this very file, wherever it now lies.
#pragma once

#include <string>

namespace pixloom {

// Empty when the system cannot tell.
std::string ProgramFilePath();

}  // namespace pixloom
