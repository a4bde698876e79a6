#include "marketviews/charts/GlyphText.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace {

// Characters a laid-out line shapes alone: digits, signs and the few Han
// characters of units and dates, with no kerning or ligatures between them.
const QString& KeptCharacters() {
  static const QString characters = QString::fromUtf8("0123456789.-+%:/万亿手天周一二三四五六日");
  return characters;
}

}  // namespace

GlyphText& GlyphText::Of(const QFont& font) {
  // The block's and the labels' fonts; a new set when the font changes.
  static std::vector<std::unique_ptr<GlyphText>> kept;
  for (const auto& g : kept)
    if (g->font_ == font) return *g;
  if (kept.size() >= 8) kept.erase(kept.begin());
  kept.push_back(std::make_unique<GlyphText>(font));
  return *kept.back();
}

GlyphText::GlyphText(const QFont& font) : font_(font) {}

const GlyphText::Glyph& GlyphText::Find(QChar c) {
  const ushort code = c.unicode();
  if (code < 128 && latin_known_[code]) return latin_[code];
  if (code >= 128) {
    auto found = glyphs_.find(code);
    if (found != glyphs_.end()) return *found;
  }
  Glyph glyph;
  if (KeptCharacters().contains(c)) {
    // The character laid out alone, as a line of text lays it out.
    QTextLayout layout(QString(c), font_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (line.isValid() && runs.size() == 1 && runs[0].glyphIndexes().size() == 1) {
      const QRawFont raw = runs[0].rawFont();
      auto same = std::find_if(fonts_.begin(), fonts_.end(), [&](const Font& f) { return f.raw == raw; });
      if (same == fonts_.end()) same = fonts_.insert(fonts_.end(), Font{raw, 0, 0});
      glyph.ok = true;
      glyph.font = static_cast<int>(same - fonts_.begin());
      glyph.index = runs[0].glyphIndexes()[0];
      glyph.advance = line.horizontalAdvance();
      // A line is as high as the highest of its characters' fonts.
      same->ascent = std::max(same->ascent, line.ascent());
      same->descent = std::max(same->descent, line.descent());
    }
  }
  if (code < 128) {
    latin_known_[code] = true;
    return latin_[code] = glyph;
  }
  return *glyphs_.insert(code, glyph);
}

bool GlyphText::Covers(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!Find(c).ok) return false;
  return true;
}

int GlyphText::Advance(const QString& text) {
  qreal width = 0;
  for (QChar c : text) width += Find(c).advance;
  return qRound(width);
}

void GlyphText::Draw(QPainter* painter, const QRectF& rect, int align, const QString& text) {
  if (!Covers(text) || !painter->transform().isIdentity() || painter->device()->devicePixelRatioF() != 1 ||
      painter->layoutDirection() == Qt::RightToLeft) {
    const QFont before = painter->font();
    painter->setFont(font_);
    painter->drawText(rect, align, text);
    painter->setFont(before);
    return;
  }
  qreal width = 0, ascent = 0, descent = 0;
  for (QChar c : text) {
    const Glyph& g = Find(c);
    width += g.advance;
    ascent = std::max(ascent, fonts_[g.font].ascent);
    descent = std::max(descent, fonts_[g.font].descent);
  }
  // Where QPainter::drawText puts a one-line text in its rect.
  const qreal height = ascent + descent;
  qreal left = rect.x(), top = rect.y();
  if (align & Qt::AlignRight)
    left += rect.width() - width;
  else if (align & Qt::AlignHCenter)
    left += (rect.width() - width) / 2;
  if (align & Qt::AlignBottom)
    top += rect.height() - height;
  else if (align & Qt::AlignVCenter)
    top += (rect.height() - height) / 2;
  // drawText clips a text running out of its rect to the rect.
  const bool clip = !rect.contains(QRectF(left, top, width, height));
  if (clip) {
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
  }

  indexes_.resize(fonts_.size());
  positions_.resize(fonts_.size());
  for (size_t f = 0; f < fonts_.size(); ++f) {
    indexes_[f].clear();
    positions_[f].clear();
  }
  // A laid-out line places its glyphs in 64ths of a pixel (its start cut
  // down to them) and adds their advances.
  qint64 at = static_cast<qint64>(left * 64);
  const qreal baseline = (static_cast<qint64>(top * 64) + qRound64(ascent * 64)) / 64.0;
  for (QChar c : text) {
    const Glyph& g = Find(c);
    indexes_[g.font].append(g.index);
    positions_[g.font].append(QPointF(at / 64.0, baseline));
    at += qRound64(g.advance * 64);
  }
  runs_.resize(fonts_.size());
  for (size_t f = 0; f < fonts_.size(); ++f) {
    if (indexes_[f].isEmpty()) continue;
    QGlyphRun& run = runs_[f];
    run.setRawFont(fonts_[f].raw);
    run.setGlyphIndexes(indexes_[f]);
    run.setPositions(positions_[f]);
    painter->drawGlyphRun(QPointF(0, 0), run);
  }
  if (clip) painter->restore();
}
