// Which pages the embedded view trusts, and the URL it loads for a page: the
// token may only ever travel to a trusted origin.
//
// Input: parts separated by fuzz::kPartSeparator: the URL, the token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QUrl>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "WebTrust.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 2);
  parts.resize(2);
  const QString url = QString::fromUtf8(parts[0].data(), static_cast<int>(parts[0].size()));
  const QString token = QString::fromUtf8(parts[1].data(), static_cast<int>(parts[1].size()));
  const bool trusted = web::IsTrustedOrigin(QUrl(url));
  const QString loaded = web::DecoratedUrl(url, token);
  if (loaded != url) {
    // Only a trusted page is decorated, and what is loaded stays trusted.
    fuzz::Expect(trusted);
    fuzz::Expect(web::IsTrustedOrigin(QUrl(loaded)));
  }
  return 0;
}
