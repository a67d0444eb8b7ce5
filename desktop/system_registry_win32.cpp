/*
 * Binds `OpenSystemRegistry` to the Windows registry, which takes no path.
 */
#include "desktop/system_registry.h"

#include "desktop/win32_registry.h"

namespace pixloom {

std::unique_ptr<RegistryStore> OpenSystemRegistry() { return OpenWin32Registry(); }

}  // namespace pixloom
