/*
 * Parses address text and tests the resulting URL, so callers get either a loadable address or an
 * empty QUrl as refusal; bare service paths are made absolute separately.
 */
#include "WebUrl.h"

#include "WebTrust.h"
#include "common/Singleton.h"
#include "qtservices/UrlHelper.h"

namespace web {

const char kF10Page[] = "qrc:///webpage/Resources/webpage/F10/index.html";

QUrl LoadableUrl(const QString& text) {
  const QUrl url(text, QUrl::TolerantMode);
  if (!url.isValid()) return QUrl();
  const QString scheme = url.scheme();
  if (scheme == "http" || scheme == "https") return url.host().isEmpty() || !IsTrustedOrigin(url) ? QUrl() : url;
  // IsTrustedOrigin accepts every qrc: address, so resources are matched against this one page
  // instead; "?a=1#b" after it still passes.
  static const QUrl f10(QString::fromLatin1(kF10Page));
  if (url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == f10) return url;
  return QUrl();
}

QString ServicePageUrl(const QString& text) {
  // "//host/x" also starts with a slash but names its own host, so it gets no prefix.
  if (!text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1String("//"))) return text;
  return QString::fromStdWString(pattern::CSingleton<UrlHelper>::GetInstance()->GetHost()) + text;
}

}  // namespace web
