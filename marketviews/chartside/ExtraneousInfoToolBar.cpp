/*
 * A strip of buttons that chooses which information page is shown for the current symbol, and the
 * stacked window that holds those pages. A symbol update is reduced to a kind number, the kind
 * selects a table of permitted buttons, and if the checked button gets hidden the first remaining
 * one is clicked in its place. Clicks leave as ButtonClicked, and the minimize button as
 * MinimizeDisplayWindow; DisplayWindow has matching methods to switch pages and show or hide
 * itself. The checked state of m_minimize and m_displayShown both mean that the display is open
 * and must change together.
 */
#include "marketviews/chartside/ExtraneousInfoToolBar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include "common/MarketStatus.h"
#include "marketviews/chartside/DropDataControl.h"
#include "marketviews/search/StockF10Dialog.h"
#include "stockmarket/StockMarket.h"

namespace {

// Which buttons each kind of symbol may use; a type missing counts as hidden.
const QMap<int, bool> kStockButtons{{1, true}, {2, true}, {3, true}, {4, true}, {5, false}, {6, false}, {7, false}};
// Kind 2, an index with unusual events: type 6 is offered on top of type 1.
const QMap<int, bool> kUnusualIndexButtons{{1, true}, {2, false}, {3, false}, {4, false},
                                           {5, false}, {6, true},  {7, false}};
const QMap<int, bool> kPlateButtons{{1, true}, {2, false}, {3, false}, {4, true}, {5, false}, {6, false}, {7, true}};
const QMap<int, bool> kIndexButtons{{1, true}, {2, false}, {3, false}, {4, false}, {5, false}, {6, false}, {7, false}};

}  // namespace

ExtraneousInfoToolBar::ExtraneousInfoToolBar(ICurrentStock* subject, QWidget* parent)
    : QWidget(parent), m_subject(subject) {
  auto* strip = new QWidget;
  strip->setObjectName("InfoToolbarWidget");
  auto* stripLayout = new QHBoxLayout(strip);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->setSpacing(0);
  m_buttonLayout = new QHBoxLayout;
  m_buttonLayout->setContentsMargins(0, 0, 0, 0);
  m_buttonLayout->setSpacing(0);

  m_minimize = new QPushButton(strip);
  m_minimize->setObjectName("InfoToolbarMinimize");
  m_minimize->setCheckable(true);
  m_minimize->setChecked(true);
  m_minimize->setFixedSize(20, 20);
  connect(m_minimize, &QPushButton::clicked, this, &ExtraneousInfoToolBar::OnMinimizeClicked);
  m_buttonLayout->addSpacing(7);
  m_buttonLayout->addWidget(m_minimize);
  m_buttonLayout->addSpacing(1);

  stripLayout->addLayout(m_buttonLayout);
  stripLayout->addStretch(1);
  m_date = new DropDataControl(strip);
  connect(m_date, &DropDataControl::DateClicked, this, &ExtraneousInfoToolBar::DateClicked);
  stripLayout->addWidget(m_date);
  m_date->hide();

  // The scroll area, with both bars off, lets the toolbar become narrower than its buttons; they
  // are clipped instead of forcing a minimum width on the window.
  auto* area = new QScrollArea(this);
  area->setObjectName("InfoToolBarArea");
  area->setContentsMargins(0, 0, 0, 0);
  area->setWidget(strip);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(area);

  m_group = new QButtonGroup(this);
  // Attached last, because an update leads to SetSymbolKind, which uses m_group.
  if (m_subject) m_subject->Attach(this);
}

ExtraneousInfoToolBar::~ExtraneousInfoToolBar() {
  if (m_subject) m_subject->Detach(this);
}

QPushButton* ExtraneousInfoToolBar::AddButton(const QString& text, int type) {
  auto* button = new QPushButton(text);
  button->setFixedSize(70, 24);
  // The F10 button cannot be checked, so clicking it leaves the checked page button of the
  // exclusive group as it is.
  button->setCheckable(type != stock::kInfoF10);
  connect(button, &QPushButton::clicked, this, &ExtraneousInfoToolBar::OnInfoButtonClicked);
  // The type is kept here and not as the group id: -1 lets the group assign ids itself. A button
  // added after a kind was set keeps its visibility until the kind changes, since only then is a
  // table applied.
  m_types.insert(button, type);
  m_buttons.append(button);
  m_buttonLayout->addWidget(button);
  m_group->addButton(button, -1);
  return button;
}

QPushButton* ExtraneousInfoToolBar::Button(int type) const {
  for (QPushButton* button : m_buttons) {
    if (m_types.value(button) == type) return button;
  }
  return nullptr;
}

void ExtraneousInfoToolBar::OnMinimizeClicked() {
  m_displayShown = !m_displayShown;
  emit MinimizeDisplayWindow(m_displayShown);
}

void ExtraneousInfoToolBar::OnInfoButtonClicked() {
  // Relies on sender(), so code that imitates a click must emit the button's own clicked signal
  // and not call this slot directly.
  auto* button = qobject_cast<QPushButton*>(sender());
  if (!button) return;
  m_lastClicked = button;
  const int type = m_types.value(button);
  emit ButtonClicked(static_cast<stock::InfoType>(type));
  m_date->setVisible(type == stock::kInfoUnusual);
  // Picking a page reopens a minimized display. ButtonClicked has gone out by then, so the page is
  // switched before the display reappears. F10 leaves the display minimized.
  if (!m_minimize->isChecked() && type != stock::kInfoF10) m_minimize->click();
}

