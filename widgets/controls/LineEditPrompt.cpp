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
  m_promptTimer.setInterval(msc);
  m_promptTimer.start();
  if (m_prompt) {
    m_prompt->SetText(text);
  } else {
    m_prompt = new Prompt(firstText, text, nullptr);
  }
  m_prompt->show();
  m_prompt->move(mapToGlobal(QPoint(5, height() - 2)));
  setFocus();
}

void LineEditPrompt::HidePrompt() {
  if (m_promptTimer.isActive()) m_promptTimer.stop();
  if (m_prompt) m_prompt->hide();
}

void LineEditPrompt::TimeOutSlots() {
  if (!m_prompt) return;
  m_prompt->hide();
  m_promptTimer.stop();
}

void LineEditPrompt::mousePressEvent(QMouseEvent* event) {
  HidePrompt();
  QLineEdit::mousePressEvent(event);
}
