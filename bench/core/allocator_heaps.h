#pragma once
// The allocators under comparison, each reached the same way: one call through a
// function pointer per operation. The kit and the C library go through one-line
// adapters (the compiler turns them into a jump); the others are loaded with dlopen
// and called through their own entry points, so none of them replaces the process's
// malloc.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/memory.h"

namespace bench {

struct Heap {
  const char* name;
  void* (*alloc)(size_t);
  void (*release)(void*);
  void* (*grow)(void*, size_t);
};

inline void* kitAlloc(size_t n) { return Halvex::memAlloc(n, Halvex::MC_OBJECT); }
inline void kitRelease(void* p) { Halvex::memFree(p); }
inline void* kitGrow(void* p, size_t n) { return Halvex::memRealloc(p, n, Halvex::MC_OBJECT); }

inline void* glibcAlloc(size_t n) { return std::malloc(n); }
inline void glibcRelease(void* p) { std::free(p); }
inline void* glibcGrow(void* p, size_t n) { return std::realloc(p, n); }

struct LoadedHeapEntry {
  const char* name;
  const char* library;
  const char* alloc;
  const char* release;
  const char* grow;
};

// jemalloc's library exports the standard names; RTLD_LOCAL keeps them out of the
// process's global scope, and dlsym on its handle finds its own.
inline constexpr LoadedHeapEntry kLoadedHeaps[] = {
    {"jemalloc", "libjemalloc.so.2", "malloc", "free", "realloc"},
    {"tcmalloc", "libtcmalloc_minimal.so.4", "tc_malloc", "tc_free", "tc_realloc"},
    {"mimalloc", "libmimalloc.so.2", "mi_malloc", "mi_free", "mi_realloc"},
};

// The kit first, then the peers that could be loaded.
inline std::vector<Heap> loadHeaps() {
  std::vector<Heap> heaps = {{"kit", kitAlloc, kitRelease, kitGrow}, {"glibc", glibcAlloc, glibcRelease, glibcGrow}};
  for (const LoadedHeapEntry& entry : kLoadedHeaps) {
    void* library = dlopen(entry.library, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      std::fprintf(stderr, "skipping %s: %s\n", entry.name, dlerror());
      continue;
    }
    Heap heap{entry.name, reinterpret_cast<void* (*)(size_t)>(dlsym(library, entry.alloc)),
              reinterpret_cast<void (*)(void*)>(dlsym(library, entry.release)),
              reinterpret_cast<void* (*)(void*, size_t)>(dlsym(library, entry.grow))};
    if (heap.alloc && heap.release && heap.grow) {
      heaps.push_back(heap);
    } else {
      std::fprintf(stderr, "skipping %s: entry points missing\n", entry.name);
    }
  }
  return heaps;
}

// jemalloc keeps its thread state in static TLS, which a library loaded with dlopen
// only gets from glibc's reserve; enlarge the reserve by restarting once with it set.
inline void restartWithStaticTlsReserve(char** argv) {
  if (std::getenv("HALVEX_BENCH_RESTARTED")) return;
  std::string tunables = "glibc.rtld.optional_static_tls=65536";
  if (const char* existing = std::getenv("GLIBC_TUNABLES")) tunables = std::string(existing) + ":" + tunables;
  setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
  setenv("HALVEX_BENCH_RESTARTED", "1", 1);
  execv("/proc/self/exe", argv);  // returns only on failure: go on without it
}

}  // namespace bench
