// The decoder's heap hands out zeroed memory only: this program's own
// allocation functions, which every library in it (Qt, its picture readers
// and their codecs) calls in place of the C library's. A reader that leaves
// part of a picture unwritten (a file cut short, a run-length bitmap that
// skips pixels or ends early) leaves zeros there, whatever it decoded
// before: never an earlier picture's bytes. Memory a picture buffer was
// grown into is zeroed too. The heap itself stays the C library's.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

// Exported, so that the libraries' calls reach these.
#define QUORVANE_HEAP __attribute__((visibility("default")))

extern "C" {

// The C library's own allocator behind its public names.
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void __libc_free(void* memory);
void* __libc_memalign(std::size_t alignment, std::size_t size);

QUORVANE_HEAP void* malloc(std::size_t size) noexcept { return __libc_calloc(1, size); }

QUORVANE_HEAP void* calloc(std::size_t count, std::size_t size) noexcept { return __libc_calloc(count, size); }

QUORVANE_HEAP void free(void* memory) noexcept { __libc_free(memory); }

QUORVANE_HEAP void* realloc(void* memory, std::size_t size) noexcept {
  if (!memory) return __libc_calloc(1, size);
  // All of a block is zeroed when it is handed out, what lies past the size
  // asked for included: what it grows into is zeroed here.
  const std::size_t before = malloc_usable_size(memory);
  void* grown = __libc_realloc(memory, size);
  if (grown) {
    const std::size_t after = malloc_usable_size(grown);
    if (after > before) std::memset(static_cast<char*>(grown) + before, 0, after - before);
  }
  return grown;
}

QUORVANE_HEAP void* reallocarray(void* memory, std::size_t count, std::size_t size) noexcept {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(memory, total);
}

QUORVANE_HEAP void* memalign(std::size_t alignment, std::size_t size) noexcept {
  void* memory = __libc_memalign(alignment, size);
  if (memory) std::memset(memory, 0, malloc_usable_size(memory));
  return memory;
}

QUORVANE_HEAP void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return memalign(alignment, size);
}

QUORVANE_HEAP int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  // As the C library checks it: a power of two, a multiple of a pointer.
  if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* memory = memalign(alignment, size);
  if (!memory) return ENOMEM;
  *out = memory;
  return 0;
}

QUORVANE_HEAP void* valloc(std::size_t size) noexcept {
  return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

QUORVANE_HEAP void* pvalloc(std::size_t size) noexcept {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (size > static_cast<std::size_t>(-1) - page) {
    errno = ENOMEM;
    return nullptr;
  }
  return memalign(page, (size + page - 1) / page * page);
}

}  // extern "C"
