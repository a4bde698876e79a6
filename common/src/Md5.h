#pragma once

// Internal MD5 accumulator behind common::GetMd5: fed from buffers, strings or
// a file stream, finalised once on the first request of the digest.
#include <fstream>
#include <string>

namespace common {

class CMd5 {
 public:
  CMd5();
  CMd5(const void* data, std::size_t length);
  explicit CMd5(const std::string& text);
  explicit CMd5(std::ifstream& in);
  ~CMd5();
  CMd5(const CMd5&) = delete;
  CMd5& operator=(const CMd5&) = delete;

  void Update(const void* data, std::size_t length);
  void Update(const std::string& text);
  // Reads the stream in chunks of 1024 bytes to its end, then closes it.
  void Update(std::ifstream& in);

  // The 16 digest bytes; computed once, later updates are ignored.
  const unsigned char* Digest();
  std::string ToString();  // 32 lower-case hexadecimal characters
  // Writes the 32 characters and a zero when size > 32; else nothing.
  void ToString(char* buffer, std::size_t size);

 private:
  void* context_;
  bool finished_ = false;
  unsigned char digest_[16] = {};
};

}  // namespace common
