#include "widgets/controls/RichTextLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextOption>
#include <QtMath>

#include <algorithm>

RichTextLabel::RichTextLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::RichText); }

void RichTextLabel::SetDocumentStyleSheet(const QString& sheet) {
  if (sheet == m_sheet) return;
  m_sheet = sheet;
  if (!m_doc) return;
  m_doc->setDefaultStyleSheet(m_sheet);
  // The sheet is read when a text is set: the text goes in again.
  m_textStale = true;
  update();
}

int RichTextLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const int inset = 2 * margin();
  const QTextDocument* doc = LaidOut(width - m.left() - m.right() - inset);
  return qCeil(doc->size().height()) + m.top() + m.bottom() + inset;
}

QPointF RichTextLabel::TextOrigin(int* width) const {
  const QRect cr = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const QTextDocument* doc = LaidOut(cr.width());
  const qreal height = doc->documentLayout()->documentSize().height();
  qreal top = cr.y();
  if (alignment() & Qt::AlignVCenter)
    top += std::max((cr.height() - height) / 2, qreal(0));
  else if (alignment() & Qt::AlignBottom)
    top += std::max(cr.height() - height, qreal(0));
  *width = cr.width();
  return QPointF(cr.x(), top);
}

void RichTextLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  int width = 0;
  const QPointF origin = TextOrigin(&width);
  const QTextDocument* doc = LaidOut(width);
  // The colours QLabel gives its document: the text in the label's own.
  QStyleOption option;
  option.initFrom(this);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = option.palette;
  if (foregroundRole() != QPalette::Text && isEnabled())
    context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
  painter.translate(origin);
  painter.setClipRect(QRectF(0, 0, width, contentsRect().height() - 2 * margin()));
  doc->documentLayout()->draw(&painter, context);
}

bool RichTextLabel::TakesLinks() const { return textInteractionFlags() & Qt::LinksAccessibleByMouse; }

QString RichTextLabel::LinkAt(const QPoint& pos) const {
  int width = 0;
  const QPointF origin = TextOrigin(&width);
  return LaidOut(width)->documentLayout()->anchorAt(QPointF(pos) - origin);
}

void RichTextLabel::Hover(const QString& link) {
  if (link == m_hovered) return;
  m_hovered = link;
  if (link.isEmpty())
    unsetCursor();
  else
    setCursor(Qt::PointingHandCursor);
  emit linkHovered(link);
}

// The links are found in the label's own layout.  As QLabel does, a press
// goes on to the row and a move or release stays.
void RichTextLabel::mouseMoveEvent(QMouseEvent* event) {
  if (!TakesLinks()) return QLabel::mouseMoveEvent(event);
  Hover(LinkAt(event->pos()));
}

void RichTextLabel::mousePressEvent(QMouseEvent* event) {
  if (!TakesLinks()) return QLabel::mousePressEvent(event);
  m_pressed = event->button() == Qt::LeftButton ? LinkAt(event->pos()) : QString();
  event->ignore();
}

void RichTextLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (!TakesLinks()) return QLabel::mouseReleaseEvent(event);
  const QString pressed = m_pressed;
  m_pressed.clear();
  if (event->button() == Qt::LeftButton && !pressed.isEmpty() && LinkAt(event->pos()) == pressed)
    emit linkActivated(pressed);
}

void RichTextLabel::leaveEvent(QEvent* event) {
  Hover(QString());
  QLabel::leaveEvent(event);
}

const QTextDocument* RichTextLabel::LaidOut(int width) const {
  if (!m_doc) {
    m_doc = new QTextDocument(const_cast<RichTextLabel*>(this));
    m_doc->setUndoRedoEnabled(false);
    m_doc->setDocumentMargin(0);
    m_doc->setDefaultStyleSheet(m_sheet);
  }
  // A new text goes in last, laid out once at the settings below; these
  // lay out whatever text is there, so they come only on a change, and
  // before a new text the old one goes first.  A new text at the same
  // settings (a row re-filled) replaces the old one in one step.
  const bool newText = m_textStale || text() != m_text;
  QTextOption option(alignment());
  option.setWrapMode(wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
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
    m_textStale = false;
    m_doc->setHtml(m_text);
  }
  return m_doc;
}
