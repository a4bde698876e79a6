#pragma once

// Memory the process has freed goes back to the system.
#include "platform/Export.h"

namespace platform {
namespace memory {

// The C library keeps freed heap memory for later allocations; after the
// widgets of many rows or a page's contents are gone, resident memory would
// stay at its peak.  This hands every whole free page back (glibc's
// malloc_trim), so resident memory follows what is in use.  Takes a few
// milliseconds; call it after large releases, not per allocation.
TALLOMIR_EXPORT void ReturnFreedMemory();

}  // namespace memory
}  // namespace platform
