// Which pages the embedded view trusts, and the URL it loads for a page: only
// a trusted page is decorated, and the decoration never puts a token in the
// URL (the token travels in a header to trusted origins only).
//
// Input: parts separated by fuzz::kPartSeparator: the URL (a second part, once
// the token, is ignored).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "WebTrust.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 2);
  parts.resize(2);
  const QString url = QString::fromUtf8(parts[0].data(), static_cast<int>(parts[0].size()));
  const bool trusted = web::IsTrustedOrigin(QUrl(url));
  const QString loaded = web::DecoratedUrl(url);
  if (loaded != url) {
    // Only a trusted page is decorated, and what is loaded stays trusted.
    fuzz::Expect(trusted);
    fuzz::Expect(web::IsTrustedOrigin(QUrl(loaded)));
  }
  const auto tokens = [](const QString& address) { return QUrlQuery(QUrl(address)).allQueryItemValues("token").size(); };
  fuzz::Expect(tokens(loaded) <= tokens(url));
  return 0;
}
