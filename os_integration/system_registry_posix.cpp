/*
 * Backs the registry with a file store at the default path.
 */
#include "os_integration/system_registry.h"

#include "os_integration/file_store.h"

namespace pixloom {

std::unique_ptr<RegistryStore> OpenSystemRegistry() { return OpenFileStore(DefaultStorePath()); }

}  // namespace pixloom
