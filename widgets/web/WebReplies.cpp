#include "WebReplies.h"

#include <memory>

#include <QList>
#include <QString>
#include <unicode/ucnv.h>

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

// The charsets the view reads, by their labels, and the decoder each is
// read with, as browsers read the label (latin-1 and ASCII as
// windows-1252, gb2312 as GBK).
const char* DecoderOf(const QByteArray& charset) {
  static const struct {
    const char* label;
    const char* decoder;
  } kCharsets[] = {
      {"utf-8", "UTF-8"},         {"us-ascii", "windows-1252"}, {"iso-8859-1", "windows-1252"},
      {"windows-1252", "windows-1252"}, {"gbk", "GBK"}, {"gb2312", "GBK"}, {"gb18030", "GB18030"}, {"big5", "Big5"},
  };
  for (const auto& known : kCharsets) {
    if (charset == known.label) return known.decoder;
  }
  return nullptr;
}

// The one call that tells a raster picture: the header reader's read of
// the bytes so far (ImageUtils::SniffPicture).
enum class Raster { kNotYet, kYes, kNo };
Raster RasterPicture(const QByteArray& bytes, bool complete) {
  switch (ImageUtils::SniffPicture(bytes, complete)) {
    case ImageUtils::PictureBytes::kNeedMore:
      return Raster::kNotYet;
    case ImageUtils::PictureBytes::kPicture:
      return Raster::kYes;
    case ImageUtils::PictureBytes::kOther:
      break;
  }
  return Raster::kNo;
}

// Whether an XML reader could take the text for markup: its first
// character past white space, control characters and byte-order marks
// (what a reader may pass over before the first element, and more) is '<'.
bool ReadsAsMarkup(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() <= 0x20 || c.unicode() == 0xFEFF) continue;
    return c == QLatin1Char('<');
  }
  return false;
}

// The characters of a text: decoded in the charset its byte-order mark
// names (UTF-8, UTF-16 of either byte order; the mark is none of them),
// else in the one `charset` names (utf-8 for none).  False when a byte is no
// character of it, or the charset is none the view reads.
bool ReadCharacters(const QByteArray& bytes, const QByteArray& charset, QString* text) {
  static const struct {
    const char* mark;
    int size;
    const char* decoder;
  } kMarks[] = {{"\xEF\xBB\xBF", 3, "UTF-8"}, {"\xFF\xFE", 2, "UTF-16LE"}, {"\xFE\xFF", 2, "UTF-16BE"}};
  const char* decoder = DecoderOf(charset.isEmpty() ? QByteArray("utf-8") : charset);
  int from = 0;
  for (const auto& mark : kMarks) {
    if (bytes.startsWith(QByteArray::fromRawData(mark.mark, mark.size))) {
      decoder = mark.decoder;
      from = mark.size;
      break;
    }
  }
  if (!decoder) return false;
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(decoder, &status), ucnv_close);
  if (U_FAILURE(status)) return false;
  // A byte that is no character of the charset stops the reading.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  // No byte of these charsets makes more than one UTF-16 unit.
  const int size = bytes.size() - from;
  QString read(size + 1, Qt::Uninitialized);
  const int32_t units = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(read.data()), read.size(),
                                      bytes.constData() + from, size, &status);
  if (U_FAILURE(status) || units > size) return false;
  read.truncate(units);
  *text = read;
  return true;
}

Recognised Refused(const char* reason) {
  Recognised r;
  r.kind = Recognised::kRefused;
  r.reason = reason;
  return r;
}

Recognised Made(Recognised::Kind kind, qint64 cap, const QByteArray& contentType = QByteArray()) {
  Recognised r;
  r.kind = kind;
  r.cap = cap;
  r.contentType = contentType;
  return r;
}

}  // namespace

Asked AskedFor(const QByteArray& accept, bool navigation) {
  const QByteArray first = accept.split(',').front().split(';').front().trimmed().toLower();
  if (navigation && first == "text/html") return Asked::kDocument;
  if (first.isEmpty() || first == "*/*") return Asked::kAnything;
  if (first.startsWith("image/") && first != "image/svg+xml") return Asked::kAnything;
  return Asked::kOther;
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
    case Raster::kYes:
      // A picture's bytes for a script or a style sheet would be read as one.
      if (reply.asked != Asked::kAnything) return Refused("a picture for a request of another kind");
      return Made(Recognised::kPicture, kPictureCap);
    case Raster::kNo:
      break;
  }
  if (!reply.trusted) return Refused("no picture, of another host");
  const QByteArray type = MediaTypeOf(reply.contentType);
  const QByteArray charset = CharsetOf(reply.contentType);
  if (reply.asked == Asked::kDocument) {
    if (!IsPageType(type)) return Refused("a document of a type the view does not show");
    // The page's own markup names its charset when the reply names none the
    // view knows; the HTML parser is its one reader.
    return Made(Recognised::kPage, kTextCap,
                DecoderOf(charset) ? "text/html; charset=" + charset : QByteArray("text/html"));
  }
  if (!IsResourceType(type)) return Refused("a type the view does not pass");
  if (!charset.isEmpty() && !DecoderOf(charset)) return Refused("a charset the view does not read");
  if (!reply.complete) return Made(Recognised::kWhole, kTextCap);
  QString text;
  if (!ReadCharacters(reply.bytes, charset, &text)) return Refused("text that does not decode in its charset");
  if (ReadsAsMarkup(text)) return Refused("text an XML reader could take for markup");
  // The engine reads the very characters judged here: no mark, page,
  // @charset or script attribute picks another reading of them.
  Recognised r = Made(Recognised::kText, kTextCap, type + "; charset=utf-8");
  r.text = text.toUtf8();
  return r;
}

}  // namespace web
