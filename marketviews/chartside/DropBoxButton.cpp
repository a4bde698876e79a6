/*
 * A drop-down made of a read-only text field, a button and a menu. AddItem ties each text to a
 * value; picking an entry, calling Select or clicking the field reports that value through
 * CurrentSelected. A ButtonState property drives the look: 0 at rest, 1 under the mouse, 2
 * selected. State 2 outlasts the mouse leaving, until SetButtonState is called with another value.
 */
#include "marketviews/chartside/DropBoxButton.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVariant>

DropBoxButton::DropBoxButton(QWidget* parent) : QWidget(parent) {
  auto* inner = new QHBoxLayout;
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  m_edit = new QLineEdit;
  m_button = new QPushButton;
  connect(m_button, &QPushButton::clicked, this, &DropBoxButton::DropDown);
  // The field is disabled and takes no focus, so clicks on it are picked up in eventFilter, which
  // runs before the field's own handling.
  m_edit->installEventFilter(this);
  m_edit->setFixedHeight(25);
  m_edit->setReadOnly(true);
  m_edit->setContextMenuPolicy(Qt::NoContextMenu);
  m_edit->setSelection(0, 0);
  m_edit->setCursorPosition(0);
  m_edit->setEnabled(false);
  m_edit->setObjectName("DropBoxLineEdit");
  m_edit->setCursor(Qt::ArrowCursor);
  m_edit->setFocusPolicy(Qt::NoFocus);
  m_button->setFixedSize(25, 25);
  m_button->setObjectName("DropBoxButton");
  inner->addWidget(m_edit);
  inner->addWidget(m_button);
  m_menu = new QMenu(this);
  m_menu->setObjectName("DropBoxMenu");
  m_menu->setContentsMargins(0, 0, 0, 0);
  m_frame = new QWidget;
  m_frame->setObjectName("FrameWidget");
  m_frame->setLayout(inner);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(m_frame);
}

DropBoxButton::~DropBoxButton() = default;

void DropBoxButton::DropDown() {
  m_menu->setFixedWidth(width());
  // exec blocks until the menu closes, so a chosen entry is handled by OnItemTriggered before this
  // returns.
  m_menu->exec(m_edit->mapToGlobal(QPoint(0, m_edit->height() - 2)));
}

void DropBoxButton::AddItem(const QString& text, int value) {
  // The text is the key: a repeated text is ignored even with a new value. Values should be unique
  // too, as Select reaches only the last action stored for one.
  if (m_values.contains(text)) return;
  m_values.insert(text, value);
  QAction* action = m_menu->addAction(text);
  m_actions.insert(value, action);
  connect(action, &QAction::triggered, this, &DropBoxButton::OnItemTriggered);
}

void DropBoxButton::SetText(const QString& text) { m_edit->setText(text); }

QString DropBoxButton::Text() const { return m_edit->text(); }

void DropBoxButton::SetButtonState(int state) {
  m_edit->setProperty("ButtonState", state);
  m_button->setProperty("ButtonState", state);
  m_frame->setProperty("ButtonState", state);
  // Changing a property does not restyle a widget by itself; setting the sheet again makes
  // selectors on ButtonState match anew.
  setStyleSheet(styleSheet());
}

int DropBoxButton::ButtonState() const { return m_edit->property("ButtonState").toInt(); }

void DropBoxButton::Select(int value) {
  // Takes the same path as a user's pick, signal included; an unknown value does nothing.
  if (QAction* action = m_actions.value(value)) action->trigger();
}

void DropBoxButton::OnItemTriggered() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  // Set before the signal, so a listener calling Text() reads the new entry. State 2 comes after
  // it and overrides any state a listener sets.
  m_edit->setText(action->text());
  emit CurrentSelected(m_values.value(action->text()));
  SetButtonState(2);
}

bool DropBoxButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edit) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      SetButtonState(2);
      // Clicking the field selects the shown entry again without opening the menu; a text that
      // matches no entry reports 0.
      emit CurrentSelected(m_values.value(m_edit->text(), 0));
    } else if (event->type() == QEvent::MouseMove) {
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DropBoxButton::enterEvent(QEvent* event) {
  if (ButtonState() != 2) SetButtonState(1);
  QWidget::enterEvent(event);
}

void DropBoxButton::leaveEvent(QEvent* event) {
  if (ButtonState() != 2) SetButtonState(0);
  QWidget::leaveEvent(event);
}
