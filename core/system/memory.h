// What the program asks of the system's memory beyond the heap's everyday
// service: big cleared buffers straight from the system, the advice to keep
// a buffer in large pages, and keeping what the heap frees for the next
// request. Each platform answers in its own file (memory_posix.cpp,
// memory_win32.cpp); where it has no such service, the answer is the heap's
// own or nothing at all.
#pragma once

#include <cstddef>

namespace pixloom {

// `bytes` of cleared memory for one big buffer, or null when there is none.
// It goes back with ReleaseClearMemory and the same `bytes`.
void* ClearMemory(std::size_t bytes);
void ReleaseClearMemory(void* memory, std::size_t bytes);

// Advises the system to back the `bytes` at `memory` (aligned to a large
// page) with large pages. Only advice: without it the buffer works the same,
// in small pages.
void AdviseLargePages(void* memory, std::size_t bytes);

// Keeps up to 64 MB that the heap frees for the requests that follow,
// instead of handing it back to the system at once. For a batch that reads
// one file after another, each into memory of about the same size: asking
// the system again for what one file freed costs more than reading the file.
void KeepFreedMemory();

}  // namespace pixloom
