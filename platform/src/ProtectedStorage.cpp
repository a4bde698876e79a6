/*
 * Seals strings with AES-256-GCM under a random per-user key and opens them again. Protect and
 * Unprotect both get the key from LoadKey, which creates the key file on first use, and the sealed
 * form is a text prefix followed by base64 of nonce, ciphertext and tag. The wide-string pair
 * converts through UTF-8 and delegates to them. Failure shows as an empty string from Protect, and
 * as false from Unprotect with the output left alone.
 */
#include "platform/ProtectedStorage.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/Utf.h"
#include "platform/Xdg.h"

namespace platform {
namespace protect {
namespace {

// Sealing adds 28 bytes: a 5-byte text becomes 12 + 5 + 16 = 33 bytes, then 44 base64 characters,
// 48 with the prefix.
constexpr std::size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;
const char kPrefix[] = "qv1:";
// Authenticated along with the data but not stored in the result. Changing one byte of it makes
// values sealed earlier fail the tag check.
const unsigned char kLabel[] = "Quorvane protected value v1";

// read() may deliver fewer bytes than asked, so this loops. End of file before n bytes counts as
// failure.
bool ReadAll(int fd, unsigned char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, out + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

// Reads the key, or creates it when there is none.  A key file that is not
// the user's own 0600 regular file of 32 bytes is not used.
bool LoadKey(unsigned char key[kKeyBytes]) {
  static std::mutex lock;  // one creator per process; O_EXCL covers other processes
  std::lock_guard<std::mutex> guard(lock);
  const std::string path = KeyFilePath();
  if (path.empty() || !xdg::MakeDirs(xdg::ProductConfigDir(), 0700)) return false;
  // The first pass may find no file and create one; the second opens whatever then has the name. A
  // key is returned only after being read back from the file, so processes racing to create it end
  // up with the same one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      struct stat st;
      // Checked on the open descriptor, so the file examined is the very file that is read.
      const bool sound = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                         (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kKeyBytes);
      const bool ok = sound && ReadAll(fd, key, kKeyBytes);
      ::close(fd);
      return ok;
    }
    // Only a missing file leads to creation. Replacing a key that merely failed to open would make
    // the values sealed with it unreadable.
    if (errno != ENOENT) return false;
    unsigned char fresh[kKeyBytes];
    if (RAND_bytes(fresh, kKeyBytes) != 1) return false;
    // A fresh name each time: a file left by a crashed run never blocks this.
    std::string tmp = path + ".new.XXXXXX";
    const int out = ::mkostemp(tmp.data(), O_CLOEXEC);  // created 0600
    if (out < 0) return false;
    // A short write is never linked, so a partial key cannot appear under the final name.
    const bool written = ::write(out, fresh, kKeyBytes) == static_cast<ssize_t>(kKeyBytes);
    ::close(out);
    // link() fails when another process made the key first: then read that one.
    if (written && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
      ::unlink(tmp.c_str());
      return false;
    }
    ::unlink(tmp.c_str());
  }
  return false;
}

std::string Base64(const std::vector<unsigned char>& bytes) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte; the resize below drops it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

bool Unbase64(const std::string& text, std::vector<unsigned char>* bytes) {
  if (text.empty() || text.size() % 4 != 0) return false;
  std::vector<unsigned char> out(text.size() / 4 * 3 + 1);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  // Each group of four characters yields three bytes, padding included: "dG9rZW4=" gives 6, and
  // its one '=' brings that down to 5.
  std::size_t size = static_cast<std::size_t>(n);
  if (text[text.size() - 1] == '=') --size;  // EVP_DecodeBlock counts padding bytes
  if (text[text.size() - 2] == '=') --size;
  out.resize(size);
  *bytes = out;
  return true;
}

}  // namespace

std::string KeyFilePath() {
  const std::string dir = xdg::ProductConfigDir();
  return dir.empty() ? dir : dir + "/protect.key";
}

std::string Protect(const std::string& plain) {
  unsigned char key[kKeyBytes];
  if (!LoadKey(key)) return std::string();
  std::vector<unsigned char> out(kNonceBytes + plain.size() + kTagBytes);
  // The nonce sits at the front of the output and is new on every call, since GCM loses its
  // protection when a nonce repeats under one key.
  if (RAND_bytes(out.data(), kNonceBytes) != 1) return std::string();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, total = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, out.data()) == 1 &&
            EVP_EncryptUpdate(ctx, nullptr, &len, kLabel, sizeof kLabel - 1) == 1 &&
            EVP_EncryptUpdate(ctx, out.data() + kNonceBytes, &len,
                              reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1;
  total = len;
  ok = ok && EVP_EncryptFinal_ex(ctx, out.data() + kNonceBytes + total, &len) == 1;
  total += len;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, out.data() + kNonceBytes + total) == 1;
  EVP_CIPHER_CTX_free(ctx);
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) return std::string();
  return kPrefix + Base64(out);
}

bool Unprotect(const std::string& text, std::string* plain) {
  const std::size_t prefix = sizeof kPrefix - 1;
  if (text.compare(0, prefix, kPrefix) != 0) return false;
  std::vector<unsigned char> bytes;
  // 28 bytes is exactly a sealed empty string. Anything shorter is refused here, which keeps the
  // subtraction for cipher_len from wrapping.
  if (!Unbase64(text.substr(prefix), &bytes) || bytes.size() < kNonceBytes + kTagBytes) return false;
  unsigned char key[kKeyBytes];
  if (!LoadKey(key)) return false;
  const std::size_t cipher_len = bytes.size() - kNonceBytes - kTagBytes;
  std::vector<unsigned char> out(cipher_len + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, total = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, bytes.data()) == 1 &&
            EVP_DecryptUpdate(ctx, nullptr, &len, kLabel, sizeof kLabel - 1) == 1 &&
            EVP_DecryptUpdate(ctx, out.data(), &len, bytes.data() + kNonceBytes, static_cast<int>(cipher_len)) == 1;
  total = len;
  // The expected tag has to be set before the final call, which compares it.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes,
                                 bytes.data() + kNonceBytes + cipher_len) == 1;
  ok = ok && EVP_DecryptFinal_ex(ctx, out.data() + total, &len) == 1;  // checks the tag
  total += len;
  EVP_CIPHER_CTX_free(ctx);
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) return false;
  // Decrypted bytes exist before the tag is verified, so they are handed out only after that check
  // has passed.
  if (plain) plain->assign(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(total));
  return true;
}

std::wstring ProtectText(const std::wstring& plain) { return base::Utf8ToWide(Protect(base::WideToUtf8(plain))); }

bool UnprotectText(const std::wstring& text, std::wstring* plain) {
  std::string bytes;
  if (!Unprotect(base::WideToUtf8(text), &bytes)) return false;
  if (plain) *plain = base::Utf8ToWide(bytes);
  return true;
}

}  // namespace protect
}  // namespace platform
