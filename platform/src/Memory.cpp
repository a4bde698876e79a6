/*
 * With glibc, returns free heap memory to the system and caps arenas unless MALLOC_ARENA_MAX is
 * set.
 */
#include "platform/Memory.h"

#include <malloc.h>

#include <cstdlib>

namespace platform {
namespace memory {

void ReturnFreedMemory() { malloc_trim(0); }

void LimitHeapArenas(int arenas) {
  if (arenas < 1 || std::getenv("MALLOC_ARENA_MAX")) return;
  mallopt(M_ARENA_MAX, arenas);
}

}  // namespace memory
}  // namespace platform
