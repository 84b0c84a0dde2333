// Thread-exit callbacks on POSIX threads: one thread-specific key per callback. The
// key's destructor runs after the thread's C++ thread_local destructors, so memory
// those free is still handed back.
#include "platform/thread_exit.h"

#include <pthread.h>

#include <atomic>

namespace Halvex {
namespace {

constexpr int kMaxCallbacks = 8;

struct CallbackKey {
  std::atomic<ThreadExitCallback> callback{nullptr};
  pthread_key_t key{};
};

constinit CallbackKey gKeys[kMaxCallbacks];
constinit std::atomic<int> gKeyCount{0};
constinit pthread_mutex_t gKeysMutex = PTHREAD_MUTEX_INITIALIZER;

void runCallback(void* value) {
  reinterpret_cast<ThreadExitCallback>(value)();
}

// Key of a callback already known, without locking (callbacks are only appended).
const CallbackKey* findKey(ThreadExitCallback callback) {
  const int count = gKeyCount.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    if (gKeys[i].callback.load(std::memory_order_relaxed) == callback) return &gKeys[i];
  }
  return nullptr;
}

const CallbackKey* findOrCreateKey(ThreadExitCallback callback) {
  if (const CallbackKey* known = findKey(callback)) return known;
  pthread_mutex_lock(&gKeysMutex);
  const CallbackKey* result = findKey(callback);
  const int count = gKeyCount.load(std::memory_order_relaxed);
  if (!result && count < kMaxCallbacks && pthread_key_create(&gKeys[count].key, runCallback) == 0) {
    gKeys[count].callback.store(callback, std::memory_order_relaxed);
    gKeyCount.store(count + 1, std::memory_order_release);
    result = &gKeys[count];
  }
  pthread_mutex_unlock(&gKeysMutex);
  return result;
}

}  // namespace

bool threadAtExit(ThreadExitCallback callback) {
  const CallbackKey* entry = findOrCreateKey(callback);
  if (!entry) return false;
  // The value doubles as the argument of the destructor; it must be non-null for the
  // destructor to run at all.
  return pthread_setspecific(entry->key, reinterpret_cast<void*>(callback)) == 0;
}

}  // namespace Halvex
