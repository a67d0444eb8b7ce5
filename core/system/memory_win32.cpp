// Windows: the heap's cleared memory, no page advice, and the heap's own
// keeping of what it freed.
#include <cstdlib>

#include "core/system/memory.h"

namespace pixloom {

void* ClearMemory(std::size_t bytes) { return std::calloc(bytes, 1); }

void ReleaseClearMemory(void* memory, std::size_t) { std::free(memory); }

void AdviseLargePages(void*, std::size_t) {}

void KeepFreedMemory() {}

}  // namespace pixloom
