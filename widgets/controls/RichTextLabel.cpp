#include "widgets/controls/RichTextLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextOption>
#include <QtMath>

#include <algorithm>

RichTextLabel::RichTextLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::RichText); }

int RichTextLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const int inset = 2 * margin();
  const QTextDocument* doc = LaidOut(width - m.left() - m.right() - inset);
  return qCeil(doc->size().height()) + m.top() + m.bottom() + inset;
}

void RichTextLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect cr = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const QTextDocument* doc = LaidOut(cr.width());
  const qreal height = doc->documentLayout()->documentSize().height();
  qreal top = cr.y();
  if (alignment() & Qt::AlignVCenter)
    top += std::max((cr.height() - height) / 2, qreal(0));
  else if (alignment() & Qt::AlignBottom)
    top += std::max(cr.height() - height, qreal(0));
  // The colours QLabel gives its document: the text in the label's own.
  QStyleOption option;
  option.initFrom(this);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = option.palette;
  if (foregroundRole() != QPalette::Text && isEnabled())
    context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
  painter.translate(cr.x(), top);
  painter.setClipRect(QRectF(0, 0, cr.width(), cr.height()));
  doc->documentLayout()->draw(&painter, context);
}

const QTextDocument* RichTextLabel::LaidOut(int width) const {
  if (!m_doc) {
    m_doc = new QTextDocument(const_cast<RichTextLabel*>(this));
    m_doc->setUndoRedoEnabled(false);
    m_doc->setDocumentMargin(0);
  }
  // A new text goes in last, laid out once at the settings below; these
  // lay out whatever text is there, so they come only on a change, and
  // before a new text the old one goes first.  A new text at the same
  // settings (a row re-filled) replaces the old one in one step.
  const bool newText = text() != m_text;
  QTextOption option(alignment());
  option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
  const QTextOption& now = m_doc->defaultTextOption();
  const bool newFont = m_doc->defaultFont() != font();
  const bool newOption = now.alignment() != option.alignment() || now.wrapMode() != option.wrapMode();
  const qreal textWidth = wordWrap() ? std::max(0, width) : -1;
  const bool newWidth = m_doc->textWidth() != textWidth;
  if (newText && (newFont || newOption || newWidth)) m_doc->clear();
  if (newFont) m_doc->setDefaultFont(font());
  if (newOption) m_doc->setDefaultTextOption(option);
  if (newWidth) m_doc->setTextWidth(textWidth);
  if (newText) {
    m_text = text();
    m_doc->setHtml(m_text);
  }
  return m_doc;
}
