// The built-in browser's address check: whatever a server sends as a link,
// the view shows only an http or https URL with a host (of a trusted origin),
// or the local F10 page, and what it loads passes the check again (every navigation of the
// view is checked once more).  Input: one address, UTF-8.
#include <cstddef>
#include <cstdint>

#include <QString>
#include <QUrl>

#include "WebUrl.h"

namespace {

bool IsF10Page(const QUrl& url) {
  return url.scheme() == "qrc" && url.host().isEmpty() &&
         url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == QUrl(QString::fromLatin1(web::kF10Page));
}

bool IsWebPage(const QUrl& url) {
  return (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const QUrl url = web::LoadableUrl(text);
  if (url.isEmpty()) return 0;
  if (!url.isValid() || !(IsWebPage(url) || IsF10Page(url))) __builtin_trap();
  const QUrl again = web::LoadableUrl(url.toString(QUrl::FullyEncoded));
  if (again.isEmpty() || again.scheme() != url.scheme() || again.host() != url.host()) __builtin_trap();
  return 0;
}
