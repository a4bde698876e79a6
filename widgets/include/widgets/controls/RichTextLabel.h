#pragma once

#include <QLabel>
#include <QString>

#include "widgets/Export.h"

class QTextDocument;

// A rich-text label that lays its text out once per text, font and width,
// in a document of its own, and measures and paints from that layout.
// QLabel parses and lays out its document again for each height it is asked
// (three layouts: at its old width, the asked one, and back) and on the
// first paint after each resize (three more).  QLabel's own document is
// filled only when the mouse comes over the text, for the links, which it
// still handles.  Top, centre or bottom alignment and a margin are kept; an
// indent and a frame are not used here.  Meant for rows placed by hand: a
// layout asking its size hint still makes QLabel lay the text out.
class FENNIMOR_EXPORT RichTextLabel : public QLabel {
 public:
  explicit RichTextLabel(QWidget* parent);

  bool hasHeightForWidth() const override { return wordWrap(); }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QTextDocument* LaidOut(int width) const;

  mutable QTextDocument* m_doc = nullptr;
  mutable QString m_text;
};
