#pragma once
// The allocator of every standard container and string the kit keeps, and the
// kit's string and container aliases built on it.
#include <cstddef>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memory.h"

namespace Halvex {

template <typename T>
class stl_allocator {
 public:
  using value_type = T;

  stl_allocator() noexcept = default;
  template <typename U>
  stl_allocator(const stl_allocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    void* p = memAlloc(static_cast<uint64_t>(n) * sizeof(T), MC_CONTAINER);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { memFree(p); }

  template <typename U>
  bool operator==(const stl_allocator<U>&) const noexcept { return true; }
};

using String = std::basic_string<char, std::char_traits<char>, stl_allocator<char>>;

template <typename T>
using Vector = std::vector<T, stl_allocator<T>>;

template <typename K, typename V, typename Hash = std::hash<K>, typename Eq = std::equal_to<K>>
using HashMap = std::unordered_map<K, V, Hash, Eq, stl_allocator<std::pair<const K, V>>>;

template <typename K, typename V, typename Less = std::less<K>>
using Map = std::map<K, V, Less, stl_allocator<std::pair<const K, V>>>;

// Hash for kit strings used as map keys.
struct StringHash {
  std::size_t operator()(const String& s) const noexcept {
    return std::hash<std::string_view>{}(std::string_view(s.data(), s.size()));
  }
};

}  // namespace Halvex
