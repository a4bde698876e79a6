#pragma once

#include <QLabel>
#include <QString>

#include "widgets/Export.h"

class QTextDocument;

// A rich-text label that lays its text out once per text, font and width,
// in a document of its own, and measures, paints and finds its links from
// that layout.  QLabel parses and lays out its document again for each
// height it is asked (three layouts: at its old width, the asked one, and
// back) and on the first paint after each resize (three more).  A wrapped
// text breaks at word ends, and inside a word wider than its line, so the
// whole text shows.  Links answer the mouse as QLabel's do (the pointing
// hand, `linkHovered`, `linkActivated` on a release over the link pressed)
// while the label takes links by the mouse; QLabel's own layout wraps
// only at word ends, so its links would lie elsewhere.  Top, centre or
// bottom alignment and a margin are kept; an indent and a frame are not
// used here.  Meant for rows placed by hand: a layout asking its size hint
// still makes QLabel lay the text out.
class FENNIMOR_EXPORT RichTextLabel : public QLabel {
 public:
  explicit RichTextLabel(QWidget* parent);

  // Rules for the text's own tags (a link's colour), read with each text.
  void SetDocumentStyleSheet(const QString& sheet);

  bool hasHeightForWidth() const override { return wordWrap(); }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  const QTextDocument* LaidOut(int width) const;
  // The laid-out text's top left corner, and its width.
  QPointF TextOrigin(int* width) const;
  bool TakesLinks() const;
  QString LinkAt(const QPoint& pos) const;
  void Hover(const QString& link);

  mutable QTextDocument* m_doc = nullptr;
  mutable QString m_text;
  mutable bool m_textStale = false;
  QString m_sheet;
  QString m_hovered;
  QString m_pressed;
};
