/*
 * Shows as much of a text as fits and ends it with an ellipsis when it is cut. The full text is
 * kept in m_fullText, and ElideText derives the shown one from it again after each change, so
 * widening the label brings the text back. QLabel's own text() therefore returns the shortened or
 * marked up version.
 */
#include "widgets/controls/ElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

ElidedLabel::ElidedLabel(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) {
  setMinimumWidth(0);
  setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetFullText(const QString& text) {
  m_fullText = text;
  ElideText();
}

void ElidedLabel::SetContentText(const QString& text) { SetFullText(text); }

void ElidedLabel::SetTextLimitShrink(const QString& text, int limit) {
  // A text 80 pixels wide with a limit of 120 gives a minimum of 80; one of 300 gives 120.
  setMinimumWidth(qMin(fontMetrics().horizontalAdvance(text), limit));
  SetFullText(text);
}

void ElidedLabel::SetTextLimitExpand(const QString& text) {
  setMaximumWidth(fontMetrics().horizontalAdvance(text));
  SetFullText(text);
}

void ElidedLabel::SetLineSpacing(const QString& spacing) {
  m_lineSpacing = spacing;
  ElideText();
}

void ElidedLabel::SetLineNum(int lines) {
  m_lineNum = lines;
  ElideText();
}

void ElidedLabel::SetUrl(const QString& url) { m_url = url; }

QString ElidedLabel::GetUrl() { return m_url; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  ElideText();
}

// Runs when the text, the line settings or the size change; painting only
// shows the result.
void ElidedLabel::ElideText() {
  // Treats the lines as one long strip: 3 lines at width 200 give 600, less 20, so 580 pixels.
  int available = width() * m_lineNum;
  if (m_lineNum > 1) available -= 20;
  const QFontMetrics metrics = fontMetrics();
  const bool elided = metrics.horizontalAdvance(m_fullText) > available;
  const QString shown = elided ? metrics.elidedText(m_fullText, Qt::ElideRight, available) : m_fullText;

  if (m_lineSpacing.isEmpty()) {
    setTextFormat(Qt::PlainText);
    setText(shown);
    return;
  }
  // The spacing needs paragraph markup, so the text itself must be escaped.
  setTextFormat(Qt::RichText);
  if (elided) {
    // m_lineSpacing goes into the markup unescaped, so it has to be a plain CSS value.
    setText(QString("<p style='line-height:%1'>%2</p>").arg(m_lineSpacing, shown.toHtmlEscaped()));
  } else {
    setText(QString("<p style='margin:%1'>%2</p>").arg(m_lineSpacing, m_fullText.toHtmlEscaped()));
  }
}
