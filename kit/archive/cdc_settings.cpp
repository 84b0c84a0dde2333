/*
 * Keeps the entry key and load limit shared by every container. The limit is an atomic read with
 * relaxed order, while the key is a plain buffer with a flag that picks it over the default.
 */
#include "archive/cdc_settings.h"

#include <atomic>
#include <cstring>

namespace Halvex {

namespace {
uint8_t gEntryKey[kCDCKeySize];
bool gEntryKeySet = false;
std::atomic<uint64_t> gLoadLimit{kCDCDefaultLoadLimit};
}  // namespace

void setCDCLoadLimit(uint64_t bytes) {
  gLoadLimit.store(bytes == 0 ? kCDCDefaultLoadLimit : bytes, std::memory_order_relaxed);
}

uint64_t cdcLoadLimit() {
  return gLoadLimit.load(std::memory_order_relaxed);
}

bool setCDCEntryKey(const void* key, size_t length) {
  if (!key || length == 0 || length > kCDCKeySize) return false;
  // Clearing first makes a short key zero-filled: a 5-byte key leaves bytes 5 to 31 zero.
  std::memset(gEntryKey, 0, kCDCKeySize);
  std::memcpy(gEntryKey, key, length);
  gEntryKeySet = true;
  return true;
}

void resetCDCEntryKey() {
  // Only the flag drops, so cdcEntryKey returns the default again even though the old bytes stay
  // in the buffer.
  gEntryKeySet = false;
}

const uint8_t* cdcEntryKey() {
  return gEntryKeySet ? gEntryKey : reinterpret_cast<const uint8_t*>(kCDCDefaultEntryKey);
}

}  // namespace Halvex
