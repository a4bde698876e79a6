#include "platform/Memory.h"
#include "testsupport/Sanitizers.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <stdio.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Many small blocks freed among a few kept ones (rows of a list gone, a
// neighbour still alive) leave free pages inside the heap that the C library
// keeps; returned, resident memory falls back near where it was.
TEST(Memory, FreedSmallBlocksAmongKeptOnesGoBackToTheSystem) {
#ifdef QUORVANE_UNDER_SANITIZER
  GTEST_SKIP() << "a sanitizer's allocator keeps its own freed memory";
#endif
  const long before = RssKb();
  std::vector<char*> blocks;
  const int kBlocks = 200000;  // 512 bytes each: about 100 MB
  blocks.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    char* block = new char[512];
    for (int j = 0; j < 512; j += 64) block[j] = static_cast<char>(i);
    blocks.push_back(block);
  }
  std::vector<char*> kept;
  for (int i = 0; i < kBlocks; ++i) {
    if (i % 1000 == 999) {
      kept.push_back(blocks[i]);
    } else {
      delete[] blocks[i];
    }
  }
  const long freed = RssKb();
  ASSERT_GT(freed - before, 50 * 1024) << "the freed blocks should still be resident";
  platform::memory::ReturnFreedMemory();
  const long returned = RssKb();
  EXPECT_LT(returned - before, (freed - before) / 4) << before << " " << freed << " " << returned;
  for (char* block : kept) delete[] block;
}

// The heaps (arenas) the C library has made so far, as malloc_info lists them.
int HeapCount() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) return -1;
  malloc_info(0, out);
  fclose(out);
  int count = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++count;
  std::free(text);
  return count;
}

// Threads that allocate while all of them are alive each got an arena of
// their own; bounded, they share.
TEST(Memory, ThreadsAllocatingTogetherShareTheBoundedHeaps) {
#ifdef QUORVANE_UNDER_SANITIZER
  GTEST_SKIP() << "a sanitizer's allocator has no arenas";
#endif
  const int before = HeapCount();
  ASSERT_GT(before, 0);
  platform::memory::LimitHeapArenas(2);
  const int kThreads = 16;
  std::mutex mutex;
  std::condition_variable changed;
  int allocated = 0;
  bool release = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      std::vector<char> block(4096, 1);
      std::unique_lock<std::mutex> lock(mutex);
      ++allocated;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return allocated == kThreads; });
  }
  const int during = HeapCount();
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(during, std::max(before, 2)) << "heaps before the threads: " << before;
}

}  // namespace
