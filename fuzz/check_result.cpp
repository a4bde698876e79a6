// The result check of every HTTP reply: JSON with a top-level "errno".
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/Http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> body(data, data + size);
  CheckResult(body);
  return 0;
}
