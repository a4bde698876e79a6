#include "widgets/controls/LineEditPrompt.h"

#include <QEvent>
#include <QPalette>

#include "Prompt.h"

namespace {

// The account box's placeholder colour: a hint never reads as typed text.
const QColor kPlaceholderColour(0x8c, 0x90, 0x95);

}  // namespace

LineEditPrompt::LineEditPrompt(QWidget* parent) : QLineEdit(parent) { Init(); }

LineEditPrompt::~LineEditPrompt() {
  // The tip is a top-level window without parent; it goes with its field.
  delete m_prompt.data();
}

void LineEditPrompt::Init() {
  setAttribute(Qt::WA_DeleteOnClose, true);
  connect(&m_promptTimer, &QTimer::timeout, this, &LineEditPrompt::TimeOutSlots);
}

void LineEditPrompt::ShowPrompt(const QString& firstText, const QString& text, int msc) {
  ShowFieldPrompt(this, m_promptTimer, m_prompt, firstText, text, msc);
}

void LineEditPrompt::HidePrompt() {
  HideFieldPrompt(m_promptTimer, m_prompt);
}

void LineEditPrompt::TimeOutSlots() {
  FieldPromptTimedOut(m_promptTimer, m_prompt);
}

void LineEditPrompt::mousePressEvent(QMouseEvent* event) {
  HidePrompt();
  QLineEdit::mousePressEvent(event);
}

bool LineEditPrompt::event(QEvent* event) {
  const bool handled = QLineEdit::event(event);
  // A style sheet's text colour reaches the placeholder too; set back after
  // every polish and palette change.
  switch (event->type()) {
    case QEvent::Polish:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
      KeepPlaceholderGrey();
      break;
    default:
      break;
  }
  return handled;
}

void LineEditPrompt::KeepPlaceholderGrey() {
  QPalette p = palette();
  bool same = true;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    if (p.color(group, QPalette::PlaceholderText) != kPlaceholderColour) same = false;
    p.setColor(group, QPalette::PlaceholderText, kPlaceholderColour);
  }
  if (!same) setPalette(p);
}
