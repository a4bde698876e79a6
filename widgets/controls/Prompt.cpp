/*
 * Shows a picture-shaped tip beside an input field for a limited time. The field's owner keeps the
 * timer and the tip pointer and passes both to the free functions: showing creates or reuses the
 * tip and starts the timer, and hiding or timing out stops the timer and only hides the tip, so
 * the next prompt can reuse it.
 */
#include "Prompt.h"
#include "widgets/framework/FennimorUtil.h"

#include <QBitmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include "base/TimeScale.h"

Prompt::Prompt(const QString& firstText, const QString& text, QWidget* parent)
    : QWidget(parent), m_firstText(firstText), m_text(text) {
  setObjectName("Prompt");
  Build();
  // Closing deletes the tip, while hiding keeps it; a QPointer held by the owner turns null on
  // deletion, and ShowFieldPrompt then builds a new one.
  setAttribute(Qt::WA_DeleteOnClose, true);
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
}

Prompt::~Prompt() = default;

void Prompt::Build() {
  m_background = std::make_unique<QPixmap>(":/prompt/Resources/prompt.png");
  // The widget takes the bubble's shape.
  setFixedSize(m_background->size());
  setMask(m_background->mask());

  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  column->addSpacing(11);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->setContentsMargins(9, 0, 0, 0);
  m_labelText = new QLabel(this);
  m_labelText->setObjectName("LabelText");
  m_labelText->setStyleSheet("font-size:12px;");
  m_labelText->setText(m_text);
  row->addWidget(m_labelText);
  column->addLayout(row);
}

void Prompt::SetText(const QString& text) {
  m_text = text;
  m_labelText->setText(text);
}

void Prompt::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, 0, m_background->width(), m_background->height()), QBrush(*m_background));
}

void ShowFieldPrompt(QWidget* field, QTimer& timer, QPointer<Prompt>& tip, const QString& firstText,
                     const QString& text, int msc) {
  timer.setInterval(static_cast<int>(base::ScaledMs(msc).count()));
  // Starting a running timer restarts it, so a repeated prompt gets its full time.
  timer.start();
  if (tip) {
    tip->SetText(text);
  } else {
    tip = new Prompt(firstText, text, nullptr);
  }
  tip->show();
  // The tip overlaps the field's bottom edge by two pixels. The screen correction must follow this
  // move, since it works on the final position.
  tip->move(field->mapToGlobal(QPoint(5, field->height() - 2)));
  FennimorUtil::KeepWidgetOnScreen(tip);
  field->setFocus();
}

void HideFieldPrompt(QTimer& timer, Prompt* tip) {
  if (timer.isActive()) timer.stop();
  if (tip) tip->hide();
}

void FieldPromptTimedOut(QTimer& timer, Prompt* tip) {
  if (!tip) return;
  tip->hide();
  timer.stop();
}
