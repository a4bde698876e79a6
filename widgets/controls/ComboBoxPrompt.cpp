/*
 * Extends a combo box with a placeholder label, shown while the current text is empty, and with a
 * timed hint in a separate window. The hint's state lives in m_prompt and m_promptTimer, which the
 * shared field prompt functions work on for showing, hiding and timeout.
 */
#include "widgets/controls/ComboBoxPrompt.h"

#include <QLabel>

#include "Prompt.h"

ComboBoxPrompt::ComboBoxPrompt(QWidget* parent)
    : QComboBox(parent), m_placeholder(new QLabel(this)) {
  m_placeholder->setObjectName("ComboBoxPrompt_PlaceholderLabel");
  m_placeholder->setStyleSheet(
      "QLabel#ComboBoxPrompt_PlaceholderLabel{margin-top: 7px;background-color:transparent;font-size:15px; "
      "color: #8c9095;}");
  // Closing the box deletes it, so it has to be created with new.
  setAttribute(Qt::WA_DeleteOnClose, true);
  connect(&m_promptTimer, &QTimer::timeout, this, &ComboBoxPrompt::TimeOutSlots);
  connect(this, &QComboBox::currentTextChanged, this, &ComboBoxPrompt::slotOnCurrentTextChanged);
}

ComboBoxPrompt::~ComboBoxPrompt() {
  // The hint is a top-level window without parent; it goes with its field.
  delete m_prompt.data();
}

void ComboBoxPrompt::ShowPrompt(const QString& firstText, const QString& text, int msc) {
  ShowFieldPrompt(this, m_promptTimer, m_prompt, firstText, text, msc);
}

void ComboBoxPrompt::HidePrompt() {
  HideFieldPrompt(m_promptTimer, m_prompt);
}

void ComboBoxPrompt::setPlaceholderText(QString& text) { m_placeholder->setText(text); }

void ComboBoxPrompt::TimeOutSlots() {
  FieldPromptTimedOut(m_promptTimer, m_prompt);
}

void ComboBoxPrompt::mousePressEvent(QMouseEvent* event) {
  // The hint goes first, because the base handler may open the popup.
  HidePrompt();
  QComboBox::mousePressEvent(event);
}

void ComboBoxPrompt::slotOnCurrentTextChanged(const QString& text) { m_placeholder->setVisible(text.isEmpty()); }
