#include "WebUrl.h"

#include "WebTrust.h"

namespace web {

const char kF10Page[] = "qrc:///webpage/Resources/webpage/F10/index.html";

QUrl LoadableUrl(const QString& text) {
  const QUrl url(text, QUrl::TolerantMode);
  if (!url.isValid()) return QUrl();
  const QString scheme = url.scheme();
  if (scheme == "http" || scheme == "https") return url.host().isEmpty() || !IsTrustedOrigin(url) ? QUrl() : url;
  static const QUrl f10(QString::fromLatin1(kF10Page));
  if (url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == f10) return url;
  return QUrl();
}

}  // namespace web
