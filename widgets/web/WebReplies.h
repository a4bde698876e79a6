#pragma once
// What the embedded view's network hands the engine of a reply: only what
// it has recognised.  A raster picture goes to the picture decoder; a page
// for a frame, and a style sheet, a script or a JSON reply, of the
// service's own hosts go on as the text of their type; everything else
// (whatever an XML reader of the engine could take for markup, fonts,
// media, any other type, any other host's text) is refused.
#include <QByteArray>
#include <QtGlobal>

#include "network/Http.h"

namespace web {

// What a request is for, as the view knows it: a frame's document (a
// navigation the view let through, asked for with a document's Accept
// header) or anything else the engine or a page's script asks for.  The
// request alone does not say: the engine asks for scripts, pictures, fonts
// and media alike with "Accept: */*", and a page's script sets its own
// Accept header.
enum class Asked { kDocument, kResource };

// A reply as far as it has come.
struct ReplyHead {
  Asked asked = Asked::kResource;
  bool trusted = false;     // its address is of one of the service's hosts (web::IsTrustedOrigin)
  QByteArray contentType;   // its Content-Type header, as sent
  QByteArray bytes;         // its first bytes
  bool complete = false;    // `bytes` is all of it
};

// The most bytes a reply of each kind may have, counted as they arrive;
// past them it fails: a picture as a downloaded one, a text as a reply kept
// in memory.
constexpr qint64 kPictureCap = static_cast<qint64>(network::kPictureLimitBytes);
constexpr qint64 kTextCap = static_cast<qint64>(network::kReplyLimitBytes);

struct Recognised {
  enum Kind {
    kNotYet,   // its first bytes tell nothing yet
    kPicture,  // a raster picture: held whole for the decoder
    kText,     // handed on as it is, typed `contentType`
    kRefused,
  };
  Kind kind = kNotYet;
  QByteArray contentType;  // kText: the only Content-Type the engine sees
  qint64 cap = 0;          // kPicture, kText: the most bytes it may have
  const char* reason = ""; // kRefused: why, for the log
};
Recognised RecogniseReply(const ReplyHead& reply);

// Whether an XML reader could take `bytes` for markup: read as UTF-8 (or
// any charset that keeps ASCII), UTF-16 or UTF-32 in either byte order,
// the first character past byte-order marks, white space and control
// characters is '<'.  kUnknown while nothing else has come (and more may).
enum class Markup { kUnknown, kMarkup, kNone };
Markup ReadAsMarkup(const QByteArray& bytes, bool complete);

// The media type of a Content-Type (the text before any ';', without white
// space round it, in lower case) and the charset it names (lower case,
// without quotes; empty for none).
QByteArray MediaTypeOf(const QByteArray& contentType);
QByteArray CharsetOf(const QByteArray& contentType);

}  // namespace web
