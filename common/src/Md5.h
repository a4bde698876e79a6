#pragma once

// Internal MD5 accumulator behind common::GetMd5: fed from buffers,
// finalised once on the first request of the digest.
#include <cstddef>
#include <string>

namespace common {

class CMd5 {
 public:
  CMd5();
  CMd5(const void* data, std::size_t length);
  ~CMd5();
  CMd5(const CMd5&) = delete;
  CMd5& operator=(const CMd5&) = delete;

  void Update(const void* data, std::size_t length);

  // The 16 digest bytes; computed once, later updates are ignored.
  const unsigned char* Digest();
  std::string ToString();  // 32 lower-case hexadecimal characters

 private:
  void* context_;
  bool finished_ = false;
  unsigned char digest_[16] = {};
};

}  // namespace common
