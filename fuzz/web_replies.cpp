// What the built-in browser's network hands the engine of a reply
// (web::RecogniseReply), against a model written from the rule alone over
// replies built from the input: a raster picture (as the one reader of
// headers reads it; never bytes without one of the decoder's marks) goes to
// the decoder when the request was the engine's "*/*", and is refused for
// any other; of the service's hosts a page as text/html, a style sheet, a
// script or JSON read in the charset of its byte-order mark or its type
// (utf-8 for none), refused unless every byte decodes and unless its first
// character past white space, controls and marks is no '<', and handed on
// re-encoded as UTF-8; everything else is refused.  Both must agree on the
// whole reply, and the network's answer on any first part of it is none
// yet, "held whole" for a text read at its end, a picture's answer where
// its first bytes are one, or that same answer.
//
// Input: typed values (fuzz::Bytes): what the request asked for, whether
// the reply is of a trusted host, its type and charset (from lists, or
// text), a byte-order mark, an encoding, then pieces of text (from a list,
// or text) and the sizes at which it arrives.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

#include <QByteArray>
#include <QString>
#include <QTextCodec>
#include <unicode/ucnv.h>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "WebReplies.h"
#include "qtservices/ImageUtils.h"

namespace {

const char* const kTypes[] = {
    "text/html", "text/css", "application/javascript", "text/javascript", "application/json", "text/xml",
    "image/svg+xml", "image/png", "text/plain", "font/woff", "application/octet-stream", "", " TEXT/CSS ",
    "text/css, image/svg+xml", "application/xhtml+xml", "application/x-javascript",
};
const char* const kCharsets[] = {
    nullptr, "utf-8", "\"UTF-8\"", "gbk", "UTF-16LE", "UTF-32BE", "IBM037", "utf-7", "iso-8859-1", "big5", "",
    "gb18030", "gb2312", "us-ascii",
};
const char* const kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\xFF\xFE\0\0", "\0\0\xFE\xFF",
                              "\x84\x31\x95\x33"};
const int kMarkSizes[] = {0, 3, 2, 2, 4, 4, 4};
const char* const kEncodings[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "IBM037",
                                  "GBK",   "GB18030",  "Big5",     nullptr};
const std::string kPieces[] = {
    " ", "\t\r\n", std::string("\0", 1), "\xEF\xBB\xBF", "<", "<?xml version=\"1.0\"?>",
    "<!DOCTYPE svg [<?pi x ]?>]>", "<!-- c -->", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "<g>", "<html>",
    "{\"a\": 1}", "body { color: red; }", "var x = '<svg>';", "/* XPM */", "\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF",
    "GIF89a", "BM", std::string("\0\0\1\0", 4), std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "\x1f\x8b\x08",
    "P1\n2 2\n", "\xE4\xBD\xA0\xE5\xA5\xBD", "\xE2\x80\x9C\xE5\xBC\x95\xE2\x80\x9D", "\xEF\xBC\x9C",
    "\xF0\x9F\x98\x80", "\xC4", "\xED\xA0\x80",
};

// The decoder's formats, by their first bytes.
bool DecoderMark(const QByteArray& b) {
  static const QByteArray kMarksOfFormats[] = {
      QByteArray("\x89PNG", 4), QByteArray("\xFF\xD8", 2), QByteArray("GIF8", 4),
      QByteArray("BM", 2),      QByteArray("\0\0\1\0", 4), QByteArray("\0\0\2\0", 4),
  };
  for (const QByteArray& mark : kMarksOfFormats) {
    if (b.startsWith(mark)) return true;
  }
  return false;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}
std::string Trimmed(const std::string& s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  std::size_t from = 0;
  std::size_t to = s.size();
  while (from < to && space(s[from])) ++from;
  while (to > from && space(s[to - 1])) --to;
  return s.substr(from, to - from);
}

