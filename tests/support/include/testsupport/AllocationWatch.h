#pragma once
// The largest single block any thread asks of the heap (malloc, calloc,
// realloc, operator new) while a watch is open, and the most held at once
// (the pixels of a picture the decoder answers with among them). A test
// that must allocate nothing large checks it after the work; the work
// itself runs as it would, so a regression shows as a figure, not as a
// machine out of memory.
#include <cstddef>

namespace testsupport {

class LargestAllocation {
 public:
  // Opens the watch with a figure of 0. One watch at a time.
  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;

  // The largest block asked for since the watch opened, in bytes.
  std::size_t Bytes() const;
  // The most bytes held at once since the watch opened, counting only what
  // was asked for since (freeing an older block lowers the count).
  std::size_t PeakBytes() const;
  // The bytes held now of what was asked for since the watch opened.
  std::size_t HeldBytes() const;
};

}  // namespace testsupport
