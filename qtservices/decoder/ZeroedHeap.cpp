// The decoder's heap hands out zeroed memory only: this program's own
// allocation functions, which every library in it (Qt, its picture readers
// and their codecs) calls in place of the C library's. A reader that leaves
// part of a picture unwritten (a file cut short, a run-length bitmap that
// skips pixels or ends early) leaves zeros there, whatever it decoded
// before: never an earlier picture's bytes. Memory a picture buffer was
// grown into is zeroed too. The heap itself stays the C library's, but for
// large blocks (a large picture's pixels and file): each is a mapping of
// its own, whose fresh pages are zeros, asked for in huge pages where the
// system gives them (a fault a 2 MB page, not one a 4 kB page), and
// unmapped when freed.
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Exported, so that the libraries' calls reach these.
#define QUORVANE_HEAP __attribute__((visibility("default")))

extern "C" {

// The C library's own allocator behind its public names.
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void __libc_free(void* memory);
void* __libc_memalign(std::size_t alignment, std::size_t size);

}  // extern "C"

namespace {

// Blocks from this size on are memory of their own: a frame of 256 x 256
// pixels and larger.
constexpr std::size_t kOwnMemoryFrom = std::size_t(1) << 20;

struct Block {
  void* data = nullptr;  // null: a free slot
  std::size_t capacity = 0;
};
// More than the address space allowed holds of them at once; past them,
// blocks come from the C library.
constexpr int kBlocks = 1024;
Block g_blocks[kBlocks];
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

struct Locked {
  Locked() { pthread_mutex_lock(&g_lock); }
  ~Locked() { pthread_mutex_unlock(&g_lock); }
};

// Known before any static initialiser runs: the C library allocates first.
std::uintptr_t PageSize() {
  static std::atomic<std::uintptr_t> page{0};
  std::uintptr_t known = page.load(std::memory_order_relaxed);
  if (known == 0) {
    known = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    page.store(known, std::memory_order_relaxed);
  }
  return known;
}

std::size_t Pages(std::size_t size) {
  const std::size_t page = PageSize();
  return size > static_cast<std::size_t>(-1) - page ? 0 : (size + page - 1) / page * page;
}

std::atomic<int> g_live{0};  // blocks of their own now

// Whether `memory` may start a block of its own: each starts a page, and
// most frees are of the C library's small blocks.
bool MaybeOwn(const void* memory) {
  return memory && g_live.load(std::memory_order_relaxed) > 0 &&
         reinterpret_cast<std::uintptr_t>(memory) % PageSize() == 0;
}

// Under the lock.
Block* Find(const void* data) {
  for (Block& block : g_blocks) {
    if (block.data == data) return &block;
  }
  return nullptr;
}

// The block of its own that starts at `memory`, or null. Under the lock.
Block* OwnBlock(const void* memory) { return MaybeOwn(memory) ? Find(memory) : nullptr; }

// A block of memory of its own; null where none is to be had (the C
// library's heap serves then).
void* OwnMemory(std::size_t size) {
  const std::size_t capacity = Pages(size);
  if (capacity == 0) return nullptr;
  const Locked lock;
  Block* slot = Find(nullptr);
  if (!slot) return nullptr;
  void* data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return nullptr;
  // Where the system gives none, its pages are 4 kB ones.
  madvise(data, capacity, MADV_HUGEPAGE);
  *slot = Block{data, capacity};
  ++g_live;
  return data;
}

// Whether `memory` was a block of its own, now freed.
bool FreeOwnMemory(void* memory) {
  if (!MaybeOwn(memory)) return false;
  const Locked lock;
  Block* block = OwnBlock(memory);
  if (!block) return false;
  munmap(block->data, block->capacity);
  *block = Block();
  --g_live;
  return true;
}

// A block of its own grown or shrunk where the system can (its mapping);
// null where that fails. `own` tells whether it is such a block.
void* ResizeOwnMemory(void* memory, std::size_t size, bool* own) {
  *own = false;
  if (!MaybeOwn(memory)) return nullptr;
  std::size_t kept = 0;
  {
    const Locked lock;
    Block* block = OwnBlock(memory);
    *own = block != nullptr;
    if (!block) return nullptr;
    const std::size_t capacity = Pages(size);
    if (size >= kOwnMemoryFrom && capacity != 0) {
      // Grown, it reads as zeros past its old end; shrunk, it drops its
      // pages. Its advice goes with it.
      void* moved = mremap(block->data, block->capacity, capacity, MREMAP_MAYMOVE);
      if (moved == MAP_FAILED) return nullptr;
      block->data = moved;
      block->capacity = capacity;
      return moved;
    }
    kept = block->capacity;
  }
  // Small now: the C library's again.
  void* small = __libc_calloc(1, size);
  if (!small) return nullptr;
  std::memcpy(small, memory, size < kept ? size : kept);
  FreeOwnMemory(memory);
  return small;
}

}  // namespace

extern "C" {

QUORVANE_HEAP void* malloc(std::size_t size) noexcept {
  if (size >= kOwnMemoryFrom) {
    if (void* memory = OwnMemory(size)) return memory;
  }
  return __libc_calloc(1, size);
}

QUORVANE_HEAP void* calloc(std::size_t count, std::size_t size) noexcept {
  std::size_t total = 0;
  if (!__builtin_mul_overflow(count, size, &total) && total >= kOwnMemoryFrom) {
    if (void* memory = OwnMemory(total)) return memory;
  }
  return __libc_calloc(count, size);
}

QUORVANE_HEAP void free(void* memory) noexcept {
  if (memory && FreeOwnMemory(memory)) return;
  __libc_free(memory);
}

QUORVANE_HEAP void* realloc(void* memory, std::size_t size) noexcept {
  if (!memory) return malloc(size);
  bool own = false;
  void* resized = ResizeOwnMemory(memory, size, &own);
  if (own) {
    if (!resized) errno = ENOMEM;
    return resized;
  }
  // All of a block is zeroed when it is handed out, what lies past the size
  // asked for included: what it grows into is zeroed here.
  const std::size_t before = malloc_usable_size(memory);
  if (size >= kOwnMemoryFrom) {
    if (void* grown = OwnMemory(size)) {
      std::memcpy(grown, memory, before < size ? before : size);
      __libc_free(memory);
      return grown;
    }
  }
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