// The bytes' characters through ICU's converter, piece by piece, stopping
// at the first byte that is no character; false then.
bool Decode(const char* decoder, const QByteArray& bytes, QString* text) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(decoder, &status), ucnv_close);
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  const char* in = bytes.constData();
  const char* const end = in + bytes.size();
  UChar piece[7];
  text->clear();
  // A full piece leaves the rest of the input (or of a character) for the next.
  for (;;) {
    UChar* out = piece;
    ucnv_toUnicode(converter.get(), &out, piece + 7, &in, end, nullptr, true, &status);
    text->append(reinterpret_cast<const QChar*>(piece), static_cast<int>(out - piece));
    if (status != U_BUFFER_OVERFLOW_ERROR) return U_SUCCESS(status);
    status = U_ZERO_ERROR;
  }
}

struct Outcome {
  enum Kind { kDecoder, kPage, kText, kRefused } kind = kRefused;
  QByteArray contentType;
  QByteArray text;
  bool readAtItsEnd = false;  // refused or passed on the reading of its characters
};

// The rule, as the README states it.
Outcome Model(web::Asked asked, bool trusted, const std::string& contentType, const QByteArray& bytes) {
  if (ImageUtils::SniffPicture(bytes, true) == ImageUtils::PictureBytes::kPicture) {
    if (asked != web::Asked::kAnything) return {};
    return {Outcome::kDecoder, {}, {}, false};
  }
  if (!trusted) return {};
  const std::string type = Lower(Trimmed(contentType.substr(0, contentType.find(';'))));
  std::string charset;
  for (std::size_t at = contentType.find(';'); at != std::string::npos; at = contentType.find(';', at + 1)) {
    const std::string parameter = Trimmed(contentType.substr(at + 1, contentType.find(';', at + 1) - at - 1));
    if (Lower(parameter).rfind("charset=", 0) != 0) continue;
    for (const char c : parameter.substr(8)) {
      if (c != '"' && c != '\'') charset += c;
    }
    charset = Lower(Trimmed(charset));
    break;
  }
  static const struct {
    const char* label;
    const char* decoder;
  } kRead[] = {{"utf-8", "UTF-8"}, {"us-ascii", "windows-1252"}, {"iso-8859-1", "windows-1252"},
               {"windows-1252", "windows-1252"}, {"gbk", "GBK"}, {"gb2312", "GBK"}, {"gb18030", "GB18030"},
               {"big5", "Big5"}};
  const char* decoder = nullptr;
  for (const auto& read : kRead) {
    if (charset == read.label) decoder = read.decoder;
  }
  if (asked == web::Asked::kDocument) {
    if (type != "text/html") return {};
    return {Outcome::kPage, QByteArray::fromStdString(decoder ? "text/html; charset=" + charset : "text/html"), {},
            false};
  }
  const auto among = [](const std::string& s, std::initializer_list<const char*> list) {
    for (const char* item : list) {
      if (s == item) return true;
    }
    return false;
  };
  if (!among(type, {"text/css", "application/javascript", "text/javascript", "application/x-javascript",
                    "application/ecmascript", "text/ecmascript", "application/json"})) {
    return {};
  }
  if (!charset.empty() && !decoder) return {};
  if (charset.empty()) decoder = "UTF-8";
  Outcome refused;
  refused.readAtItsEnd = true;
  QByteArray body = bytes;
  if (body.startsWith("\xEF\xBB\xBF")) {
    decoder = "UTF-8";
    body.remove(0, 3);
  } else if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF")) {
    decoder = body.startsWith("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
    body.remove(0, 2);
  }
  QString text;
  if (!Decode(decoder, body, &text)) return refused;
  int at = 0;
  while (at < text.size() && (text[at].unicode() <= 0x20 || text[at].unicode() == 0xFEFF)) ++at;
  if (at < text.size() && text[at] == QLatin1Char('<')) return refused;
  return {Outcome::kText, QByteArray::fromStdString(type + "; charset=utf-8"), text.toUtf8(), true};
}

