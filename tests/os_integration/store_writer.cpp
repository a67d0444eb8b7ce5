// Saves into a store file from a process of its own, for the tests of what
// only a separate process can suffer: a file size limit, a kill in the middle
// of a save, another program saving at the same moment.
//
//   pixloom_store_writer STORE KEY FIRST LAST
//
// STORE "-" is the system's registry (Windows' own on Windows, where it is
// the only one).
//
// For each generation g from FIRST to LAST: sets the values "v0" to "v9" of
// HKEY_LOCAL_MACHINE\Software\Test\KEY to the text of g, then commits.
// Exit 0; 1 with "pixloom_store_writer: cannot save STORE" when a commit
// fails; 2 for wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/files.h"
#include "os_integration/registry.h"
#include "os_integration/system_registry.h"
#ifndef _WIN32
#include "os_integration/file_store.h"
#endif

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: pixloom_store_writer STORE KEY FIRST LAST\n");
    return 2;
  }
  // As the window: a write past the file-size limit fails, it does not kill.
  pixloom::ReportFailedWritesAsErrors();
  const std::string path = argv[1];
  const std::string key = std::string("\\Software\\Test\\") + argv[2];
  const long first = std::strtol(argv[3], nullptr, 10), last = std::strtol(argv[4], nullptr, 10);
#ifdef _WIN32
  const auto store = pixloom::OpenSystemRegistry();
#else
  const auto store = path == "-" ? pixloom::OpenSystemRegistry() : pixloom::OpenFileStore(path);
#endif
  pixloom::RegistryAccess registry(*store);
  registry.SetRoot(pixloom::RegistryRoot::kLocalMachine);
  for (long generation = first; generation <= last; ++generation) {
    pixloom::RegistryResult written = registry.OpenKey(key, true);
    for (int i = 0; written && i < 10; ++i)
      written = registry.WriteString("v" + std::to_string(i), std::to_string(generation));
    if (!written || !store->Commit()) {
      std::fprintf(stderr, "pixloom_store_writer: cannot save %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
