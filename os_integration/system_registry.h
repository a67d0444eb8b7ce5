// The registry the window keeps its options and verbs in, chosen when the
// program is built: Windows' own, or elsewhere the store file of this user
// (file_store.h).
#pragma once

#include <memory>

#include "os_integration/registry.h"

namespace pixloom {

std::unique_ptr<RegistryStore> OpenSystemRegistry();

}  // namespace pixloom
