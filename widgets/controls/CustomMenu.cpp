/*
 * Builds menu entries out of real controls. A CCustomAction creates a label, radio button or push
 * button inside a control widget and turns the control's own signal into CustomClicked, passing
 * itself along. SetInfo gives it ids and text, and the control widget moves into the menu when the
 * menu asks for it through createWidget.
 */
#include "CustomMenu.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

CComboxMenu::CComboxMenu(QWidget* parent) : QMenu(parent) {}

void CComboxMenu::enterEvent(QEvent* event) { QMenu::enterEvent(event); }

void CComboxMenu::leaveEvent(QEvent* event) { QMenu::leaveEvent(event); }

CCustomLabel::CCustomLabel(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

CCustomLabel::CCustomLabel(const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags) {}

void CCustomLabel::mousePressEvent(QMouseEvent* event) {
  emit Clicked();
  QLabel::mousePressEvent(event);
}

CCustomAction::CCustomAction(int kind, QObject* parent) : QWidgetAction(parent), m_kind(kind) {
  setObjectName("CCustomAction");
  m_controlWidget = new QWidget();
  m_controlWidget->setObjectName("CustomActionWidget");
  QHBoxLayout* layout = new QHBoxLayout(m_controlWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  switch (kind) {
    case LabelKind:
      m_label = new CCustomLabel(m_controlWidget);
      m_label->setObjectName("CustomLabelText");
      layout->addWidget(m_label);
      connect(m_label, &CCustomLabel::Clicked, this, [this] { emit CustomClicked(this); });
      break;
    case RadioKind:
      m_radio = new QRadioButton(m_controlWidget);
      layout->addWidget(m_radio);
      // toggled fires on unchecking as well as on checking. Each radio has its own control widget
      // as parent, so Qt does not make the radios of different actions exclusive by itself.
      connect(m_radio, &QRadioButton::toggled, this, [this] { emit CustomClicked(this); });
      break;
    case ButtonKind:
      m_button = new QPushButton(m_controlWidget);
      m_button->setObjectName("ButtonText");
      layout->addWidget(m_button);
      connect(m_button, &QPushButton::clicked, this, [this] { emit CustomClicked(this); });
      break;
    default:
      break;
  }
}

CCustomAction::~CCustomAction() {
  // Handed to a menu, the control widget belongs to it; otherwise it is ours.
  if (m_controlWidget && !m_controlWidget->parent()) delete m_controlWidget;
}

void CCustomAction::SetInfo(const QString& id, const QString& parentId, const QString& name) {
  // Text that is not a decimal number becomes id 0.
  m_id = id.toInt();
  m_parentId = parentId.toInt();
  m_text = name;
  if (m_radio) m_radio->setText(m_text);
  if (m_label) m_label->setText(m_text);
  if (m_button) m_button->setText(m_text);
}

// Hands out the one control widget instead of a new one per call, so an action can show its
// control in only one menu at a time. For PlainKind the base returns no widget, and the menu draws
// the entry.
QWidget* CCustomAction::createWidget(QWidget* parent) {
  if (m_kind == PlainKind) return QWidgetAction::createWidget(parent);
  m_controlWidget->setParent(parent);
  return m_controlWidget;
}