bool Same(const web::Recognised& a, const web::Recognised& b) {
  return a.kind == b.kind && a.contentType == b.contentType && a.text == b.text && a.cap == b.cap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  fuzz::Bytes in(data, size);
  const web::Asked asked = static_cast<web::Asked>(in.Byte() % 3);
  const bool trusted = in.Bool();
  const int typeIndex = in.Below(int(std::size(kTypes)) + 1);
  std::string contentType = typeIndex < int(std::size(kTypes)) ? kTypes[typeIndex] : in.Text(24);
  const int charsetIndex = in.Below(int(std::size(kCharsets)) + 1);
  const char* charset = charsetIndex < int(std::size(kCharsets)) ? kCharsets[charsetIndex] : nullptr;
  if (charsetIndex == int(std::size(kCharsets))) {
    contentType += "; charset=" + in.Text(12);
  } else if (charset) {
    contentType += std::string("; charset=") + charset;
  }
  const int mark = in.Below(int(std::size(kMarks)));
  const char* encoding = kEncodings[in.Below(int(std::size(kEncodings)))];
  QString text;
  QByteArray raw;
  for (int pieces = in.Below(6); pieces > 0 && !in.empty(); --pieces) {
    const int piece = in.Below(int(std::size(kPieces)) + 1);
    const std::string part = piece < int(std::size(kPieces)) ? kPieces[piece] : in.Text(16);
    text += QString::fromUtf8(part.data(), int(part.size()));
    raw += QByteArray::fromStdString(part);
  }
  QByteArray bytes(kMarks[mark], kMarkSizes[mark]);
  bytes += encoding ? QTextCodec::codecForName(encoding)->fromUnicode(text) : raw;

  web::ReplyHead head;
  head.asked = asked;
  head.trusted = trusted;
  head.contentType = QByteArray::fromStdString(contentType);
  head.bytes = bytes;
  head.complete = true;
  const web::Recognised whole = web::RecogniseReply(head);
  const Outcome model = Model(asked, trusted, contentType, bytes);
  switch (whole.kind) {
    case web::Recognised::kPicture:
      fuzz::Expect(model.kind == Outcome::kDecoder && DecoderMark(bytes));
      fuzz::Expect(whole.cap == web::kPictureCap);
      break;
    case web::Recognised::kPage:
      fuzz::Expect(model.kind == Outcome::kPage && model.contentType == whole.contentType);
      fuzz::Expect(whole.cap == web::kTextCap);
      break;
    case web::Recognised::kText:
      fuzz::Expect(model.kind == Outcome::kText && model.contentType == whole.contentType &&
                   model.text == whole.text);
      fuzz::Expect(whole.cap == web::kTextCap);
      break;
    case web::Recognised::kRefused:
      fuzz::Expect(model.kind == Outcome::kRefused);
      break;
    case web::Recognised::kNotYet:
    case web::Recognised::kWhole:
      // A whole reply is always told.
      fuzz::Expect(false);
      break;
  }

  // As it arrives: nothing yet, held whole for a text read at its end, or
  // the answer of the whole.
  for (int at = 0; at < bytes.size() && !in.empty();) {
    at += 1 + in.Below(96);
    head.bytes = bytes.left(at);
    head.complete = false;
    const web::Recognised part = web::RecogniseReply(head);
    const bool held = part.kind == web::Recognised::kWhole && model.readAtItsEnd && part.cap == web::kTextCap;
    // Taken for a picture by its first bytes: one whose whole the header
    // reader then refuses is the decoder's to refuse.
    const bool picture = ImageUtils::SniffPicture(head.bytes, false) == ImageUtils::PictureBytes::kPicture &&
                         (part.kind == web::Recognised::kPicture || part.kind == web::Recognised::kRefused);
    fuzz::Expect(part.kind == web::Recognised::kNotYet || held || picture || Same(part, whole));
  }
  return 0;
}
