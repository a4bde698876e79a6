#pragma once
// Outside text (the service's, a package's) for a rich-text label: all of it
// is escaped, and only a plain link to a web address,
// <a href="http(s)://...">text</a>, gets its markup back; its address and
// text stay escaped.  Inline, so that the rule builds without the widgets.
#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace FennimorUtil {

// An address a link from outside text may open: http or https with a host.
inline bool IsWebLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

inline QString EscapeKeepingWebLinks(const QString& text) {
  // After the escape a link reads &lt;a href=&quot;...&quot;&gt;...&lt;/a&gt;
  // (or with single quotes); the address holds no quote, blank or markup.
  static const QRegularExpression link(
      QStringLiteral("&lt;a\\s+href=(&quot;|')(https?://(?:[^&\\s'\"]|&amp;)+)\\1\\s*&gt;(.*?)&lt;/a\\s*&gt;"),
      QRegularExpression::CaseInsensitiveOption);
  const QString escaped = text.toHtmlEscaped();
  QString out;
  int at = 0;
  QRegularExpressionMatchIterator it = link.globalMatch(escaped);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    QString address = m.captured(2);
    address.replace(QLatin1String("&amp;"), QLatin1String("&"));
    if (!IsWebLink(QUrl(address, QUrl::TolerantMode))) continue;
    out += escaped.midRef(at, m.capturedStart() - at);
    out += QStringLiteral("<a href=\"%1\">%2</a>").arg(m.captured(2), m.captured(3));
    at = m.capturedEnd();
  }
  out += escaped.midRef(at);
  return out;
}

}  // namespace FennimorUtil
