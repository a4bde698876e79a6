/*
 * Provides a tab strip over a stack of pages, with an optional date control at the right end of
 * the strip. Buttons are added first, and pages are then tied to a given button or to the one
 * added last. Checking a button raises its widget page, and a callback page is told when its
 * button is checked or unchecked. Mouse presses are reported separately through an event filter,
 * independent of the checked state.
 */
#include "marketviews/chartside/ToolbarWidget.h"

#include <QButtonGroup>
#include <QEvent>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "marketviews/chartside/BarWidgetCallback.h"
#include "marketviews/chartside/DropDataControl.h"

ToolBarButton::ToolBarButton(int id, QWidget* parent) : QPushButton(parent), m_id(id) {
  // Registering the pointer type lets it travel as an argument in queued signals.
  qRegisterMetaType<ToolBarButton*>("ToolBarButton*");
  setCheckable(true);
  setFlat(true);
  // A click never unchecks the tab.
  connect(this, &QPushButton::clicked, this, [this] { setChecked(true); });
}

ToolBarButton::~ToolBarButton() = default;

// A QButtonGroup is exclusive by default, so checking one button unchecks the previous one and
// OnButtonToggled runs for both.
ToolbarWidget::ToolbarWidget(QWidget* parent) : QWidget(parent), m_group(new QButtonGroup) {
  setMinimumSize(300, 165);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* title = new QWidget(this);
  title->setObjectName("ToolbarTitle");
  title->setFixedHeight(22);
  m_titleRow = new QHBoxLayout(title);
  m_titleRow->setContentsMargins(0, 0, 8, 0);
  m_buttonRow = new QHBoxLayout;
  m_buttonRow->setContentsMargins(6, 1, 0, 1);
  m_buttonRow->setSpacing(5);
  m_titleRow->addLayout(m_buttonRow);
  // The stretch keeps the buttons on the left and whatever is added later, such as the date
  // control, on the right.
  m_titleRow->addStretch(1);

  auto* window = new QWidget(this);
  window->setObjectName("ToolbarWindow");
  auto* windowLayout = new QVBoxLayout(window);
  windowLayout->setContentsMargins(0, 0, 0, 0);
  windowLayout->setSpacing(0);
  m_stack = new QStackedLayout;
  windowLayout->addLayout(m_stack);

  layout->addWidget(title);
  layout->addWidget(window);
}

ToolbarWidget::~ToolbarWidget() = default;

// Ids are unique: a second button with a known id is refused with null. The button enters m_pages
// without a page at once, because the event filter recognises buttons by that map.
ToolBarButton* ToolbarWidget::AddButton(const QString& text, int id) {
  for (ToolBarButton* button : m_pages.keys()) {
    if (button->GetId() == id) return nullptr;
  }
  auto* button = new ToolBarButton(id, this);
  connect(button, &QPushButton::toggled, this, &ToolbarWidget::OnButtonToggled);
  button->setFixedSize(70, 20);
  button->setText(text);
  button->installEventFilter(this);
  m_group->addButton(button);
  m_pages.insert(button, nullptr);
  m_buttonRow->addWidget(button);
  m_last = button;
  return button;
}

bool ToolbarWidget::AddPage(QWidget* page, ToolBarButton* button) {
  // Without a button the page goes to the one added last; if there is none yet, the call fails and
  // the page is not taken.
  if (!button) button = m_last;
  if (!button) return false;
  m_pages[button] = page;
  m_stack->addWidget(page);
  return true;
}

bool ToolbarWidget::AddCallbackPage(BarWidgetCallback* page, ToolBarButton* button) {
  if (!button) button = m_last;
  if (!button) return false;
  // The first callback page of a button stays; a later one is ignored, yet the call still reports
  // true.
  if (m_callbacks.contains(button)) return true;
  m_callbacks.insert(button, page);
  if (auto* delayed = dynamic_cast<DelayConstruct*>(page)) {
    // A page that does not ask for delay is built now, the others when their button is first
    // checked.
    if (!delayed->IsDelay()) delayed->Construct();
  }
  return true;
}

void ToolbarWidget::OnButtonToggled(bool checked) {
  // The button comes from sender(), so this works as a slot and does nothing when called directly.
  auto* button = qobject_cast<ToolBarButton*>(sender());
  if (!button) return;
  if (checked && m_pages.contains(button) && m_pages.value(button)) m_stack->setCurrentWidget(m_pages.value(button));
  if (BarWidgetCallback* page = m_callbacks.value(button)) {
    // Construct runs on each check, so a page has to cope with repeated calls. It comes before
    // OnBarShow so that the page is built by the time it is told to show.
    if (checked) page->Construct();
    page->OnBarShow(checked);
  }
}

bool ToolbarWidget::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<ToolBarButton*>(watched);
  const bool press = event->type() == QEvent::MouseButtonPress;
  // The event type is tested before the cast to QMouseEvent. A double click arrives as a press
  // first, so ButtonClicked is emitted before ButtonDbClicked.
  if (button && m_pages.contains(button) && (press || event->type() == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (press) {
      emit ButtonClicked(button);
    } else {
      emit ButtonDbClicked(button);
    }
  }
  // The event is passed on, otherwise the button would not react to the click.
  return QWidget::eventFilter(watched, event);
}

// The control is created on the first call, even a disabling one, and the callback of that call is
// the one it keeps. Later calls change just its enabled state and visibility.
void ToolbarWidget::ShowDateControl(bool enabled, std::function<void(ushort, ushort, ushort)> callback) {
  if (!m_date) {
    m_date = new DropDataControl(nullptr);
    connect(m_date, &DropDataControl::DateClicked, this,
            [callback](ushort year, ushort month, ushort day) {
              if (callback) callback(year, month, day);
            });
    m_titleRow->addWidget(m_date);  // reparents it into the title strip
  }
  m_date->setEnabled(enabled);
  m_date->setVisible(enabled);
}

bool ToolbarWidget::IsDateEnabled() const { return m_date && m_date->isEnabled(); }

void ToolbarWidget::SetDate(const QDate& date) {
  if (m_date) m_date->SetDate(date);
}
