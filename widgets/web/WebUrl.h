#pragma once
// What the built-in browser may open.  Addresses come from the service (a
// flash's comment link, a message's link, article lists), so anything but a
// web page of some host, or our own profile page, is refused: a file: or
// other local page would read the user's files.
#include <QString>
#include <QUrl>

namespace web {

// The local F10 page (its query names the stock).
extern const char kF10Page[];

// The URL to load for `text`, parsed as the view parses it: http or https
// with a host, or the F10 page with any query and fragment.  Anything else
// gives an invalid (empty) QUrl.
QUrl LoadableUrl(const QString& text);

}  // namespace web
