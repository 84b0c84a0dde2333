#include "archive/cdc_settings.h"

#include <cstring>

namespace Halvex {

namespace {
uint8_t gEntryKey[kCDCKeySize];
bool gEntryKeySet = false;
}  // namespace

bool setCDCEntryKey(const void* key, size_t length) {
  if (!key || length == 0 || length > kCDCKeySize) return false;
  std::memset(gEntryKey, 0, kCDCKeySize);
  std::memcpy(gEntryKey, key, length);
  gEntryKeySet = true;
  return true;
}

void resetCDCEntryKey() {
  gEntryKeySet = false;
}

const uint8_t* cdcEntryKey() {
  return gEntryKeySet ? gEntryKey : reinterpret_cast<const uint8_t*>(kCDCDefaultEntryKey);
}

}  // namespace Halvex
