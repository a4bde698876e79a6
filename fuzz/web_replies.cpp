// What the built-in browser's network hands the engine of a reply
// (web::RecogniseReply), against a model written from the rule alone over
// replies built from the input: a raster picture by its mark goes to the
// decoder; of the service's hosts a page as text/html, a style sheet, a
// script or JSON as its type unless some reading of its text (UTF-8 or a
// charset that keeps ASCII, UTF-16, UTF-32) begins with '<'; everything
// else is refused.  Both must agree on the whole reply, and the network's
// answer on any first part of it is none yet or that same answer.
//
// Input: typed values (fuzz::Bytes): whether the reply is a frame's
// document and of a trusted host, its type and charset (from lists, or
// text), a byte-order mark, an encoding, then pieces of text (from a list,
// or text) and the sizes at which it arrives.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QString>
#include <QTextCodec>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "WebReplies.h"

namespace {

const char* const kTypes[] = {
    "text/html", "text/css", "application/javascript", "text/javascript", "application/json", "text/xml",
    "image/svg+xml", "image/png", "text/plain", "font/woff", "application/octet-stream", "", " TEXT/CSS ",
    "text/css, image/svg+xml", "application/xhtml+xml", "application/x-javascript",
};
const char* const kCharsets[] = {
    nullptr, "utf-8", "\"UTF-8\"", "gbk", "UTF-16LE", "UTF-32BE", "IBM037", "utf-7", "iso-8859-1", "big5", "",
};
const char* const kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\xFF\xFE\0\0", "\0\0\xFE\xFF"};
const int kMarkSizes[] = {0, 3, 2, 2, 4, 4};
const char* const kEncodings[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "IBM037", nullptr};
const std::string kPieces[] = {
    " ", "\t\r\n", std::string("\0", 1), "\xEF\xBB\xBF", "<", "<?xml version=\"1.0\"?>",
    "<!DOCTYPE svg [<?pi x ]?>]>", "<!-- c -->", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "<g>", "<html>",
    "{\"a\": 1}", "body { color: red; }", "var x = '<svg>';", "/* XPM */", "\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF",
    "GIF89a", "BM", std::string("\0\0\1\0", 4), std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "\x1f\x8b\x08",
};

// The decoder's formats, by their first bytes.
bool DecoderMark(const QByteArray& b) {
  static const QByteArray kMarksOfFormats[] = {
      QByteArray("\x89PNG", 4), QByteArray("\xFF\xD8\xFF", 3), QByteArray("GIF8", 4),
      QByteArray("BM", 2),      QByteArray("\0\0\1\0", 4),     QByteArray("\0\0\2\0", 4),
  };
  for (const QByteArray& mark : kMarksOfFormats) {
    if (b.startsWith(mark)) return true;
  }
  return false;
}

// Not the decoder's, but goes to it (which refuses it): a WebP picture, or
// another format of Qt's.
bool DecoderRefuses(const QByteArray& bytes) {
  if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return true;
  QByteArray copy = bytes;
  QBuffer device(&copy);
  device.open(QIODevice::ReadOnly);
  return !QImageReader::imageFormat(&device).isEmpty();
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

struct Outcome {
  enum Kind { kDecoder, kText, kRefused } kind = kRefused;
  QByteArray contentType;
};

// The rule, as the README states it.
Outcome Model(bool document, bool trusted, const std::string& contentType, const QByteArray& bytes) {
  if (DecoderMark(bytes)) return {Outcome::kDecoder, {}};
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
  const auto among = [](const std::string& s, std::initializer_list<const char*> list) {
    for (const char* item : list) {
      if (s == item) return true;
    }
    return false;
  };
  const bool readCharset =
      among(charset, {"utf-8", "us-ascii", "iso-8859-1", "windows-1252", "gbk", "gb2312", "gb18030", "big5"});
  if (document) {
    if (type != "text/html") return {};
    return {Outcome::kText, QByteArray::fromStdString(readCharset ? "text/html; charset=" + charset : "text/html")};
  }
  if (!among(type, {"text/css", "application/javascript", "text/javascript", "application/x-javascript",
                    "application/ecmascript", "text/ecmascript", "application/json"})) {
    return {};
  }
  if (!charset.empty() && !readCharset) return {};
  for (const char* reading : {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"}) {
    const QString text = QTextCodec::codecForName(reading)->toUnicode(bytes);
    int at = 0;
    while (at < text.size() && (text[at].unicode() <= 0x20 || text[at].unicode() == 0xFEFF)) ++at;
    if (at < text.size() && text[at] == QLatin1Char('<')) return {};
  }
  return {Outcome::kText, QByteArray::fromStdString(type + "; charset=" + (charset.empty() ? "utf-8" : charset))};
}

bool Same(const web::Recognised& a, const web::Recognised& b) {
  return a.kind == b.kind && a.contentType == b.contentType && a.cap == b.cap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  fuzz::Bytes in(data, size);
  const bool document = in.Bool();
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
    text += QString::fromLatin1(part.data(), int(part.size()));
    raw += QByteArray::fromStdString(part);
  }
  QByteArray bytes(kMarks[mark], kMarkSizes[mark]);
  bytes += encoding ? QTextCodec::codecForName(encoding)->fromUnicode(text) : raw;

  web::ReplyHead head;
  head.asked = document ? web::Asked::kDocument : web::Asked::kResource;
  head.trusted = trusted;
  head.contentType = QByteArray::fromStdString(contentType);
  head.bytes = bytes;
  head.complete = true;
  const web::Recognised whole = web::RecogniseReply(head);
  fuzz::Expect(whole.kind != web::Recognised::kNotYet);
  const Outcome model = Model(document, trusted, contentType, bytes);
  switch (whole.kind) {
    case web::Recognised::kPicture:
      // Another format Qt reads goes to the decoder too, which refuses it.
      fuzz::Expect(model.kind == Outcome::kDecoder || DecoderRefuses(bytes));
      fuzz::Expect(whole.cap == web::kPictureCap);
      break;
    case web::Recognised::kText:
      fuzz::Expect(model.kind == Outcome::kText && model.contentType == whole.contentType);
      fuzz::Expect(whole.cap == web::kTextCap);
      break;
    case web::Recognised::kRefused:
      fuzz::Expect(model.kind == Outcome::kRefused);
      break;
    case web::Recognised::kNotYet:
      break;
  }
  if (model.kind == Outcome::kDecoder) fuzz::Expect(whole.kind == web::Recognised::kPicture);

  // As it arrives: nothing yet, or the answer of the whole.
  for (int at = 0; at < bytes.size() && !in.empty();) {
    at += 1 + in.Below(96);
    head.bytes = bytes.left(at);
    head.complete = false;
    const web::Recognised part = web::RecogniseReply(head);
    fuzz::Expect(part.kind == web::Recognised::kNotYet || Same(part, whole));
  }
  return 0;
}
