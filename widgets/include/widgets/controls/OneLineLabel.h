#pragma once
// Labels of one short line that shape their text once: rows re-filled as a
// column scrolls change such texts often, and QLabel lays them out and
// shapes them again for each paint and size hint.
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

// A label of one plain line that lays its text out once per text and font
// and paints from that layout: QLabel lays the text out and shapes it anew
// on every paint, most of what painting a row's labels cost.  It draws as
// QLabel does (its frame, the text aligned in its contents, indent and
// margin, the colour of its palette's foreground); a label under the mouse
// or disabled, rich or wrapped text and mnemonics are left to QLabel, as
// the colours a style sheet gives by state are found only there.
template <class Label>
class LaidOutLabel : public Label {
 public:
  using Label::Label;

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QTextLine line = LaidOut();
    if (!line.isValid()) {
      Label::paintEvent(event);
      return;
    }
    QPainter painter(this);
    Label::drawFrame(&painter);
    const int margin = Label::margin();
    QRect r = Label::contentsRect().adjusted(margin, margin, -margin, -margin);
    const int align = QStyle::visualAlignment(Qt::LeftToRight, Label::alignment());
    int indent = Label::indent();
    if (indent < 0 && Label::frameWidth()) indent = Label::fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent > 0) {
      if (align & Qt::AlignLeft) r.setLeft(r.left() + indent);
      if (align & Qt::AlignRight) r.setRight(r.right() - indent);
      if (align & Qt::AlignTop) r.setTop(r.top() + indent);
      if (align & Qt::AlignBottom) r.setBottom(r.bottom() - indent);
    }
    const qreal height = line.ascent() + line.descent();
    qreal yoff = 0;
    if (align & Qt::AlignBottom) {
      yoff = r.height() - height;
    } else if (align & Qt::AlignVCenter) {
      yoff = (r.height() - height) / 2;
    }
    qreal xoff = 0;
    if (align & Qt::AlignRight) {
      xoff = r.width() - line.horizontalAdvance();
    } else if (align & Qt::AlignHCenter) {
      xoff = (r.width() - line.horizontalAdvance()) / 2;
    }
    const QRectF bounds(r.x() + xoff, r.y() + yoff, line.naturalTextWidth(), height);
    painter.setPen(QPen(Label::palette().brush(Label::foregroundRole()), painter.pen().widthF()));
    if (!QRectF(r).contains(bounds)) painter.setClipRect(r, Qt::IntersectClip);
    line.draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
  }

 private:
  // The text's one line, laid out for its text and font, or an invalid line
  // when QLabel paints it.
  QTextLine LaidOut() {
    const QString& text = Label::text();
    if (text.isEmpty() || Label::underMouse() || !Label::isEnabled() || Label::wordWrap() || Label::buddy() ||
        text.contains(QLatin1Char('\n')) || Label::textFormat() == Qt::RichText ||
        (Label::textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
      return QTextLine();
    if (!m_layout || m_laidOut != text || m_font != Label::font()) {
      // Laid out as QPainter::drawText lays out a label's line, its glyphs kept.
      m_laidOut = text;
      m_font = Label::font();
      m_layout.reset(new QTextLayout(text, m_font, this));
      QTextOption option;
      option.setTextDirection(Qt::LeftToRight);
      m_layout->setTextOption(option);
      m_layout->setCacheEnabled(true);
      m_layout->beginLayout();
      QTextLine first = m_layout->createLine();
      if (first.isValid()) first.setLineWidth(0x01000000);
      m_layout->endLayout();
    }
    return m_layout->lineCount() == 1 ? m_layout->lineAt(0) : QTextLine();
  }

  std::unique_ptr<QTextLayout> m_layout;
  QString m_laidOut;
  QFont m_font;
};

// A label of one line whose text (a time, a count) never changes its
// height, nor, at a fixed width, its size hints: they are asked once per
// font and margins, told by the events that change them (asking the margins
// each time walks up to the window).
// QLabel measures its text again after each change, and the row's layout
// asks as it is shown; a row re-filled as the page scrolls changes three
// such texts, and their measuring was most of showing it.
template <class Label>
class OneLineLabel : public LaidOutLabel<Label> {
 public:
  using LaidOutLabel<Label>::LaidOutLabel;

  QSize sizeHint() const override {
    Refresh();
    return m_hint;
  }
  QSize minimumSizeHint() const override {
    Refresh();
    return m_minimumHint;
  }
  // An unwrapped line's height, whatever its width.
  int heightForWidth(int width) const override {
    if (Label::wordWrap()) return Label::heightForWidth(width);
    if (m_height < 0) m_height = Label::heightForWidth(width);
    return m_height;
  }

 protected:
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::FontChange:
      case QEvent::ContentsRectChange:
      case QEvent::StyleChange:
        m_hint = QSize();
        m_height = -1;
        break;
      default:
        break;
    }
    return LaidOutLabel<Label>::event(event);
  }

 private:
  void Refresh() const {
    const bool empty = Label::text().isEmpty();
    if (m_hint.isValid() && empty == m_empty) return;
    m_empty = empty;
    m_hint = Label::sizeHint();
    m_minimumHint = Label::minimumSizeHint();
  }

  mutable QSize m_hint;
  mutable QSize m_minimumHint;
  mutable bool m_empty = false;
  mutable int m_height = -1;
};
