#pragma once
// What a flash column knows of its rows before they are made: a height from
// the text's advances.
#include <QFont>
#include <QHash>

#include "widgets/Export.h"

class QLabel;
class QString;
class QWidget;

// The width of a text outside its tags, summed a character at a time from
// the font's advances as met: enough to give a row not made yet its wrapped
// lines, and far cheaper than laying the text out.  Tags and the room that
// wrapping at word ends leaves are not counted, so the lines it gives are
// never more than the laid-out text's, and a column's height only grows as
// its rows are made.
class FENNIMOR_EXPORT TextAdvances {
 public:
  void SetFont(const QFont& font);
  const QFont& Font() const { return m_font; }
  int Of(const QString& text);
  // Lines of `advance` wrapped at `width`, at least one.
  static int Lines(int advance, int width);

 private:
  QFont m_font;
  QHash<ushort, int> m_advances;
};

// A height for a flash row not made yet: its text's lines, wrapped by the
// advances of its characters at the width the row leaves for them, and what
// the row adds above and below them.  Calibrated from a real row, so the
// estimates match the fonts at hand; each calibration that changes them
// gives a new generation.
class FENNIMOR_EXPORT RowEstimate {
 public:
  // `height` of a row with `lines` lines of `lineHeight` in `font`, whose
  // text is `inset` narrower than the row and starts `indent` in.
  void Calibrate(int height, int lines, int lineHeight, int inset, int indent, const QFont& font);
  // From a real row filled with a one-character text, polished on the way:
  // `text` its label, `indent` what comes before the text in it.
  void Calibrate(QWidget* row, const QLabel* text, const QString& indent, int lineHeight, int inset);
  int Generation() const { return m_generation; }
  int Inset() const { return m_inset; }
  // Row `text`'s height at `width` (one line where the text has no room),
  // or `guess` before a calibration.
  int Height(const QString& text, int width, int guess = 0);

 private:
  int m_generation = 0;
  // A row's height: m_base + lines * m_lineHeight.
  int m_base = 0;
  int m_lineHeight = 0;
  // The text's room: the row's width less m_inset, its first line m_indent.
  TextAdvances m_text;
  int m_inset = 0;
  int m_indent = 0;
};
