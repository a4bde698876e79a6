#pragma once

// CRC-32 (IEEE 802.3, as zlib), MD5 and SHA-1 of byte buffers; digests as
// lower-case hexadecimal text.
#include <string>

#include "common/Export.h"

namespace common {

TALLOMIR_EXPORT unsigned long GetCRC32(const void* data, unsigned long length);
TALLOMIR_EXPORT std::string GetMd5(const void* data, unsigned long length);
TALLOMIR_EXPORT std::string GetSha1(const void* data, unsigned long length);
// The five 32-bit words of the SHA-1 digest, most significant word first.
TALLOMIR_NO_EXPORT void GetSha1(const void* data, unsigned long length, unsigned int digest[5]);

}  // namespace common
