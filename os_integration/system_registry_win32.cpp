/*
 * Backs the registry with Windows' own, reached through its API.
 */
#include "os_integration/system_registry.h"

#include "os_integration/win32_registry.h"

namespace pixloom {

std::unique_ptr<RegistryStore> OpenSystemRegistry() { return OpenWin32Registry(); }

}  // namespace pixloom
