#include "platform/Memory.h"

#include <malloc.h>

namespace platform {
namespace memory {

void ReturnFreedMemory() { malloc_trim(0); }

}  // namespace memory
}  // namespace platform
