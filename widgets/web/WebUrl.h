#pragma once
// What the built-in browser may show.  Addresses come from the service (a
// flash's comment link, a message's link, article lists) and from the pages
// themselves, so only the service's own pages and our profile page are shown:
// a file: or other local page would read the user's files, and a page of any
// other origin would run its script inside the client.
#include <QString>
#include <QUrl>

namespace web {

// The local F10 page (its query names the stock).
extern const char kF10Page[];

// The URL to show for `text`, parsed as the view parses it: http or https
// on a trusted origin (web::IsTrustedOrigin), or the F10 page with any query
// and fragment.  Anything else gives an invalid (empty) QUrl.
QUrl LoadableUrl(const QString& text);

// A path of the service's own site ("/detail/N", as the personal lists give
// an article) on the API host, as the pages' BuildAbsoluteUrl puts it; any
// other text (an absolute address, "//host/...") is returned unchanged.
QString ServicePageUrl(const QString& text);

}  // namespace web
