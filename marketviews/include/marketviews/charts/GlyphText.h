#pragma once
// Short number and date texts (the crosshair's block and labels) drawn from
// glyphs looked up once per character, so that a text never seen before is
// neither laid out nor shaped: its glyphs are put down where a laid-out line
// puts them (advances add up; the characters kept have no kerning or
// ligatures between them) and its width is the sum of their advances.
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <vector>

#include "marketviews/Export.h"

class QPainter;

class CHARVELLA_EXPORT GlyphText {
 public:
  // The glyphs of this font, kept for the program's run (the last few
  // fonts asked for); the reference holds until the next call.
  static GlyphText& Of(const QFont& font);
  explicit GlyphText(const QFont& font);

  // Whether every character of the text is one drawn from kept glyphs
  // (digits, signs, the date's and the units' characters).
  bool Covers(const QString& text);
  // QFontMetrics::horizontalAdvance of a covered text.
  int Advance(const QString& text);
  // As QPainter::drawText(rect, align, text) with this font and the
  // painter's pen, for a covered text on a painter without a transform (the
  // same pixels); other texts and painters are drawn with drawText.
  void Draw(QPainter* painter, const QRectF& rect, int align, const QString& text);

 private:
  struct Glyph {
    bool ok = false;
    int font = -1;  // in fonts_
    quint32 index = 0;
    qreal advance = 0;
  };
  struct Font {
    QRawFont raw;
    qreal ascent = 0, descent = 0;
  };
  const Glyph& Find(QChar c);

  QFont font_;
  Glyph latin_[128];  // looked up before, by code
  bool latin_known_[128] = {};
  QHash<ushort, Glyph> glyphs_;
  std::vector<Font> fonts_;
  std::vector<QGlyphRun> runs_;  // reused per draw, one per font
  std::vector<QVector<quint32>> indexes_;
  std::vector<QVector<QPointF>> positions_;
};
