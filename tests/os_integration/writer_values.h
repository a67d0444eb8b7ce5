// What pixloom_store_writer (store_writer.cpp) saved, as the tests read it
// back: from a store file here, from the registry in tests/windows/.
#pragma once

#include <string>
#include <vector>

#include "os_integration/registry.h"
#include "tests/os_integration/registry_results.h"

namespace pixloom::testing {

// The ten values of a writer's key in `store`: all the same generation, or
// a mix when a save was torn. Empty texts when the key is missing.
inline std::vector<std::string> WriterValues(RegistryStore& store, const std::string& key) {
  RegistryAccess registry(store);
  registry.SetRoot(RegistryRoot::kLocalMachine);
  std::vector<std::string> values(10);
  if (!registry.OpenKey("\\Software\\Test\\" + key, false)) return values;
  for (int i = 0; i < 10; ++i)
    values[static_cast<std::size_t>(i)] =
        ValueOf(registry.ReadString("v" + std::to_string(i))).value_or("?");
  return values;
}

}  // namespace pixloom::testing
