#include "WebReplies.h"

#include <QList>

#include "qtservices/ImageUtils.h"

namespace web {
namespace {

// The types the view passes as text, of the service's hosts only: a page
// for a frame; for anything else a style sheet, a script or JSON.
bool IsPageType(const QByteArray& type) { return type == "text/html"; }
bool IsResourceType(const QByteArray& type) {
  static const char* const kTypes[] = {
      "text/css",        "application/javascript", "text/javascript",  "application/x-javascript",
      "text/ecmascript", "application/ecmascript", "application/json",
  };
  for (const char* known : kTypes) {
    if (type == known) return true;
  }
  return false;
}

// Charsets that keep ASCII: '<' is the byte 0x3C and nothing else, so the
// reading of ReadAsMarkup that goes byte by byte is the engine's.  The
// engine reads a reply in the charset its Content-Type names, or by its
// byte-order mark, which ReadAsMarkup's other readings cover.
bool IsReadCharset(const QByteArray& charset) {
  static const char* const kCharsets[] = {
      "utf-8", "us-ascii", "iso-8859-1", "windows-1252", "gbk", "gb2312", "gb18030", "big5",
  };
  for (const char* known : kCharsets) {
    if (charset == known) return true;
  }
  return false;
}

// The one call that tells a raster picture by its first bytes: the
// decoder's formats, or another Qt reads (which the decoder refuses).
enum class Raster { kNotYet, kYes, kNo };
Raster RasterPicture(const QByteArray& bytes, bool complete) {
  // Enough for every format's mark.
  constexpr int kMarkBytes = 64;
  if (!complete && bytes.size() < kMarkBytes) return Raster::kNotYet;
  const bool picture = ImageUtils::SniffPicture(bytes.left(kMarkBytes), true) == ImageUtils::PictureBytes::kPicture;
  return picture ? Raster::kYes : Raster::kNo;
}

// What a reader may pass over before the first element (and more: an XML
// reader passes over white space and a byte-order mark only).
bool Passable(quint32 c) { return c <= 0x20 || c == 0xFEFF; }

// One reading of the bytes, unit by unit: kUnknown while only passable
// characters have come.
Markup ReadUnits(const QByteArray& bytes, bool complete, int width, bool bigEndian) {
  const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
  const int size = bytes.size();
  int at = 0;
  while (at + width <= size) {
    quint32 unit = 0;
    for (int k = 0; k < width; ++k) unit |= quint32(b[at + k]) << (8 * (bigEndian ? width - 1 - k : k));
    if (width == 1 && unit == 0xEF) {
      // The UTF-8 form of U+FEFF.
      if (at + 3 > size) return complete ? Markup::kNone : Markup::kUnknown;
      if (b[at + 1] != 0xBB || b[at + 2] != 0xBF) return Markup::kNone;
      at += 3;
      continue;
    }
    if (unit == '<') return Markup::kMarkup;
    if (!Passable(unit)) return Markup::kNone;
    at += width;
  }
  return complete ? Markup::kNone : Markup::kUnknown;
}

Recognised Refused(const char* reason) {
  Recognised r;
  r.kind = Recognised::kRefused;
  r.reason = reason;
  return r;
}

Recognised Text(const QByteArray& contentType) {
  Recognised r;
  r.kind = Recognised::kText;
  r.contentType = contentType;
  r.cap = kTextCap;
  return r;
}

}  // namespace

Markup ReadAsMarkup(const QByteArray& bytes, bool complete) {
  static const struct {
    int width;
    bool bigEndian;
  } kReadings[] = {{1, false}, {2, false}, {2, true}, {4, false}, {4, true}};
  bool unknown = false;
  for (const auto& reading : kReadings) {
    const Markup read = ReadUnits(bytes, complete, reading.width, reading.bigEndian);
    if (read == Markup::kMarkup) return read;
    unknown = unknown || read == Markup::kUnknown;
  }
  return unknown ? Markup::kUnknown : Markup::kNone;
}

QByteArray MediaTypeOf(const QByteArray& contentType) { return contentType.split(';').front().trimmed().toLower(); }

QByteArray CharsetOf(const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  for (int i = 1; i < parts.size(); ++i) {
    const QByteArray p = parts[i].trimmed();
    if (p.toLower().startsWith("charset=")) return p.mid(8).replace('"', "").replace('\'', "").trimmed().toLower();
  }
  return QByteArray();
}

Recognised RecogniseReply(const ReplyHead& reply) {
  switch (RasterPicture(reply.bytes, reply.complete)) {
    case Raster::kNotYet:
      return Recognised();
    case Raster::kYes: {
      Recognised r;
      r.kind = Recognised::kPicture;
      r.cap = kPictureCap;
      return r;
    }
    case Raster::kNo:
      break;
  }
  if (!reply.trusted) return Refused("text of another host");
  const QByteArray type = MediaTypeOf(reply.contentType);
  const QByteArray charset = CharsetOf(reply.contentType);
  if (reply.asked == Asked::kDocument) {
    if (!IsPageType(type)) return Refused("a document of a type the view does not show");
    // The page's own markup names its charset when the reply names none the view knows.
    return Text(IsReadCharset(charset) ? "text/html; charset=" + charset : QByteArray("text/html"));
  }
  if (!IsResourceType(type)) return Refused("a type the view does not pass");
  if (!charset.isEmpty() && !IsReadCharset(charset)) return Refused("a charset the view does not read");
  switch (ReadAsMarkup(reply.bytes, reply.complete)) {
    case Markup::kUnknown:
      return Recognised();
    case Markup::kMarkup:
      return Refused("text an XML reader could take for markup");
    case Markup::kNone:
      break;
  }
  // Named, so that neither the page (a script's or a link's charset) nor the
  // text (a style sheet's @charset) picks another reading.
  return Text(type + "; charset=" + (charset.isEmpty() ? QByteArray("utf-8") : charset));
}

}  // namespace web
