#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "marketviews/charts/GlyphText.h"

namespace {

// Pixels of two images further apart than `tolerance` in some channel.
int DifferentPixels(const QImage& a, const QImage& b, int tolerance) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
        ++n;
    }
  return n;
}

QFont Font(int pixels, bool bold) {
  QFont font;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Texts put down from kept glyphs come out as drawText draws them: digits
// next to Han units (a fallback font's glyphs), signs, dates, each aligned
// in its rect, and clipped to it when it runs out (an amount wider than a
// label box) as drawText clips, over a transparent layer and over a fill.
TEST(GlyphTextTest, DrawsWhatDrawTextDraws) {
  const char* const texts[] = {"4082209.72亿", "-0.12", "+3.25", "-1.23%", "77.77万手", "2016/03/08/周二", "09:31"};
  const QFont fonts[] = {Font(10, true), Font(12, false), Font(13, true)};
  const int aligns[] = {Qt::AlignRight | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter};
  const QRectF rects[] = {{48, 8, 59, 15}, {3, 5, 62, 20}, {10, 3, 80, 16}};
  const QColor backgrounds[] = {Qt::transparent, QColor(35, 39, 45)};
  int compared = 0;
  for (const QFont& font : fonts) {
    GlyphText& glyphs = GlyphText::Of(font);
    for (const char* t : texts) {
      const QString text = QString::fromUtf8(t);
      ASSERT_TRUE(glyphs.Covers(text)) << t;
      EXPECT_EQ(glyphs.Advance(text), QFontMetrics(font).horizontalAdvance(text)) << t;
      for (int align : aligns)
        for (const QRectF& rect : rects)
          for (const QColor& background : backgrounds) {
            QImage plain(140, 32, QImage::Format_ARGB32_Premultiplied);
            plain.fill(background);
            QImage kept = plain;
            {
              QPainter p(&plain);
              p.setFont(font);
              p.setPen(QColor(255, 55, 88));
              p.drawText(rect, align, text);
            }
            {
              QPainter p(&kept);
              p.setFont(font);
              p.setPen(QColor(255, 55, 88));
              glyphs.Draw(&p, rect, align, text);
            }
            ASSERT_NE(plain, QImage(plain.size(), plain.format()));
            EXPECT_EQ(DifferentPixels(plain, kept, 8), 0)
                << t << " " << font.pixelSize() << "px align " << align << " at " << rect.x() << "," << rect.y();
            ++compared;
          }
    }
  }
  EXPECT_GT(compared, 0);
}

// Other characters (Latin letters kern) are no kept glyphs: such a text is
// drawn by drawText, its width QFontMetrics's.
TEST(GlyphTextTest, OtherTextsAreLaidOut) {
  GlyphText& glyphs = GlyphText::Of(Font(12, false));
  for (const char* t : {"AV", "12.5x", "", "1 2"}) EXPECT_FALSE(glyphs.Covers(QString::fromUtf8(t))) << t;
  const QString text = QStringLiteral("AVA 10");
  QImage plain(100, 20, QImage::Format_ARGB32_Premultiplied);
  plain.fill(Qt::transparent);
  QImage kept = plain;
  {
    QPainter p(&plain);
    p.setFont(Font(12, false));
    p.drawText(QRectF(0, 0, 100, 20), Qt::AlignCenter, text);
  }
  {
    QPainter p(&kept);
    glyphs.Draw(&p, QRectF(0, 0, 100, 20), Qt::AlignCenter, text);
  }
  EXPECT_TRUE(plain == kept);
}

}  // namespace
