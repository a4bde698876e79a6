#include "widgets/controls/LineEditPrompt.h"

#include "Prompt.h"

LineEditPrompt::LineEditPrompt(QWidget* parent) : QLineEdit(parent) { Init(); }

LineEditPrompt::LineEditPrompt(const QString& text, QWidget* parent) : QLineEdit(text, parent) { Init(); }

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
