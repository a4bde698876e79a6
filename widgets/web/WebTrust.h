#pragma once
// Which pages the embedded view trusts with the script bridge and the token.
#include <QString>
#include <QUrl>

namespace web {

// Our own resources (qrc:) and the origins (scheme, host, port) of the
// service's hosts.
bool IsTrustedOrigin(const QUrl& url);

// What WebWidget::LoadUrl loads for `url`: a trusted remote URL gets `sv`
// and `token` in its query (fragment kept last); a URL ending in "/", a
// resource, an untrusted one and an empty one stay as they are.
QString DecoratedUrl(const QString& url, const QString& token);

}  // namespace web
