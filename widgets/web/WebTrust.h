#pragma once
// Which pages the embedded view trusts with the script bridge and the token.
#include <QByteArray>
#include <QString>
#include <QUrl>

namespace web {

// Our own resources (qrc:) and the origins (scheme, host, port) of the
// service's hosts: the API host the requests go to, the static-file and
// query hosts, and the test API host when it was set.
bool IsTrustedOrigin(const QUrl& url);
// The API hosts alone: the API host, the host the requests go to and the
// test API host when it was set.
bool IsApiOrigin(const QUrl& url);
// Same scheme, host and port (the scheme's default port when none is given).
bool IsSameOrigin(const QUrl& a, const QUrl& b);

// The policy (a Content-Security-Policy) the view gives every document and
// text of the service's hosts it hands the engine: scripts only of the
// trusted origins, beside the page's own (inline, eval, data: and blob:),
// so the engine never asks another host for a script; a script's request
// and a picture's are alike on the wire.  Workers take it from their
// script's reply.
QByteArray ScriptPolicy();

// What WebWidget::LoadUrl loads for `url`: a trusted remote URL gets `sv` in
// its query (fragment kept last); a URL ending in "/", a resource, an
// untrusted one and an empty one stay as they are.  The token never goes
// into a URL (pages and links would hand it on as Referer): the view sends
// it in the kTokenHeader header of requests to trusted origins only.
QString DecoratedUrl(const QString& url);

extern const char kTokenHeader[];

}  // namespace web
