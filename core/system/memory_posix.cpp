// Linux with glibc, the POSIX system the program is built for.
#include <malloc.h>
#include <sys/mman.h>

#include "core/system/memory.h"

namespace pixloom {

// Mapped anonymous memory comes cleared, page by page as it is touched, and
// goes straight back to the system; large pages are asked for but only a
// hint: without them, small pages.
void* ClearMemory(std::size_t bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  ::madvise(memory, bytes, MADV_HUGEPAGE);
  return memory;
}

void ReleaseClearMemory(void* memory, std::size_t bytes) { ::munmap(memory, bytes); }

void AdviseLargePages(void* memory, std::size_t bytes) {
  (void)::madvise(memory, bytes, MADV_HUGEPAGE);
}

// glibc trims the heap's top at 128 kB by default.
void KeepFreedMemory() { ::mallopt(M_TRIM_THRESHOLD, 64 << 20); }

}  // namespace pixloom
