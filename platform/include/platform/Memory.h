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

// The C library gives a thread that finds the heap busy an arena of its own,
// up to eight per core, and each keeps its own free memory, which no
// hand-back can merge.  The client runs each request on a short-lived
// thread, so over a session they reach the bound and hold tens of megabytes
// between them.  Called before the first thread starts, this keeps the
// threads to `arenas` heaps in all (the main one included), unless
// MALLOC_ARENA_MAX in the environment chose a bound already.
TALLOMIR_EXPORT void LimitHeapArenas(int arenas);

}  // namespace memory
}  // namespace platform
