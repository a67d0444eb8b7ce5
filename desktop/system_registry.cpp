/*
 * Picks the store with the `_WIN32` macro, so only the chosen store's header is ever included.
 */
#include "desktop/system_registry.h"

#ifdef _WIN32
#include "desktop/win32_registry.h"
#else
#include "desktop/file_store.h"
#endif

namespace pixloom {

std::unique_ptr<RegistryStore> OpenSystemRegistry() {
#ifdef _WIN32
  return OpenWin32Registry();
#else
  return OpenFileStore(DefaultStorePath());
#endif
}

}  // namespace pixloom
