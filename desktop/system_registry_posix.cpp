/*
 * Binds `OpenSystemRegistry` to the file store at the default path.
 */
#include "desktop/system_registry.h"

#include "desktop/file_store.h"

namespace pixloom {

std::unique_ptr<RegistryStore> OpenSystemRegistry() { return OpenFileStore(DefaultStorePath()); }

}  // namespace pixloom