// Returns 1 for a stock, 2 for an index with unusual events, 3 for another index, 4 for a plate
// and 0 for the rest.
int ExtraneousInfoToolBar::SymbolKind(const std::wstring& symbol) {
  switch (stock::CheckSymbol(symbol.c_str())) {
    case stock::kStockSymbol:
      return 1;
    case stock::kIndexSymbol:
      return stock::IsSupportUnusualEvent(symbol.c_str()) ? 2 : 3;
    case stock::kPlateSymbol:
      return 4;
    default:
      return 0;
  }
}

void ExtraneousInfoToolBar::OnUpdate(const CurrentStockItem& item) { SetSymbolKind(SymbolKind(item.symbol)); }

void ExtraneousInfoToolBar::SetSymbolKind(int kind) {
  if (kind != m_kind) {
    m_kind = kind;
    UpdateButtons();
  }
  // isHidden, not isVisible: while the page is off screen every button
  // reads invisible, and a button hidden by the kind would stay checked.
  QAbstractButton* checked = m_group->checkedButton();
  // The selection is kept while its button is still offered. Going from a plate to a stock hides
  // type 7, so if that was checked, the first button still offered, in the order added, takes
  // over.
  if (!checked || !checked->isHidden()) return;
  for (QPushButton* button : m_buttons) {
    if (button->isHidden()) continue;
    button->setChecked(true);
    // Emitting clicked does not change the check state, hence setChecked first. The signal makes
    // the button the sender, so OnInfoButtonClicked runs as for a real click.
    emit button->clicked(false);
    break;
  }
}

void ExtraneousInfoToolBar::UpdateButtons() {
  switch (m_kind) {
    case 1:
      ApplyButtonTable(kStockButtons);
      break;
    case 2:
      ApplyButtonTable(kUnusualIndexButtons);
      break;
    case 4:
      ApplyButtonTable(kPlateButtons);
      break;
    case 3:
    case 5:
      ApplyButtonTable(kIndexButtons);
      break;
    // Kind 0 has no table, so the buttons stay as the previous kind left them.
    default:
      break;
  }
}

void ExtraneousInfoToolBar::ApplyButtonTable(const QMap<int, bool>& table) {
  bool f10Hidden = false;
  for (auto it = m_types.constBegin(); it != m_types.constEnd(); ++it) {
    it.key()->setVisible(table.value(it.value(), false));
    if (it.value() == stock::kInfoF10 && it.key()->isHidden()) f10Hidden = true;
  }
  if (!f10Hidden) return;
  // An open F10 window would otherwise stay up for a symbol that does not offer it.
  if (CStockF10Dialog* f10 = CStockF10Dialog::Existing()) f10->Hide();
}

void ExtraneousInfoToolBar::ClickButton(int type) {
  QPushButton* button = Button(type);
  if (!button) return;
  button->setChecked(true);
  emit button->clicked(false);
}

int ExtraneousInfoToolBar::CurrentType() const {
  // Follows the last click, F10 included, so it can differ from the checked button. It gives 0
  // before the first click or once that button is hidden.
  if (!m_lastClicked || m_lastClicked->isHidden()) return 0;
  return m_types.value(m_lastClicked);
}

void ExtraneousInfoToolBar::SetDisplayExpanded(bool shown) {
  if (m_minimize->isChecked() == shown) return;
  // Flips the button without running its toggle rule: nothing is emitted.
  disconnect(m_minimize, &QPushButton::clicked, this, &ExtraneousInfoToolBar::OnMinimizeClicked);
  // click() flips the checked state while the slot is disconnected, so m_displayShown is flipped
  // by hand to stay in step. The caller has to show or hide the display itself.
  m_minimize->click();
  m_displayShown = !m_displayShown;
  connect(m_minimize, &QPushButton::clicked, this, &ExtraneousInfoToolBar::OnMinimizeClicked);
}

bool ExtraneousInfoToolBar::IsDisplayExpanded() const { return m_minimize->isChecked(); }

DisplayWindow::DisplayWindow(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_stack = new QStackedWidget(this);
  layout->addWidget(m_stack);
}

DisplayWindow::~DisplayWindow() = default;

// The stack becomes the page's parent and so owns it. One page per type: a second page for the
// same type takes over the lookup, while the first stays in the stack.
void DisplayWindow::AddWidget(QWidget* page, int type) {
  m_pages.insert(type, page);
  m_stack->addWidget(page);
}

QWidget* DisplayWindow::CurrentPage() const { return m_stack->currentWidget(); }

// Despite the name, true shows the window and false hides it, as MinimizeDisplayWindow sends it.
void DisplayWindow::MinimizeWindow(bool shown) { setVisible(shown); }

void DisplayWindow::ButtonClicked(stock::InfoType type) {
  // A type without a page leaves the current page in place.
  if (QWidget* page = m_pages.value(type)) m_stack->setCurrentWidget(page);
}
