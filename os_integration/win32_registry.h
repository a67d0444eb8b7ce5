// Windows only: the registry store over the system's own registry, through
// its wide-character functions. Changes are lasting as soon as they are made.
#pragma once

#ifdef _WIN32

#include <memory>

#include "os_integration/registry.h"

namespace pixloom {

std::unique_ptr<RegistryStore> OpenWin32Registry();

}  // namespace pixloom

#endif
