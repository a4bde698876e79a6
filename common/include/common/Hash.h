#pragma once

// CRC-32 (IEEE 802.3, as zlib), MD5 and SHA-1 of byte buffers; digests as
// lower-case hexadecimal text.
#include <string>

namespace common {

unsigned long GetCRC32(const void* data, unsigned long length);
std::string GetMd5(const void* data, unsigned long length);
std::string GetSha1(const void* data, unsigned long length);
// The five 32-bit words of the SHA-1 digest, most significant word first.
void GetSha1(const void* data, unsigned long length, unsigned int digest[5]);

}  // namespace common
