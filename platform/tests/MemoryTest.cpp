#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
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
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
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

}  // namespace
