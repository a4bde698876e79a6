// The update checker's reading of outside bytes: the version reply (through
// the one reply reader), the package URL it names (host check, file name,
// digest address) and the published digest file.  A saved name must stay a
// plain file name whatever the URL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Checker.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 2);
  const std::vector<char> reply(parts[0].begin(), parts[0].end());
  const std::wstring url = gossamine::ReadVersionReply(reply);
  if (!url.empty()) {
    gossamine::OnStaticHost(url, L"http://127.0.0.1:8090");
    gossamine::DigestUrl(url);
    const std::wstring name = gossamine::PackageFileName(url);
    if (name.empty() || name == L"." || name == L".." ||
        name.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") !=
            std::wstring::npos) {
      std::abort();
    }
  }
  if (parts.size() > 1) {
    const std::string digest = gossamine::ReadDigest(std::vector<char>(parts[1].begin(), parts[1].end()));
    if (!digest.empty() && (digest.size() != 64 || digest.find_first_not_of("0123456789abcdef") != std::string::npos))
      std::abort();
  }
  return 0;
}
