#pragma once
// What the embedded view's network hands the engine of a reply: only what
// it has recognised.  A raster picture asked for as one goes to the picture
// decoder; a page for a frame of the service's own hosts goes on as it
// came; a style sheet, a script or a JSON reply of those hosts goes on as
// the view read its characters, re-encoded as UTF-8; everything else
// (whatever an XML reader of the engine could take for markup, fonts,
// media, any other type, any other host's text, a picture for a request of
// another kind) is refused.
#include <QByteArray>
#include <QtGlobal>

#include "network/Http.h"

namespace web {

// What a request is for, as the view knows it: a frame's document (a
// navigation the view let through, asked for with the engine's Accept of a
// document), a request with the engine's "Accept: */*", or one whose Accept
// names another kind.  QtWebKit asks with (widgets_web_pictures_test,
// WebPictures.TheEngineNamesWhatItAsksForInItsAccept):
//   a document, a frame's too    text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8
//   a style sheet (<link>, @import)   text/css,*/*;q=0.1
//   an SVG document (<use>)      image/svg+xml
//   an XSLT sheet                text/xml, application/xml, application/xhtml+xml, text/xsl, ...
//   a picture (<img>, a CSS background, an SVG <image>, Image()), a
//   script, a font, XMLHttpRequest    */*
// so a picture's request is told from a script's by nothing it carries:
// the view's pages never ask for a script of another host (their policy,
// ScriptPolicy), and a picture answers only "*/*" (or a page's request
// naming a raster picture's type first).
enum class Asked { kDocument, kAnything, kOther };
Asked AskedFor(const QByteArray& accept, bool navigation);

// A reply as far as it has come.
struct ReplyHead {
  Asked asked = Asked::kAnything;
  bool trusted = false;     // its address is of one of the service's hosts (web::IsTrustedOrigin)
  QByteArray contentType;   // its Content-Type header, as sent
  QByteArray bytes;         // its bytes so far
  bool complete = false;    // `bytes` is all of it
};

// The most bytes a reply of each kind may have, counted as they arrive;
// past them it fails: a picture as a downloaded one, a text as a reply kept
// in memory.
constexpr qint64 kPictureCap = static_cast<qint64>(network::kPictureLimitBytes);
constexpr qint64 kTextCap = static_cast<qint64>(network::kReplyLimitBytes);

struct Recognised {
  enum Kind {
    kNotYet,   // its bytes tell nothing yet
    kPicture,  // a raster picture: held whole for the decoder
    kPage,     // a frame's document: handed on as it comes, typed `contentType`
    kWhole,    // a text of its type: held whole, then recognised on all of it
    kText,     // handed on as `text`, typed `contentType`
    kRefused,
  };
  Kind kind = kNotYet;
  QByteArray contentType;  // kPage, kText: the only Content-Type the engine sees
  QByteArray text;         // kText: the text the view read, in UTF-8
  qint64 cap = 0;          // kPicture, kPage, kWhole: the most bytes it may have
  const char* reason = ""; // kRefused: why, for the log
};
Recognised RecogniseReply(const ReplyHead& reply);

// The media type of a Content-Type (the text before any ';', without white
// space round it, in lower case) and the charset it names (lower case,
// without quotes; empty for none).
QByteArray MediaTypeOf(const QByteArray& contentType);
QByteArray CharsetOf(const QByteArray& contentType);

}  // namespace web
