#pragma once
// One flash of a flash column (the news page's, the mini window's, the
// overview tile's): an optional date strip above a background whose inner
// part holds the text and the time, and below it the column's footer.  The
// time lies over the text's first line (the text's indent leaves it room)
// or stands in a column of its own left of the text.  The parts are placed
// by hand, not by layouts: a layout asks the rich-text labels their size
// hints and heights over and over, and each asking lays the text out anew
// (most of what making or re-filling a row cost).  A column's own row sets
// the parts' names, styles and texts, and may keep a footer below the inner
// part.  The text's links take the skin's link colour (the rows are dark).
#include <QWidget>

#include "widgets/Export.h"
#include "widgets/controls/PlaceWidget.h"

class QLabel;

class FENNIMOR_EXPORT FlashRow : public QWidget {
  Q_OBJECT

 public:
  // The text's room inside the inner part: from its left and right, from
  // its top under a shown strip and without one, and above its bottom.
  struct Insets {
    int left = 0;
    int right = 0;
    int topUnderStrip = 0;
    int topAlone = 0;
    int bottom = 0;
  };

  // A row with a date strip and the time over a wrapping rich-text label.
  FlashRow(QWidget* parent, Insets insets);
  ~FlashRow() override;

  // Null in a row without a strip.
  QLabel* DateLabel() const { return m_dateLabel; }
  QLabel* TimeLabel() const { return m_timeLabel; }
  // Null in a row whose text is another widget.
  QLabel* ContentLabel() const { return m_contentLabel; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  // A row without a strip whose time stands in a column `time.width` wide
  // at the text room's left, `time.gap` before the text, and whose text is
  // the widget `makeText` makes in the parent it is handed.  The text's
  // height for a width is TextHeight's.
  struct TimeColumn {
    int width = 0;
    int gap = 0;
  };
  FlashRow(QWidget* parent, Insets insets, TimeColumn time, QWidget* (*makeText)(QWidget* parent));

  QWidget* Background() const { return m_background; }
  QWidget* Inner() const { return m_inner; }
  QWidget* TextWidget() const { return m_text; }
  // The text's height at `width`: by default the label's.
  virtual int TextHeight(int width) const;
  // Below the inner part, inside the background: its height, and its parts
  // placed from `top` (the background's coordinates).
  virtual int FooterHeight() const { return 0; }
  virtual void ArrangeFooter(int top) { (void)top; }
  // Places the parts at the row's size; a change of the strip or the footer
  // calls it while the row is shown (a hidden row is placed when it shows).
  void Arrange();
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool StripShown() const;
  int StripHeight() const;
  int TextTop() const;
  // In a row `width` wide: the text's room by the insets, where the text
  // starts in it (past the time's column) and the text's width.
  int TextRoom(int width) const;
  int TextLeft() const;
  int TextWidth(int width) const;
  // The time's height, and the line's that holds the time and the text in
  // a row `width` wide.
  int TimeHeight() const;
  int LineHeight(int width) const;

  const Insets m_insets;
  const TimeColumn m_timeColumn;
  QLabel* m_dateLabel = nullptr;
  QWidget* m_background = nullptr;
  // The inner part and the host of the text and the time: their own
  // widgets in a row whose time lies over its text, the background itself
  // in one whose time stands beside it.
  QWidget* m_inner = nullptr;
  QWidget* m_textHost = nullptr;
  QWidget* m_text = nullptr;
  QLabel* m_contentLabel = nullptr;
  QLabel* m_timeLabel = nullptr;
};
