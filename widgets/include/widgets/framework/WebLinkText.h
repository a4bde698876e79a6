#pragma once
// Outside text (the service's, a package's) for a rich-text label: all of it
// is escaped, and only a plain link to a web address,
// <a href="http(s)://...">text</a>, gets its markup back; its address and
// text stay escaped.  Inline, so that the rule builds without the widgets.
#include <algorithm>

#include <QString>
#include <QUrl>

namespace FennimorUtil {

// An address a link from outside text may open: http or https with a host.
inline bool IsWebLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

namespace weblink_detail {

// The link's markup is read as the pattern
//   &lt;a\s+href=(&quot;|')(https?://(?:[^&\s'"]|&amp;)+)\1\s*&gt;(.*?)&lt;/a\s*&gt;
// once read (letters in either case, `\s` ASCII white space, the text
// within one line): by hand, in one pass, so that a link opening without a
// closing tag costs nothing more than its own length.
inline bool IsSpace(ushort c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

class Scanner {
 public:
  explicit Scanner(const QString& text) : d_(text.constData()), n_(text.size()) {}

  // The end of a link opening at `s` (just past its &gt;), or -1; the
  // address's span is put in `url` and `url_size`.
  int Opening(int s, int* url, int* url_size) const {
    int i = s;
    if (!Literal(i, "&lt;") || !Letter(i, 'a')) return -1;
    const int spaces = i;
    while (i < n_ && IsSpace(d_[i].unicode())) ++i;
    if (i == spaces || !Letter(i, 'h') || !Letter(i, 'r') || !Letter(i, 'e') || !Letter(i, 'f') || !Literal(i, "="))
      return -1;
    const bool quot = Literal(i, "&quot;");
    if (!quot && !Literal(i, "'")) return -1;
    *url = i;
    if (!Letter(i, 'h') || !Letter(i, 't') || !Letter(i, 't') || !Letter(i, 'p')) return -1;
    Letter(i, 's');
    if (!Literal(i, "://")) return -1;
    const int host = i;
    for (;;) {
      if (Literal(i, "&amp;")) continue;
      if (i >= n_) break;
      const ushort c = d_[i].unicode();
      if (c == '&' || c == '\'' || c == '"' || IsSpace(c)) break;
      ++i;
    }
    if (i == host) return -1;
    *url_size = i - *url;
    if (!Literal(i, quot ? "&quot;" : "'")) return -1;
    while (i < n_ && IsSpace(d_[i].unicode())) ++i;
    return Literal(i, "&gt;") ? i : -1;
  }

  // The first closing tag at or after `from`: its start, and its end in
  // `end`; -1 when none.  `from` never goes back between calls, so the text
  // is scanned once in all.
  int ClosingFrom(int from, int* end) {
    if (closing_ >= from) {
      *end = closing_end_;
      return closing_;
    }
    for (int j = std::max(from, scanned_); j < n_; ++j) {
      int i = j;
      if (d_[j].unicode() != '&' || !Literal(i, "&lt;/") || !Letter(i, 'a')) continue;
      while (i < n_ && IsSpace(d_[i].unicode())) ++i;
      if (!Literal(i, "&gt;")) continue;
      scanned_ = j + 1;
      closing_ = j;
      closing_end_ = i;
      *end = i;
      return j;
    }
    scanned_ = n_;
    closing_ = -1;
    return -1;
  }

  // The first line feed at or after `from`, or the text's size; `from`
  // never goes back between calls.
  int LineEndFrom(int from) {
    if (line_end_ >= from) return line_end_;
    line_end_ = from;
    while (line_end_ < n_ && d_[line_end_].unicode() != '\n') ++line_end_;
    return line_end_;
  }

 private:
  bool Literal(int& i, const char* text) const {
    int k = i;
    for (; *text; ++text, ++k) {
      if (k >= n_ || d_[k].unicode() != static_cast<ushort>(*text)) return false;
    }
    i = k;
    return true;
  }
  // `lower` in either case; for "s" also the long s (U+017F), which the
  // pattern's case folding took for one.
  bool Letter(int& i, char lower) const {
    if (i >= n_) return false;
    const ushort c = d_[i].unicode();
    if ((c | 0x20) != static_cast<ushort>(lower) && !(lower == 's' && c == 0x017F)) return false;
    ++i;
    return true;
  }

  const QChar* d_;
  int n_;
  int scanned_ = 0;
  int closing_ = -1;
  int closing_end_ = -1;
  int line_end_ = -1;
};

}  // namespace weblink_detail

inline QString EscapeKeepingWebLinks(const QString& text) {
  // After the escape a link reads &lt;a href=&quot;...&quot;&gt;...&lt;/a&gt;
  // (or with single quotes); the address holds no quote, blank or markup.
  const QString escaped = text.toHtmlEscaped();
  weblink_detail::Scanner scan(escaped);
  QString out;
  int at = 0;
  const int n = escaped.size();
  for (int s = 0; s < n;) {
    int url = 0;
    int url_size = 0;
    const int opened = escaped[s] == QLatin1Char('&') ? scan.Opening(s, &url, &url_size) : -1;
    if (opened < 0) {
      ++s;
      continue;
    }
    int end = 0;
    const int closing = scan.ClosingFrom(opened, &end);
    if (closing < 0 || scan.LineEndFrom(opened) < closing) {
      ++s;
      continue;
    }
    // A link to anything but a web address stays text, closing tag and all.
    const QString address = escaped.mid(url, url_size);
    QString plain = address;
    plain.replace(QLatin1String("&amp;"), QLatin1String("&"));
    if (IsWebLink(QUrl(plain, QUrl::TolerantMode))) {
      out += escaped.midRef(at, s - at);
      out += QLatin1String("<a href=\"");
      out += address;
      out += QLatin1String("\">");
      out += escaped.midRef(opened, closing - opened);
      out += QLatin1String("</a>");
      at = end;
    }
    s = end;
  }
  out += escaped.midRef(at);
  return out;
}

}  // namespace FennimorUtil
