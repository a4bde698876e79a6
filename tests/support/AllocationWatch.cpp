/*
 * Measures heap use across the process while at least one LargestAllocation lives: the largest
 * single request, the bytes held and their peak. Sanitizer hooks or replacement allocation
 * functions, whichever the build selects, report through Note, Held and Released into one set of
 * atomic counters. Constructing a LargestAllocation clears those counters before it opens the
 * count, so instances that overlap share their figures and a later one resets an earlier one's.
 */
#include "testsupport/AllocationWatch.h"
#include "testsupport/Sanitizers.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <mutex>

namespace {

// A count rather than a flag, so the end of one object does not stop another that still lives.
std::atomic<int> g_open{0};
std::atomic<std::size_t> g_largest{0};
// Signed, because a block taken before the count opened may be freed during it and pull the sum
// below zero.
std::atomic<long long> g_held{0};
std::atomic<long long> g_peak{0};

bool Open() { return g_open.load(std::memory_order_relaxed) != 0; }

void Note(std::size_t bytes) {
  if (!Open()) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once another thread has stored a value at
  // least as large.
  while (bytes > seen && !g_largest.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
  }
}

void Held(std::size_t bytes) {
  if (!Open()) return;
  const long long now = g_held.fetch_add(static_cast<long long>(bytes), std::memory_order_relaxed) +
                        static_cast<long long>(bytes);
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void Released(std::size_t bytes) {
  if (Open()) g_held.fetch_sub(static_cast<long long>(bytes), std::memory_order_relaxed);
}

}  // namespace

#ifdef QUORVANE_UNDER_SANITIZER

// The sanitizer's allocator owns malloc; it calls these after every block
// and before every free.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* block);

namespace {

void OnMalloc(const volatile void*, std::size_t bytes) {
  Note(bytes);
  Held(bytes);
}
void OnFree(const volatile void* block) {
  if (block && Open()) Released(__sanitizer_get_allocated_size(block));
}

void Install() {
  static std::once_flag once;
  // A second pair of hooks would count every block twice.
  std::call_once(once, [] { __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree); });
}

}  // namespace

#else

// Without a sanitizer this program's own allocation functions stand in
// front of the C library's (which every shared library then calls too);
// the C library owns every block, and a block's size is what it says.
extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* block, std::size_t bytes);
void* __libc_memalign(std::size_t alignment, std::size_t bytes);
void __libc_free(void* block);

namespace {
void* Got(void* block) {
  // The usable size, which can exceed the request, is added here and taken off again on free, so
  // the two balance.
  if (block) Held(malloc_usable_size(block));
  return block;
}
}  // namespace

__attribute__((visibility("default"))) void* malloc(std::size_t bytes) noexcept {
  Note(bytes);
  return Got(__libc_malloc(bytes));
}
__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t bytes) noexcept {
  std::size_t total = 0;
  // A product that overflows is noted as the largest size_t, so the impossible request still shows
  // in Bytes().
  Note(__builtin_mul_overflow(count, bytes, &total) ? static_cast<std::size_t>(-1) : total);
  return Got(__libc_calloc(count, bytes));
}
__attribute__((visibility("default"))) void* realloc(void* block, std::size_t bytes) noexcept {
  Note(bytes);
  const std::size_t before = block ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, bytes);
  // A null result for a nonzero size means the old block still lives, so it stays counted. Taking
  // its size off before Got adds the new one keeps a move from raising the peak by both.
  if (moved || bytes == 0) Released(before);
  return Got(moved);
}
__attribute__((visibility("default"))) void* memalign(std::size_t alignment, std::size_t bytes) noexcept {
  Note(bytes);
  return Got(__libc_memalign(alignment, bytes));
}
__attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment, std::size_t bytes) noexcept {
  return memalign(alignment, bytes);
}
__attribute__((visibility("default"))) int posix_memalign(void** out, std::size_t alignment,
                                                          std::size_t bytes) noexcept {
  // A power of two shares no bit with the number below it; 24 & 23 is 16, so 24 is refused.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
  void* block = memalign(alignment, bytes);
  if (!block) return 12;  // ENOMEM
  *out = block;
  return 0;
}
__attribute__((visibility("default"))) void free(void* block) noexcept {
  if (block) Released(malloc_usable_size(block));
  __libc_free(block);
}
}

namespace {
void Install() {}
}  // namespace

#endif

namespace testsupport {

LargestAllocation::LargestAllocation() {
  Install();
  g_largest.store(0);
  g_held.store(0);
  g_peak.store(0);
  g_open.fetch_add(1);
}

LargestAllocation::~LargestAllocation() { g_open.fetch_sub(1); }

std::size_t LargestAllocation::Bytes() const { return g_largest.load(); }

std::size_t LargestAllocation::PeakBytes() const {
  const long long peak = g_peak.load();
  return peak > 0 ? static_cast<std::size_t>(peak) : 0;
}

std::size_t LargestAllocation::HeldBytes() const {
  const long long held = g_held.load();
  return held > 0 ? static_cast<std::size_t>(held) : 0;
}

}  // namespace testsupport
