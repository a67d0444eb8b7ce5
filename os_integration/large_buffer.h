// The big buffers of the store file (a file's text, its keys and their hash
// table), allocated in whole 2 MB pages.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/system/memory.h"

namespace pixloom::reg {

// Allocates the store's big buffers (a file's text, its keys and their hash
// table) in whole 2 MB pages where the kernel grants them on request, as
// Linux does by default: a store of a hundred thousand keys then takes a few
// dozen page faults to fill instead of thousands, each of which is dear on
// a virtual machine. Small buffers come from the heap as usual.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  static constexpr std::size_t kPage = std::size_t{2} << 20;
  // Below a page a buffer would waste too much of it.
  static constexpr std::size_t kLeast = kPage;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT: rebinding converts implicitly

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLeast) return std::allocator<T>().allocate(n);
    const std::size_t rounded = (bytes + kPage - 1) / kPage * kPage;
    void* p = std::aligned_alloc(kPage, rounded);
    if (!p) throw std::bad_alloc();
    AdviseLargePages(p, rounded);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kLeast) {
      std::allocator<T>().deallocate(p, n);
      return;
    }
    std::free(p);
  }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

using FileText = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace pixloom::reg
