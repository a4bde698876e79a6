#include "widgets/controls/FlashRow.h"

#include <QLabel>

#include <algorithm>

#include "widgets/controls/OneLineLabel.h"
#include "widgets/controls/RichTextLabel.h"
#include "widgets/framework/ResizableFramelessWidget.h"

// Where the parts lie:
//   the date strip   (0, 0, width, its height), while shown
//   the background   the rest; in it the inner part above the footer, and in
//                    that the text's room by the insets, the time lying over
//                    the text.
FlashRow::FlashRow(QWidget* parent, Insets insets) : QWidget(parent), m_insets(insets) {
  m_dateLabel = new QLabel(this);
  m_background = new QWidget(this);
  m_inner = new QWidget(m_background);
  m_inner->setAttribute(Qt::WA_TranslucentBackground);
  m_textHost = new QWidget(m_inner);
  m_contentLabel = new RichTextLabel(m_textHost);
  m_contentLabel->setWordWrap(true);
  // The time is one unwrapped line whose markup is the same on every row:
  // its digits never change its height, asked once per font.
  m_timeLabel = new OneLineLabel<RichTextLabel>(m_textHost);
  m_timeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The time lies above the text.
  m_timeLabel->raise();
  // The window sees their mouse events (a frameless window's edges).
  for (QWidget* w : {static_cast<QWidget*>(m_dateLabel), m_inner, m_textHost, static_cast<QWidget*>(m_contentLabel),
                     static_cast<QWidget*>(m_timeLabel)})
    ResizableFramelessWidget::SetEventFilterToTopParent(w);
}

FlashRow::~FlashRow() = default;

int FlashRow::StripHeight() const { return m_dateLabel->isHidden() ? 0 : m_dateLabel->minimumHeight(); }

int FlashRow::TextTop() const { return m_dateLabel->isHidden() ? m_insets.topAlone : m_insets.topUnderStrip; }

int FlashRow::heightForWidth(int width) const {
  const int textWidth = std::max(0, width - m_insets.left - m_insets.right);
  const int text = std::max(m_contentLabel->heightForWidth(textWidth), m_timeLabel->heightForWidth(textWidth));
  return StripHeight() + TextTop() + text + m_insets.bottom + FooterHeight();
}

QSize FlashRow::sizeHint() const {
  const int width = std::max(this->width(), 100);
  return QSize(width, heightForWidth(width));
}

void FlashRow::Arrange() {
  const int w = width();
  const int strip = StripHeight();
  const int inner = std::max(0, height() - strip - FooterHeight());
  const int text = std::max(0, inner - TextTop() - m_insets.bottom);
  if (strip > 0) m_dateLabel->setGeometry(0, 0, w, strip);
  m_background->setGeometry(0, strip, w, height() - strip);
  m_inner->setGeometry(0, 0, w, inner);
  const QRect textRect(0, 0, std::max(0, w - m_insets.left - m_insets.right), text);
  m_textHost->setGeometry(textRect.translated(m_insets.left, TextTop()));
  m_contentLabel->setGeometry(textRect);
  m_timeLabel->setGeometry(textRect);
  ArrangeFooter(inner);
}

void FlashRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

void FlashRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Arrange();
}
