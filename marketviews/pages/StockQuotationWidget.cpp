/*
 * Builds a quotation page from a button bar, a stack of panorama, stock, plate and watch list
 * pages, and a quote panel on the right. The constructor leaves the layout to InitializePlugin;
 * bar clicks then swap pages through ShowListPage or PanoramaClicked, which first reset the entry
 * of the page being left. A click on a table row feeds the panel and records the symbol for the
 * F10 dialog. A double click emits ButtonDbClicked and fetches the table's list, whose reply
 * becomes the current stock's custom list. The panorama's date follows the latest traded day
 * through m_statisticsDay.
 */
#include "marketviews/pages/StockQuotationWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "common/MarketStatus.h"
#include "marketviews/chartside/DropBoxButton.h"
#include "marketviews/handicap/HandicapPanel.h"
#include "marketviews/tables/MarketTables.h"
#include "marketviews/search/StockF10Dialog.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/OptionalStockMarket.h"
#include "stockmarket/RankedMarket.h"
#include "stockmarket/StockMarket.h"
#include "widgets/framework/WhileShownTimer.h"
#include "widgets/settings/ShortCutKey.h"

namespace {

// Switch type that ResetStockList sets on the current stock just before handing it the fetched
// list.
constexpr int kCustomSwitchList = 10;
// How often the page looks whether today's session has opened.
constexpr long long kLatestDayCheckMs = 60000;

// NoFocus leaves the keyboard focus where it was on a click, so a table that had it still gets
// Insert, Delete and Enter, which depend on focus. The button is checkable, so a click toggles it
// and the click handlers have to set the check again.
QPushButton* BarButton(const QString& text, const QString& name, QWidget* parent) {
  QPushButton* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setFixedSize(85, 25);
  button->setCheckable(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// Drop-down counterpart of BarButton, at the same 85 by 25 size so the bar's entries line up. The
// caption is set last, so it does not depend on what adding items does to the text.
DropBoxButton* BarBox(const QString& text, const std::vector<std::pair<QString, int>>& items, QWidget* parent) {
  DropBoxButton* box = new DropBoxButton(parent);
  box->setFixedSize(85, 25);
  for (const auto& item : items) box->AddItem(item.first, item.second);
  box->SetText(text);
  return box;
}

// Adapts a callback without arguments to the one with a bool that AttachShortKey takes. The lambda
// holds its own copy of fn, so the caller's function object may go out of scope, and an empty fn
// makes the key do nothing.
void AttachQuotationKey(Fennimor::SHORTCUTKEY_EVENT event, QWidget* widget, std::function<void()> fn,
            Qt::ShortcutContext context) {
  Fennimor::ShortCutKeyInit().AttachShortKey(event, widget, [fn](bool) { if (fn) fn(); }, context);
}

}  // namespace

// Creates no child widgets; those come with InitializePlugin. m_statisticsDay gets a function
// rather than a day, so the latest traded date can be asked for again as time moves on.
StockQuotationWidget::StockQuotationWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_statisticsDay([] { return static_cast<int>(stock::GetLatestTradedDate()); }) {
  setAutoFillBackground(true);
  RegisterPluginManager();
}

// The shortcut callbacks capture this or a table, so they are detached here, while the pages still
// exist: Qt deletes child widgets later, in the QWidget base destructor.
StockQuotationWidget::~StockQuotationWidget() {
  Fennimor::ShortCutKeyInit().DetachShortKey(m_panorama);
  for (QWidget* page : {static_cast<QWidget*>(m_stockPage), static_cast<QWidget*>(m_platePage),
                        static_cast<QWidget*>(m_optionalPage)}) {
    Fennimor::ShortCutKeyInit().DetachShortKey(page);
  }
  UnregisterPluginManager();
}

// Builds on the first call and returns at once on later ones, so a repeated call cannot create the
// pages or connect the signals twice.
void StockQuotationWidget::InitializePlugin() {
  if (m_built) return;
  ScopeTimer timer(L"报价页面构造时长");
  initializeUI();
}

void StockQuotationWidget::initializeUI() {
  // Set before the work starts, so a nested InitializePlugin during construction returns instead
  // of building again.
  m_built = true;
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  QWidget* left = new QWidget(this);
  left->setObjectName("StockQuotationLeftWidget");
  QVBoxLayout* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 2, 2, 0);
  column->setSpacing(0);
  // Has to come early: CreateListbar creates m_detailToggle, which is used further down.
  column->addWidget(CreateListbar(left), 0);
  m_stack = new QStackedLayout;
  m_stack->setContentsMargins(0, 0, 0, 0);
  // The order matters, because RefrushButtonGroup switches on the stack index: 0 panorama, 1
  // stocks, 2 plates, 3 watch list. A new page needs a case there too.
  for (QWidget* page : {static_cast<QWidget*>(CreatePanoramaWidget(left)), CreateIndexWidget(left),
                        CreatePlateWidget(left), CreateOptionalWidget(left)}) {
    if (page) m_stack->addWidget(page);
  }
  m_stack->setCurrentIndex(0);
  column->addLayout(m_stack, 1);

  // Created without a parent; adding it to the layout below makes this widget its parent and
  // owner.
  m_rightPanel = new HandicapPanel(m_services, 3, false, nullptr);
  m_rightPanel->setFixedWidth(353);
  connect(m_rightPanel, &HandicapPanel::DoubleCilckPlatePerformer, this, &StockQuotationWidget::Switch2Optional);
  m_rightPanel->hide();
  // The page opens on the panorama, where the panel is not shown, so the toggle is hidden. It is
  // checked all the same, so the first list page opened shows the panel.
  m_detailToggle->setVisible(false);
  m_detailToggle->setChecked(true);

  layout->addWidget(left, 1);
  layout->addWidget(m_rightPanel, 0);

  // Only the panorama shows the day.
  if (m_panorama) {
    auto* latestDay =
        new WhileShownTimer(m_panorama, base::ScaledMs(kLatestDayCheckMs), [this] { FollowLatestTradedDay(); });
    latestDay->setObjectName("LatestTradedDayTimer");
  }
}

QWidget* StockQuotationWidget::CreateListbar(QWidget* parent) {
  QWidget* bar = new QWidget(parent);
  bar->setObjectName("StockQuotationListbar");
  bar->setFixedHeight(25);
  QHBoxLayout* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  QWidget* bg = new QWidget(bar);
  bg->setObjectName("StockQuotationListbarBg");
  QHBoxLayout* entries = new QHBoxLayout(bg);
  entries->setContentsMargins(0, 0, 1, 0);
  entries->setSpacing(1);
  m_panoramaButton = BarButton("全景图", "StockQuotationPanorama", bg);
  m_panoramaButton->setChecked(true);
  m_stockBox = BarBox("沪深A股", {{"沪深A股", 1}, {"上证A股", 2}, {"深圳A股", 3}, {"创业板", 4}}, bg);
  m_plateBox = BarBox("行业板块", {{"行业板块", 1}, {"概念板块", 2}}, bg);
  m_optionalButton = BarButton("自选股", "StockQuotationPanorama", bg);
  entries->addWidget(m_panoramaButton);
  entries->addWidget(m_stockBox);
  entries->addWidget(m_plateBox);
  entries->addWidget(m_optionalButton);
  connect(m_stockBox, &DropBoxButton::CurrentSelected, this, &StockQuotationWidget::SelectIndividualStock);
  connect(m_plateBox, &DropBoxButton::CurrentSelected, this, &StockQuotationWidget::SelectPlate);
  // Connected through clicked, which setChecked does not emit, so the page can change a button's
  // mark without running its handler.
  connect(m_panoramaButton, &QPushButton::clicked, this, &StockQuotationWidget::PanoramaClicked);
  connect(m_optionalButton, &QPushButton::clicked, this, &StockQuotationWidget::OptionalClicked);

  m_detailToggle = new QPushButton(bar);
  m_detailToggle->setObjectName("StockQuotationDetail");
  m_detailToggle->setCheckable(true);
  m_detailToggle->setFixedSize(20, 20);
  m_detailToggle->setFocusPolicy(Qt::NoFocus);
  connect(m_detailToggle, &QPushButton::clicked, this, &StockQuotationWidget::DetailClicked);

  row->addWidget(bg, 0);
  row->addStretch(1);
  row->addWidget(m_detailToggle);
  row->addSpacing(3);
  return bar;
}

QWidget* StockQuotationWidget::CreateIndexWidget(QWidget* parent) {
  m_stockPage = new StockMarketPlateTableWidget(m_services, StockMarketPlateTableWidget::kStockTable, parent);
  m_stockPage->SetStockType(stock::kAllAShares);
  // Opens the symbol first, then asks for the list with the type and sort the signal carried, so
  // previous and next can walk the rows in the table's order.
  connect(m_stockPage, &StockMarketPlateTableWidget::DoubleStockInfo, this,
          [this](const QString& symbol, stock::StockType type, int sortKey, int sortType) {
            Switch2Optional(symbol);
            FetchStockList(type, sortKey, sortType);
          });
  connect(m_stockPage, &StockMarketPlateTableWidget::ClickStock, this,
          [this](const QString& symbol, const QString& name) { ClickStock(2, symbol, name); });
  CrateIndexPlateShortKey(m_stockPage);
  return m_stockPage;
}

// Plate twin of CreateIndexWidget: the double click carries a plate type and goes to
// FetchPlateList, but the reply ends in the same ResetStockList.
QWidget* StockQuotationWidget::CreatePlateWidget(QWidget* parent) {
  m_platePage = new StockMarketPlateTableWidget(m_services, StockMarketPlateTableWidget::kPlateTable, parent);
  m_platePage->SetPlateType(stock::kIndustryPlate);
  connect(m_platePage, &StockMarketPlateTableWidget::DoublePlateInfo, this,
          [this](const QString& symbol, stock::PlateType type, int sortKey, int sortType) {
            Switch2Optional(symbol);
            FetchPlateList(type, sortKey, sortType);
          });
  connect(m_platePage, &StockMarketPlateTableWidget::ClickStock, this,
          [this](const QString& symbol, const QString& name) { ClickStock(3, symbol, name); });
  CrateIndexPlateShortKey(m_platePage);
  return m_platePage;
}

QWidget* StockQuotationWidget::CreateOptionalWidget(QWidget* parent) {
  m_optionalPage = new StockMarketPlateTableWidget(m_services, StockMarketPlateTableWidget::kOptionalTable, parent);
  connect(m_optionalPage, &StockMarketPlateTableWidget::DoubleOptionalInfo, this,
          [this](const QString& symbol, int sortKey, int sortType) {
            Switch2Optional(symbol);
            FetchOptionalList(sortKey, sortType);
          });
  connect(m_optionalPage, &StockMarketPlateTableWidget::ClickStock, this,
          [this](const QString& symbol, const QString& name) {
            // A watch list can mix kinds, so the kind is worked out per symbol. CheckSymbol's
            // result is cast straight to the number ClickStock expects, so its values have to
            // agree with 1, 2 and 3 there.
            ClickStock(static_cast<int>(stock::CheckSymbol(symbol.toStdWString().c_str())), symbol, name);
          });
  CrateIndexPlateShortKey(m_optionalPage);
  return m_optionalPage;
}

void StockQuotationWidget::ClickStock(int kind, const QString& symbol, const QString& name) {
  // The panel shows the row (kind: 1 index, 2 stock, 3 plate).
  m_rightPanel->SetStock(kind, symbol);
  // A dialog still open would show the symbol selected before. The F10 key opens it again with the
  // two values stored below.
  if (CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(m_services)) f10->Hide();
  m_selectedSymbol = symbol;
  m_selectedName = name;
}

namespace {

// The fetch's reply comes on a transport thread; it reaches the page on the
// GUI thread, and only while the page lives.
template <class F>
StockItemsDone ToPage(QObject* page, F apply) {
  // Callers capture a raw this in apply; tying the call to page is what keeps that pointer valid
  // when the reply arrives.
  auto done = lumisk::OnGui(page, std::move(apply));
  return [done](const std::vector<StockItem>& items) { done(items); };
}

}  // namespace

// Without a market service nothing is fetched and the current list stays. The plate and watch list
// variants follow the same pattern.
void StockQuotationWidget::FetchStockList(int stockType, int sortKey, int sortType) {
  if (IStockMarket* market = m_services.stockTable())
    market->FetchStockItems(stockType, sortKey, sortType,
                            ToPage(this, [this](const std::vector<StockItem>& items) { ResetStockList(items); }));
}

void StockQuotationWidget::FetchPlateList(int plateType, int sortKey, int sortType) {
  if (IPlateMarket* market = m_services.plateTable())
    market->FetchPlateItems(plateType, sortKey, sortType,
                            ToPage(this, [this](const std::vector<StockItem>& items) { ResetStockList(items); }));
}

void StockQuotationWidget::FetchOptionalList(int sortKey, int sortType) {
  if (IOptionalStockMarket* market = m_services.watchListQuotes())
    market->FetchStockItems(sortKey, sortType,
                            ToPage(this, [this](const std::vector<StockItem>& items) { ResetStockList(items); }));
}

void StockQuotationWidget::ResetStockList(const std::vector<StockItem>& items) {
  // A failed fetch answers an empty list: previous and next keep the list
  // they had rather than falling back to the whole market.
  if (items.empty()) {
    WriteProgramLogNoMask(L"%s\n", L"切换列表获取失败, 保留原列表");
    return;
  }
  std::vector<BaseInfoItem> list;
  list.reserve(items.size());
  for (const StockItem& item : items) {
    BaseInfoItem info;
    info.code = item.code;
    info.name = item.name;
    list.push_back(info);
  }
  if (ICurrentStock* current = m_services.currentStock()) {
    current->SetSwitchType(kCustomSwitchList);
    current->SetCustomStocks(list);
  }
}

// Common exit for table double clicks, the panel's plate performers and the F3 and F4 keys. A
// symbol that ClassifyOptional puts in no class is dropped silently.
void StockQuotationWidget::Switch2Optional(const QString& order) {
  const stock::OptionalType type = stock::ClassifyOptional(order);
  if (type == stock::kOptionalNone) return;
  emit ButtonDbClicked(type, order, false);
}

// Resets the bar entry of the page being left, so it must run before the stack switches: the
// current index tells it which entry that is. The list cases also hide the panel, which
// ShowListPage shows again if the toggle is checked.
void StockQuotationWidget::RefrushButtonGroup() {
  if (!m_stack) return;
  switch (m_stack->currentIndex()) {
    case 0:
      m_panoramaButton->setChecked(false);
      break;
    case 1:
      m_rightPanel->hide();
      m_stockBox->SetButtonState(0);
      break;
    case 2:
      m_rightPanel->hide();
      m_plateBox->SetButtonState(0);
      break;
    case 3:
      m_rightPanel->hide();
      m_optionalButton->setChecked(false);
      break;
    default:
      break;
  }
}

void StockQuotationWidget::ShowListPage(QWidget* page) {
  // A page already in front is left as it is, panel included.
  if (!page || !m_stack || m_stack->currentWidget() == page) return;
  RefrushButtonGroup();
  m_detailToggle->show();
  // Follows the toggle, so a panel closed on one list page stays closed on the next.
  m_rightPanel->setVisible(m_detailToggle->isChecked());
  m_stack->setCurrentWidget(page);
}

void StockQuotationWidget::PanoramaClicked() {
  if (m_panorama && m_stack && m_stack->currentWidget() != m_panorama) {
    RefrushButtonGroup();
    m_detailToggle->hide();
    m_rightPanel->hide();
    m_stack->setCurrentWidget(m_panorama);
    // Coming back starts again at the latest day, whatever day was shown before. A click while the
    // panorama is already in front keeps the day.
    ResetDateToLatest();
  }
  // A click on the checked button has just unchecked it, so the mark is put back.
  if (!m_panoramaButton->isChecked()) m_panoramaButton->setChecked(true);
}

void StockQuotationWidget::OptionalClicked() {
  ShowListPage(m_optionalPage);
  // Needed even when ShowListPage returned early, since the click itself toggled the button.
  if (m_optionalButton) m_optionalButton->setChecked(true);
}

void StockQuotationWidget::SelectIndividualStock(int type) {
  if (!m_stockPage) return;
  ShowListPage(m_stockPage);
  // Applied even when the stock page is already in front, where ShowListPage does nothing, so
  // picking another board still changes the table.
  m_stockPage->SetStockType(type);
}

void StockQuotationWidget::SelectPlate(int type) {
  if (!m_platePage) return;
  ShowListPage(m_platePage);
  m_platePage->SetPlateType(type);
}

void StockQuotationWidget::DetailClicked() {
  if (!m_rightPanel || !m_stack || m_stack->currentWidget() == m_panorama) return;
  // clicked comes after the button has changed state, so isChecked() is already the new setting.
  m_rightPanel->setVisible(m_detailToggle->isChecked());
}

// Insert, Delete, Enter and Return act on the table and need the focus in it or a child; F10, F3,
// F4 and F6 act on the page and work across the window. The destructor detaches them by the same
// table pointer.
void StockQuotationWidget::CrateIndexPlateShortKey(QWidget* widget) {
  auto* table = qobject_cast<StockMarketPlateTableWidget*>(widget);
  if (!table) return;
  // Turns null when the table is deleted, so a callback that outlives it does nothing.
  const QPointer<StockMarketPlateTableWidget> guard(table);
  AttachQuotationKey(Fennimor::SHORTCUTKEY_INSERT, table, [guard] { if (guard) guard->AddOptionalStock(); },
         Qt::WidgetWithChildrenShortcut);
  AttachQuotationKey(Fennimor::SHORTCUTKEY_DELETE, table, [guard] { if (guard) guard->DeleteOptionalStock(guard); },
         Qt::WidgetWithChildrenShortcut);
  AttachQuotationKey(Fennimor::SHORTCUTKEY_ENTER, table, [guard] { if (guard) guard->OpenCurrentItem(); },
         Qt::WidgetWithChildrenShortcut);
  // Qt tells the keypad's Enter from the main Return key, so both are bound.
  AttachQuotationKey(Fennimor::SHORTCUTKEY_RETURN, table, [guard] { if (guard) guard->OpenCurrentItem(); },
         Qt::WidgetWithChildrenShortcut);
  // Reads the selection when the key is pressed, not when it is attached, so the row clicked last
  // is shown.
  AttachQuotationKey(Fennimor::SHORTCUTKEY_F10, table, [this] {
    if (CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(m_services)) f10->Show(m_selectedSymbol, m_selectedName, this, false);
  }, Qt::WindowShortcut);
  AttachQuotationKey(Fennimor::SHORTCUTKEY_F3, table, [this] { Switch2Optional("sh000001"); }, Qt::WindowShortcut);
  AttachQuotationKey(Fennimor::SHORTCUTKEY_F4, table, [this] { Switch2Optional("sz399001"); }, Qt::WindowShortcut);
  // click() emits clicked, so the key takes the same path as the mouse, through OptionalClicked.
  AttachQuotationKey(Fennimor::SHORTCUTKEY_F6_QUOTE, table, [this] { if (m_optionalButton) m_optionalButton->click(); },
         Qt::WindowShortcut);
}

namespace {

// The number 20240307 gives 7 March 2024; one that is no date in this form, such as 0, gives an
// invalid QDate.
QDate DateOfDay(int day) { return QDate::fromString(QString::number(day), QStringLiteral("yyyyMMdd")); }
// Inverse of DateOfDay: 7 March 2024 gives 2024 * 10000 + 3 * 100 + 7 = 20240307, and an invalid
// date gives 0.
int DayOfDate(const QDate& date) {
  return date.isValid() ? date.year() * 10000 + date.month() * 100 + date.day() : 0;
}

}  // namespace

void StockQuotationWidget::ResetDateToLatest() {
  if (!m_dateTile || !m_dateTile->IsDateEnabled()) return;
  // Before the open today has no statistics yet: the day before shows.
  m_dateTile->SetDate(DateOfDay(m_statisticsDay.Restart()));
}

void StockQuotationWidget::FollowLatestTradedDay() {
  if (!m_panorama || !m_panorama->isVisible()) return;
  if (!m_dateTile || !m_dateTile->IsDateEnabled()) return;
  // Next is given the day now shown and answers 0 when there is nothing to move to, in which case
  // the tile is left alone.
  if (const int day = m_statisticsDay.Next(DayOfDate(m_statisticsDate))) m_dateTile->SetDate(DateOfDay(day));
}

// Leaving the page hides the F10 dialog, which could otherwise stay up over another page;
// returning puts the date back to the latest day.
void StockQuotationWidget::OnPageShow(bool shown) {
  if (!shown) {
    if (CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(m_services)) f10->Hide();
    return;
  }
  ResetDateToLatest();
}
