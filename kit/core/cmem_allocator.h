#pragma once
// Class-level allocation: every kit class derives from CMemAllocator, so its
// objects live in the kit allocator under the kit-object category.
#include <cstddef>
#include <new>

#include "core/memory.h"

namespace Halvex {

class CMemAllocator {
 public:
  static void* operator new(std::size_t size) {
    void* p = memAlloc(size, MC_OBJECT);
    if (!p) throw std::bad_alloc();
    return p;
  }
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return memAlloc(size, MC_OBJECT);
  }
  static void* operator new[](std::size_t size) {
    void* p = memAlloc(size, MC_OBJECT);
    if (!p) throw std::bad_alloc();
    return p;
  }
  static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return memAlloc(size, MC_OBJECT);
  }
  static void operator delete(void* p) noexcept { memFree(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { memFree(p); }
  static void operator delete[](void* p) noexcept { memFree(p); }
  static void operator delete[](void* p, const std::nothrow_t&) noexcept { memFree(p); }
};

// Allocation base for XML documents: the XML category.
class CMemXML {
 public:
  static void* operator new(std::size_t size) {
    void* p = memAlloc(size, MC_XML);
    if (!p) throw std::bad_alloc();
    return p;
  }
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return memAlloc(size, MC_XML);
  }
  static void operator delete(void* p) noexcept { memFree(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { memFree(p); }
};

}  // namespace Halvex
