#include "common/Hash.h"

#include <cstdint>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "Md5.h"

namespace common {
namespace {

// OpenSSL frees its digest tables in an exit handler by default, while task
// and I/O threads may still hash (signatures, the push sign-in).  Asked first
// (this library is loaded before anything above it that uses OpenSSL), it
// keeps them to the end of the process instead.
const bool g_openssl_kept_until_exit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return out;
}

void Sha1Bytes(const void* data, unsigned long length, unsigned char out[20]) {
  unsigned int n = 0;
  EVP_Digest(length ? data : "", length, out, &n, EVP_sha1(), nullptr);
}

}  // namespace

unsigned long GetCRC32(const void* data, unsigned long length) {
  if (!data || length == 0) return 0;
  return crc32_z(0, static_cast<const Bytef*>(data), length);
}

std::string GetMd5(const void* data, unsigned long length) {
  CMd5 md5(data, length);
  return md5.ToString();
}

std::string GetSha1(const void* data, unsigned long length) {
  unsigned char digest[20];
  Sha1Bytes(data, length, digest);
  return Hex(digest, 20);
}

void GetSha1(const void* data, unsigned long length, unsigned int digest[5]) {
  unsigned char bytes[20];
  Sha1Bytes(data, length, bytes);
  for (int i = 0; i < 5; ++i) {
    digest[i] = (static_cast<unsigned int>(bytes[4 * i]) << 24) | (static_cast<unsigned int>(bytes[4 * i + 1]) << 16) |
                (static_cast<unsigned int>(bytes[4 * i + 2]) << 8) | static_cast<unsigned int>(bytes[4 * i + 3]);
  }
}

// ---- CMd5 ----

CMd5::CMd5() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_md5(), nullptr); }

CMd5::CMd5(const void* data, std::size_t length) : CMd5() { Update(data, length); }

CMd5::~CMd5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void CMd5::Update(const void* data, std::size_t length) {
  if (finished_ || length == 0 || !data) return;
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, length);
}

const unsigned char* CMd5::Digest() {
  if (!finished_) {
    unsigned int n = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest_, &n);
    finished_ = true;
  }
  return digest_;
}

std::string CMd5::ToString() { return Hex(Digest(), 16); }

}  // namespace common
