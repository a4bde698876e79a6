/*
 * Estimates a text row's height from cached character widths instead of laying it out. Calibrate
 * must run first to split a measured height into a fixed part and a line height; until then Height
 * returns the caller's guess.
 */
#include "widgets/controls/RowEstimate.h"

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <algorithm>

void TextAdvances::SetFont(const QFont& font) {
  if (font == m_font) return;
  m_font = font;
  m_advances.clear();
}

int TextAdvances::Of(const QString& text) {
  const QFontMetrics metrics(m_font);
  int advance = 0;
  bool inTag = false;
  for (QChar c : text) {
    if (c == '<') inTag = true;
    // Markup between angle brackets adds no width: "a<b>c" counts a and c.
    if (!inTag) {
      auto it = m_advances.find(c.unicode());
      if (it == m_advances.end()) it = m_advances.insert(c.unicode(), metrics.horizontalAdvance(c));
      advance += it.value();
    }
    if (c == '>') inTag = false;
  }
  return advance;
}

int TextAdvances::Lines(int advance, int width) {
  if (width <= 0) return 1;
  // Rounds up: 250 pixels of text in a width of 100 take three lines.
  return std::max(1, (advance + width - 1) / width);
}

void RowEstimate::Calibrate(int height, int lines, int lineHeight, int inset, int indent, const QFont& font) {
  m_base = height - lines * lineHeight;
  m_lineHeight = lineHeight;
  m_inset = inset;
  m_text.SetFont(font);
  m_indent = indent;
  ++m_generation;
}

void RowEstimate::Calibrate(QWidget* row, const QLabel* text, const QString& indent, int lineHeight, int inset) {
  row->ensurePolished();
  // The row is measured at a width where its text is taken to fill one line.
  const int measured = row->heightForWidth(1000);
  m_text.SetFont(text->font());
  Calibrate(measured > 0 ? measured : row->sizeHint().height(), 1, lineHeight, inset, m_text.Of(indent), text->font());
}

int RowEstimate::Height(const QString& text, int width, int guess) {
  if (m_generation == 0) return guess;
  return m_base + TextAdvances::Lines(m_indent + m_text.Of(text), width - m_inset) * m_lineHeight;
}
