#include "testsupport/AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

std::atomic<int> g_open{0};
std::atomic<std::size_t> g_largest{0};

void Note(std::size_t bytes) {
  if (g_open.load(std::memory_order_relaxed) == 0) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (bytes > seen && !g_largest.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizer's allocator owns malloc; it calls these after every block.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

void OnMalloc(const volatile void*, std::size_t bytes) { Note(bytes); }
void OnFree(const volatile void*) {}

void Install() {
  static std::once_flag once;
  std::call_once(once, [] { __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree); });
}

}  // namespace

#else

// Without a sanitizer this program's own malloc, calloc and realloc stand in
// front of the C library's (which every shared library then calls too);
// free and the aligned forms stay the C library's, which owns every block.
extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* block, std::size_t bytes);

__attribute__((visibility("default"))) void* malloc(std::size_t bytes) noexcept {
  Note(bytes);
  return __libc_malloc(bytes);
}
__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t bytes) noexcept {
  std::size_t total = 0;
  Note(__builtin_mul_overflow(count, bytes, &total) ? static_cast<std::size_t>(-1) : total);
  return __libc_calloc(count, bytes);
}
__attribute__((visibility("default"))) void* realloc(void* block, std::size_t bytes) noexcept {
  Note(bytes);
  return __libc_realloc(block, bytes);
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
  g_open.fetch_add(1);
}

LargestAllocation::~LargestAllocation() { g_open.fetch_sub(1); }

std::size_t LargestAllocation::Bytes() const { return g_largest.load(); }

}  // namespace testsupport
