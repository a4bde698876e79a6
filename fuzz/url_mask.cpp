// Masking of the secret values of URLs before they are logged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/Http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string masked = network::MaskUrl(url);
  // Masking is idempotent: a masked URL has nothing left to hide.
  if (network::MaskUrl(masked) != masked) __builtin_trap();
  return 0;
}
