#pragma once
// One flash of a flash column (the mini window's, the overview tile's): an
// optional date strip above a background whose inner part holds the text,
// the time laid over the text's first line (the text's indent leaves it
// room).  The parts are placed by hand, not by layouts: a layout asks the
// rich-text labels their size hints and heights over and over, and each
// asking lays the text out anew (most of what making or re-filling a row
// cost).  A column's own row sets the parts' names, styles and texts, and may
// keep a footer below the inner part.
#include <QWidget>

#include "widgets/Export.h"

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

  FlashRow(QWidget* parent, Insets insets);
  ~FlashRow() override;

  QLabel* DateLabel() const { return m_dateLabel; }
  QLabel* TimeLabel() const { return m_timeLabel; }
  QLabel* ContentLabel() const { return m_contentLabel; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  QWidget* Background() const { return m_background; }
  QWidget* Inner() const { return m_inner; }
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
  int StripHeight() const;
  int TextTop() const;

  const Insets m_insets;
  QLabel* m_dateLabel = nullptr;
  QWidget* m_background = nullptr;
  QWidget* m_inner = nullptr;
  QWidget* m_textHost = nullptr;
  QLabel* m_contentLabel = nullptr;
  QLabel* m_timeLabel = nullptr;
};
