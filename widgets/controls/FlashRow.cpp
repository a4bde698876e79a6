#include "widgets/controls/FlashRow.h"

#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

#include "widgets/controls/OneLineLabel.h"
#include "widgets/controls/RichTextLabel.h"
#include "widgets/framework/ResizableFramelessWidget.h"

namespace {
// The skin's colour of links.
const char kLinkColour[] = "#1d6ff2";

QWidget* WrappingLabel(QWidget* parent) {
  auto* label = new RichTextLabel(parent);
  label->setWordWrap(true);
  return label;
}
}  // namespace

// Where the parts lie:
//   the date strip   (0, 0, width, its height), while shown
//   the background   the rest; in it the inner part above the footer, and in
//                    that the text's room by the insets, the time lying over
//                    the text or standing in its column at the room's left.
FlashRow::FlashRow(QWidget* parent, Insets insets) : FlashRow(parent, insets, TimeColumn{}, &WrappingLabel) {
  // The window sees their mouse events (a frameless window's edges).
  for (QWidget* w : {static_cast<QWidget*>(m_dateLabel), m_inner, m_textHost, m_text,
                     static_cast<QWidget*>(m_timeLabel)})
    ResizableFramelessWidget::SetEventFilterToTopParent(w);
}

FlashRow::FlashRow(QWidget* parent, Insets insets, TimeColumn time, QWidget* (*makeText)(QWidget* parent))
    : QWidget(parent), m_insets(insets), m_timeColumn(time) {
  const bool overlaid = m_timeColumn.width <= 0;
  if (overlaid) m_dateLabel = new QLabel(this);
  m_background = new QWidget(this);
  if (overlaid) {
    m_inner = new QWidget(m_background);
    m_inner->setAttribute(Qt::WA_TranslucentBackground);
    m_textHost = new QWidget(m_inner);
  } else {
    m_inner = m_textHost = m_background;
  }
  m_text = makeText(m_textHost);
  m_contentLabel = qobject_cast<QLabel*>(m_text);
  // The rows are dark: links take the skin's link colour, not rich text's
  // pure blue.
  const QString links = QStringLiteral("a{color:%1;}").arg(QLatin1String(kLinkColour));
  if (auto* label = dynamic_cast<RichTextLabel*>(m_text))
    label->SetDocumentStyleSheet(links);
  else if (auto* edit = qobject_cast<QTextEdit*>(m_text))
    edit->document()->setDefaultStyleSheet(links);
  // The time is one unwrapped line whose markup is the same on every row:
  // its digits never change its height, asked once per font.
  m_timeLabel = new OneLineLabel<RichTextLabel>(m_textHost);
  m_timeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Over the text, the time lies above it.
  if (overlaid) m_timeLabel->raise();
}

FlashRow::~FlashRow() = default;

bool FlashRow::StripShown() const { return m_dateLabel && !m_dateLabel->isHidden(); }

int FlashRow::StripHeight() const { return StripShown() ? m_dateLabel->minimumHeight() : 0; }

int FlashRow::TextTop() const { return StripShown() ? m_insets.topUnderStrip : m_insets.topAlone; }

int FlashRow::TextHeight(int width) const { return m_contentLabel ? m_contentLabel->heightForWidth(width) : 0; }

int FlashRow::TimeHeight() const { return m_timeLabel->sizeHint().height(); }

int FlashRow::TextRoom(int width) const { return std::max(0, width - m_insets.left - m_insets.right); }

int FlashRow::TextLeft() const { return m_timeColumn.width > 0 ? m_timeColumn.width + m_timeColumn.gap : 0; }

int FlashRow::TextWidth(int width) const { return std::max(0, TextRoom(width) - TextLeft()); }

int FlashRow::LineHeight(int width) const {
  // Over the text, the time is as tall as its line is in the text's room.
  const int time = m_timeColumn.width > 0 ? TimeHeight() : m_timeLabel->heightForWidth(TextRoom(width));
  return std::max(TextHeight(TextWidth(width)), time);
}

int FlashRow::heightForWidth(int width) const {
  return StripHeight() + TextTop() + LineHeight(width) + m_insets.bottom + FooterHeight();
}

QSize FlashRow::sizeHint() const {
  const int width = std::max(this->width(), 100);
  return QSize(width, heightForWidth(width));
}

void FlashRow::Arrange() {
  const int w = width();
  const int strip = StripHeight();
  const int inner = std::max(0, height() - strip - FooterHeight());
  const int line = std::max(0, inner - TextTop() - m_insets.bottom);
  if (strip > 0) PlaceWidget(m_dateLabel, QRect(0, 0, w, strip));
  PlaceWidget(m_background, QRect(0, strip, w, height() - strip));
  if (m_timeColumn.width <= 0) {
    PlaceWidget(m_inner, QRect(0, 0, w, inner));
    const QRect textRect(0, 0, TextRoom(w), line);
    PlaceWidget(m_textHost, textRect.translated(m_insets.left, TextTop()));
    PlaceWidget(m_text, textRect);
    PlaceWidget(m_timeLabel, textRect);
  } else {
    // The time keeps its own height at the line's top; a text shorter than
    // the line stands in its middle.
    const int top = TextTop();
    PlaceWidget(m_timeLabel, QRect(m_insets.left, top, m_timeColumn.width, std::min(line, TimeHeight())));
    const int textWidth = TextWidth(w);
    const int text = std::min(line, TextHeight(textWidth));
    PlaceWidget(m_text, QRect(m_insets.left + TextLeft(), top + (line - text) / 2, textWidth, text));
  }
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
