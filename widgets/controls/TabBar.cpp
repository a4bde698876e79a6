/*
 * Provides a bar of buttons identified by number and a stack of pages identified by flag. Clicks
 * go through OnClicked, which updates the bar's list of checked buttons, oldest first, trims it to
 * the maximum and calls back with the sum of the checked ids. A callback can pass that sum to
 * TabView::OnToggle, which shows the page with the matching flag.
 */
#include "widgets/controls/TabBar.h"

#include <QAbstractButton>

GeneralBarButton::GeneralBarButton(QWidget* parent) : QPushButton(parent) {}

// Left empty so that a click does not toggle the button; the bar sets its state.
void GeneralBarButton::nextCheckState() {}

TabBar::TabBar(const boost::function<void(int, bool)>& callback, QWidget* parent, unsigned int maxChecked,
               bool clickAgainUnchecks, QBoxLayout::Direction direction)
    : QWidget(parent),
      m_maxChecked(maxChecked),
      m_clickAgainUnchecks(clickAgainUnchecks),
      m_callback(callback),
      m_layout(new QBoxLayout(direction, this)) {
  m_layout->setSpacing(1);
  m_layout->setContentsMargins(0, 0, 0, 0);
  const bool horizontal = direction == QBoxLayout::LeftToRight || direction == QBoxLayout::RightToLeft;
  m_layout->setAlignment(horizontal ? Qt::AlignVCenter : Qt::AlignHCenter);
}

TabBar::~TabBar() = default;

QAbstractButton* TabBar::AddToggleButton(int id, QAbstractButton* button) {
  if (!button) button = new GeneralBarButton(nullptr);
  m_ids[button] = id;
  connect(button, &QAbstractButton::clicked, this, [this, button]() { OnClicked(button); });
  m_layout->addWidget(button, 0);
  return button;
}

void TabBar::AddStretch(int stretch) { m_layout->addStretch(stretch); }

QAbstractButton* TabBar::FindButton(int id) const {
  for (const auto& entry : m_ids) {
    if (entry.second == id) return entry.first;
  }
  return nullptr;
}

void TabBar::ClickButton(int id) {
  if (QAbstractButton* button = FindButton(id)) OnClicked(button);
}

// Checks without calling back, unlike ClickButton.
void TabBar::CheckButton(int id) {
  QAbstractButton* button = FindButton(id);
  if (!button || !button->isCheckable() || button->isChecked()) return;
  button->setChecked(true);
  m_checked.removeAll(button);
  m_checked.append(button);
  TrimChecked();
}

void TabBar::TrimChecked() {
  // The oldest goes first. With a maximum of 0 even the button just checked is released.
  while (static_cast<unsigned int>(m_checked.size()) > m_maxChecked) {
    m_checked.takeFirst()->setChecked(false);
  }
}

int TabBar::CheckedSum() const {
  int sum = 0;
  // The sum identifies the combination only if the ids are distinct bits: 2 and 4 give 6.
  for (QAbstractButton* button : m_checked) sum += m_ids.at(button);
  return sum;
}

void TabBar::OnClicked(QAbstractButton* button) {
  const auto found = m_ids.find(button);
  if (found == m_ids.end()) return;
  if (!button->isCheckable()) {
    // A button that cannot be checked reports its own id, not the sum.
    if (m_callback) m_callback(found->second, false);
    return;
  }
  // The bar's own record decides, not isChecked(): a plain QPushButton has
  // already toggled itself by the time its click arrives.
  const bool was = m_checked.contains(button);
  const bool checked = m_clickAgainUnchecks ? !was : true;
  button->setChecked(checked);
  if (checked != was) {
    m_checked.removeAll(button);
    if (checked) m_checked.append(button);
    TrimChecked();
  }
  // The flag tells what the click asked for, so a maximum of 0 reports (0, true).
  if (m_callback) m_callback(CheckedSum(), checked);
}

TabView::TabView() : QStackedWidget(nullptr) {}

void TabView::AddToggleView(QWidget* page) {
  auto* flagable = dynamic_cast<IFlagable*>(page);
  if (!flagable) return;
  // A repeated flag now leads to the new page.
  m_pages[flagable->GetFlag()] = page;
  addWidget(page);
}

void TabView::OnToggle(int flag) {
  const auto found = m_pages.find(flag);
  if (found != m_pages.end()) setCurrentWidget(found->second);
}
