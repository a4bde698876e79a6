#pragma once
// What the decoder's heap (ZeroedHeap.cpp) tells of its blocks.
#include <cstddef>

namespace zeroedheap {

// A large block of at least `size` bytes that starts at `data` is memory of
// its own (a memfd): a new descriptor of it, which the caller closes; -1
// for any other block. Sealed once the block is freed, it can be handed on
// as it lies.
int DescriptorOf(const void* data, std::size_t size);

}  // namespace zeroedheap
