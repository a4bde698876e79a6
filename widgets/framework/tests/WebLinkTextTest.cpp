// The flash-text filter reads links in one pass: the same output as the
// pattern it replaces, in time linear in the text's length.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <random>
#include <vector>

#include "widgets/framework/WebLinkText.h"

namespace {

// The filter as it was: one regular expression, whose lazy body rescanned
// the rest of the line for every opening without a closing tag.
QString PatternEscapeKeepingWebLinks(const QString& text) {
  static const QRegularExpression link(
      QStringLiteral("&lt;a\\s+href=(&quot;|')(https?://(?:[^&\\s'\"]|&amp;)+)\\1\\s*&gt;(.*?)&lt;/a\\s*&gt;"),
      QRegularExpression::CaseInsensitiveOption);
  const QString escaped = text.toHtmlEscaped();
  QString out;
  int at = 0;
  QRegularExpressionMatchIterator it = link.globalMatch(escaped);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    QString address = m.captured(2);
    address.replace(QLatin1String("&amp;"), QLatin1String("&"));
    if (!FennimorUtil::IsWebLink(QUrl(address, QUrl::TolerantMode))) continue;
    out += escaped.midRef(at, m.capturedStart() - at);
    out += QStringLiteral("<a href=\"%1\">%2</a>").arg(m.captured(2), m.captured(3));
    at = m.capturedEnd();
  }
  out += escaped.midRef(at);
  return out;
}

TEST(WebLinkTextTest, TrickyTextsComeOutAsThePatternMadeThem) {
  const char* const cases[] = {
      "",
      "plain",
      "<a href='http://x.example/'>t</a>",
      "<a href='http://x.example/'></a>",
      // The body runs to the first closing tag, across other openings.
      "<a href='http://x'>a <a href='http://y'>b</a> c</a>",
      "<a href='http://x'><a href='http://x'><a href='http://x'>",
      "<a href='http://x'><a href='http://x'>t</a><a href='http://x'>",
      // Within one line only; the closing tag itself may break the line.
      "<a href='http://x'>a\nb</a> <a href='http://y'>c</a>",
      "<a href='http://x'>a\n<a href='http://y'>b</a>",
      "<a href='http://x'>a</a\n> <a href='http://y'>b</a \t\r\n>",
      "<a href='http://x'>a\rb</a>",
      "<a href='http://x'>a\xe2\x80\xa8" "b</a> <a href='http://x'>a\xc2\x85" "b</a>",
      // A refused link stays text and hides the links in its body.
      "<a href='http:///etc/passwd'>x <a href='http://y'>t</a>",
      "<a href='http://'>x <a href='http://y'>t</a>",
      "<a href='httpſ://x'>s <a href='http://y'>t</a>",
      "<a href='HTTPſ://x'>s</a>",
      "<a href='ftp://x'>f</a><a href='http://y'>t</a>",
      // Quotes, blanks and case.
      "<a href=\"http://x'>t</a><a href='http://y\">u</a>",
      "<a href=\"http://x\"'>t</a>",
      "<A\tHREF='HTTPS://x' >t</A  >",
      "<a\x0bhref='http://x'\x0c>t</a>",
      "<a\xc2\xa0href='http://x'>t</a>",
      "<a\xe3\x80\x80href='http://x'>t</a>",
      "<ahref='http://x'>t</a>",
      "<a href='http://x y'>t</a>",
      "<a href='http://x&y'>t</a><a href='http://x&amp;y'>u</a>",
      "<a href='https//x'>t</a><a href='httpss://x'>t</a><a href='http:/x'>t</a>",
      "<a href='http://中文.example/路径'>中</a>",
      "<a href='http://x/\xf0\x9f\x98\x80'>\xf0\x9f\x98\x80</a>",
      // Text that looks like the replacement's own placeholders.
      "<a href='http://x/%1%2'>%1 %2</a>",
      "&lt;a href='http://x'&gt;t&lt;/a&gt;",
      "<a href='http://x'>t</a",
      "<a href='http://x'>t</",
      "<a href='http://x'",
  };
  for (const char* c : cases) {
    const QString in = QString::fromUtf8(c);
    EXPECT_EQ(PatternEscapeKeepingWebLinks(in).toStdString(), FennimorUtil::EscapeKeepingWebLinks(in).toStdString())
        << c;
  }
}

// Texts put together at random from the pieces a link is made of.
TEST(WebLinkTextTest, RandomMixturesOfLinkPiecesComeOutAsThePatternMadeThem) {
  const std::vector<QString> pieces = {
      "<a href='http://x'>", "<a href=\"https://y.example/?a=1&b=2\">", "</a>", "</A >", "</a\n>", "<a ", "<A\t",
      "href=", "HREF=", "'", "\"", "http://", "https://", "x", "中", "\n", "\r", " ", "\t", "<", ">", "&", "&amp;",
      "/", "ſ", QString::fromUtf8("\xe2\x80\xa8"), "%1", "</", "a", "=", "http", "httpſ", "://", "K", "\x0b",
  };
  std::mt19937 random(20240101);
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 4000; ++i) {
    QString in;
    for (int k = length(random); k > 0; --k) in += pieces[piece(random)];
    ASSERT_EQ(PatternEscapeKeepingWebLinks(in).toStdString(), FennimorUtil::EscapeKeepingWebLinks(in).toStdString())
        << in.toStdString();
  }
}

// The least of a few runs: the filter's own cost, not the machine's load.
qint64 FilterNs(const QString& text, int runs) {
  qint64 best = -1;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    const QString out = FennimorUtil::EscapeKeepingWebLinks(text);
    const qint64 ns = timer.nsecsElapsed();
    EXPECT_EQ(text.toHtmlEscaped(), out);
    best = best < 0 ? ns : std::min(best, ns);
  }
  return best;
}

// 1 MB of openings without a closing tag, against 64 KB of the same: 16
// times the text may take some multiple of 16 times as long, never the 256
// times a filter quadratic in the length takes (the pattern took minutes).
TEST(WebLinkTextTest, UnclosedLinksCostTimeLinearInTheTextsLength) {
  const QString opening = QStringLiteral("<a href='http://x'>");
  QString small;
  while (small.size() < 64 * 1024) small += opening;
  QString big;
  while (big.size() < 16 * small.size()) big += small;
  const qint64 small_ns = FilterNs(small, 5);
  const qint64 big_ns = FilterNs(big, 3);
  EXPECT_LT(big_ns, 64 * small_ns + 250 * 1000 * 1000) << "64 KB: " << small_ns << " ns, 1 MB: " << big_ns << " ns";
}

}  // namespace
