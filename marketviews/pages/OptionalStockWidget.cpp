/*
 * Builds the single-symbol page: the watch-list on the left, the charts with a toolbar and
 * information window in the middle, and the quote panel on the right. Nothing is built until
 * InitializePlugin runs, and a null m_left marks the unbuilt state that several methods test.
 * SetStock passes the chosen symbol to the current-stock service, and the charts follow that
 * service rather than being handed the symbol. Toolbar, chart and side panes stay in step through
 * signals, some deferred by one event-loop turn. The shown flags hold the user's choice, so
 * leaving the maximized state can bring back the same panes.
 */
#include "marketviews/pages/OptionalStockWidget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "common/MarketStatus.h"
#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "marketviews/chartside/CashFlow.h"
#include "marketviews/chartside/DropDataControl.h"
#include "marketviews/handicap/HandicapPanel.h"
#include "marketviews/handicap/StockFiveBuySellWidget.h"
#include "marketviews/handicap/StockHandicapWidget.h"
#include "marketviews/kline/KLineWidget.h"
#include "marketviews/kline/UnusualEventPlot.h"
#include "marketviews/tables/MarketTables.h"
#include "marketviews/search/SelfStocksWidget.h"
#include "marketviews/search/StockList.h"
#include "marketviews/tiles/StockAnnouncementTab.h"
#include "marketviews/search/StockF10Dialog.h"
#include "marketviews/tiles/StockNewsTab.h"
#include "marketviews/tiles/StockUnusualEventTab.h"
#include "marketviews/tiles/StockUnusualTradingTab.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/settings/ShortCutKey.h"

namespace {

// The context decides how far a key reaches: the whole window, or just the widget and its
// children. That lets one key do different things in different panes.
void Attach(Fennimor::SHORTCUTKEY_EVENT event, QWidget* widget, std::function<void()> fn,
            Qt::ShortcutContext context) {
  Fennimor::ShortCutKeyInit().AttachShortKey(event, widget, [fn](bool) { if (fn) fn(); }, context);
}

}  // namespace

// Registers the page but builds no controls, so an unopened page stays cheap. Methods that can run
// before InitializePlugin must allow for null members.
OptionalStockWidget::OptionalStockWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setAutoFillBackground(true);
  RegisterPluginManager();
}

OptionalStockWidget::~OptionalStockWidget() {
  // m_left is the first pane built and initializeUI goes on to build the rest, so this one test
  // covers m_right and the others below.
  if (m_left) {
    common::settings::Save(Section(), common::settings::kWatchListShown, m_leftShown);
    // The handlers capture this page and its children, so they are detached while those widgets
    // still exist; Qt deletes the children after this body ends. A widget that gains a key in
    // InitOptionalShortKey must be listed here too.
    Fennimor::ShortCutKeyInit().DetachShortKey(this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_left, m_chart, m_toolbar, m_info, m_plateStocks,
                                                      m_right->QuoteGrid(), m_right->CashFlowView(),
                                                      m_right->OrderBook()}) {
      Fennimor::ShortCutKeyInit().DetachShortKey(w);
    }
  }
  UnregisterPluginManager();
}

// The user id is the settings section, so each account keeps its own pane state.
std::wstring OptionalStockWidget::Section() const {
  return std::to_wstring(m_services.uid());
}

// Safe to call again: once m_left exists the call returns. The keys come second because they
// attach to widgets that initializeUI creates.
void OptionalStockWidget::InitializePlugin() {
  if (m_left) return;
  ScopeTimer timer(L"自选股页面构造时长");
  initializeUI();
  InitOptionalShortKey();
}

// The left and middle panes share an inner row that takes the spare width, while the right pane
// has a fixed width. Restore must come last because it touches both the list and the chart.
void OptionalStockWidget::initializeUI() {
  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  QWidget* second = new QWidget(this);
  second->setObjectName("SecondWidget");
  QHBoxLayout* inner = new QHBoxLayout(second);
  inner->setContentsMargins(0, 2, 2, 0);
  inner->setSpacing(2);
  InitializeLeft(inner);
  InitializeMiddle(inner);
  outer->addWidget(second, 1);
  InitializeRight(outer);
  Restore();
}

void OptionalStockWidget::InitializeLeft(QLayout* layout) {
  // Created without a parent; adding it to the installed layout makes it a child of that layout's
  // widget, which then owns it.
  m_left = new SelfStocksWidget(m_services, nullptr);
  m_left->setFixedWidth(174);
  static_cast<QBoxLayout*>(layout)->addWidget(m_left, 0);
  // The symbol's side tables take the focus when they show (an index brings
  // its rankings): the keys stay with the list the user clicked.
  connect(m_left, &SelfStocksWidget::RowClicked, this, [this] { m_left->List()->setFocus(Qt::MouseFocusReason); });
  // A symbol opened from the search goes to the chart, as from any other
  // search: Insert and the arrows act on it.
  connect(m_left, &SelfStocksWidget::SearchRowChosen, this, [this] {
    // The connection is made before InitializeMiddle creates the chart, hence the test.
    if (m_chart) m_chart->setFocus(Qt::OtherFocusReason);
  });
}

void OptionalStockWidget::InitializeMiddle(QLayout* layout) {
  m_middle = new QWidget(nullptr);
  QVBoxLayout* column = new QVBoxLayout(m_middle);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The current symbol's charts; they follow the current stock themselves.
  m_chart = new KLineWidget(KLinePageServices::Of(m_services), nullptr);
  column->addWidget(m_chart, 1);
  // The button goes through ToggleMaximize, which emits MaxKLineWindow, and ApplyMaximize answers
  // that signal. The F7 key takes the same path, so both share one state.
  connect(m_chart, &KLineWidget::ClickMaxButton, this, [this](bool) { ToggleMaximize(); });
  connect(m_chart, &KLineWidget::ClickLeftButton, this, &OptionalStockWidget::SetLeftShown);
  connect(m_chart, &KLineWidget::ClickRightButton, this, &OptionalStockWidget::SetRightShown);
  connect(m_chart, &KLineWidget::ClickUnusualEventState, this, &OptionalStockWidget::CoupleUnusualEvent);
  connect(this, &OptionalStockWidget::MaxKLineWindow, this, &OptionalStockWidget::ApplyMaximize);

  m_toolbar = new ExtraneousInfoToolBar(m_services.currentStock(), nullptr);
  m_toolbar->setFixedHeight(24);
  const std::pair<const char*, stock::InfoType> buttons[] = {
      {"资讯", stock::kInfoNews},     {"龙虎榜", stock::kInfoBillboard},   {"公告", stock::kInfoAnnouncement},
      {"F10", stock::kInfoF10},       {"板块", stock::kInfoPlate},         {"异动详情", stock::kInfoUnusual},
      {"股票", stock::kInfoPlateStocks}};
  for (const auto& b : buttons) m_toolbar->AddButton(b.first, b.second);
  // Done before ButtonClicked is connected below, so choosing the starting tab sets off none of
  // those handlers.
  if (QPushButton* news = m_toolbar->Button(stock::kInfoNews)) news->setChecked(true);
  m_toolbar->UpdateButtons();
  column->addWidget(m_toolbar, 0);

  const stock::InfoServices info = stock::InfoServicesOf(m_services);
  m_info = new DisplayWindow(nullptr);
  m_info->setFixedHeight(210);
  m_info->AddWidget(new CStockNewsWidget(m_info, info), stock::kInfoNews);
  m_info->AddWidget(new CStockUnusualTradingWidget(m_info, info), stock::kInfoBillboard);
  m_info->AddWidget(new CStockAnnouncementWidget(m_info, info), stock::kInfoAnnouncement);
  m_info->AddWidget(new QLabel("板块"), stock::kInfoPlate);
  auto* detail = new CStockUnusualEventDetailWidget(m_info, info);
  // The date control and the event list start on the monitor's day (before
  // the open, the last session's) and move on with it.
  const auto showDay = [this, detail](int date) {
    // Not a pick: the chart has the day already.
    const QSignalBlocker quiet(m_toolbar->DateControl());
    // The day arrives as a plain number: 20240305 becomes the text "20240305" and then 5 March
    // 2024.
    m_toolbar->DateControl()->SetDate(QDate::fromString(QString::number(date), QStringLiteral("yyyyMMdd")));
    detail->SetDate(date);
  };
  // Called once by hand for the starting day; the signal connected next covers later changes.
  showDay(m_chart->UnusualEventPlot()->Date());
  connect(m_chart, &KLineWidget::UnusualEventDayFollowed, this, showDay);
  m_info->AddWidget(detail, stock::kInfoUnusual);
  m_plateStocks = new StockMarketPlateTableWidget(m_services, StockMarketPlateTableWidget::kConstituentTable, nullptr);
  m_info->AddWidget(m_plateStocks, stock::kInfoPlateStocks);
  column->addWidget(m_info, 0);

  connect(detail, &CStockUnusualEventDetailWidget::EnterEventDetail, m_chart, &KLineWidget::SelectUnusualEvent);
  connect(m_toolbar, &ExtraneousInfoToolBar::DateClicked, this, [this, detail](ushort year, ushort month, ushort day) {
    // The picker's day is a China trading day already: no trip through the
    // machine's zone, which could move it to the day before.
    const int date = year * 10000 + month * 100 + day;
    // For 5 March 2024 the sum is 2024 * 10000 + 3 * 100 + 5 = 20240305. The chart and the event
    // list get the same number so that they show the same day.
    m_chart->SetUnusualEventDate(date);
    detail->SetDate(date);
  });
  connect(m_plateStocks, &StockMarketPlateTableWidget::DoubleClickStock, this, [this](const QString& symbol) {
    // Rows that are not stocks, such as plates or indexes, are ignored, since SetCurrentStock is
    // meant for a stock code.
    if (stock::CheckSymbol(symbol.toStdWString().c_str()) != stock::kStockSymbol) return;
    if (ICurrentStock* current = m_services.currentStock()) current->SetCurrentStock(symbol.toStdWString(), 0);
  });
  // Remembers the user's choice so that ApplyMaximize can bring the window back as it was.
  connect(m_toolbar, &ExtraneousInfoToolBar::MinimizeDisplayWindow, this, [this](bool shown) {
    m_info->setVisible(shown);
    m_infoShown = shown;
  });
  // One click has three receivers, called in the order connected: the window gets the tab, the
  // page opens the F10 dialog if asked, and the chart's event mode is updated later.
  connect(m_toolbar, &ExtraneousInfoToolBar::ButtonClicked, m_info, &DisplayWindow::ButtonClicked);
  connect(m_toolbar, &ExtraneousInfoToolBar::ButtonClicked, this, &OptionalStockWidget::ButtonClicked);
  connect(m_toolbar, &ExtraneousInfoToolBar::ButtonClicked, this, [this](stock::InfoType type) {
    // Waits for the event loop so that the click's other handlers finish first. With this page as
    // the context object, the call is dropped if the page is destroyed meanwhile.
    QTimer::singleShot(0, this, [this, type] {
      // Visibility is tested when the timer fires, not at the click, so a toolbar hidden in
      // between leaves the chart's mode alone. The two flags are opposites: the event tab sends
      // true and false, any other tab false and true.
      if (m_toolbar->isVisible())
        m_chart->SetUnusualEventMode(type == stock::kInfoUnusual, type != stock::kInfoUnusual);
    });
  });

  static_cast<QBoxLayout*>(layout)->addWidget(m_middle, 1);
}

void OptionalStockWidget::InitializeRight(QLayout* layout) {
  m_right = new HandicapPanel(m_services, 2, true, nullptr);
  m_right->setFixedWidth(353);
  static_cast<QBoxLayout*>(layout)->addWidget(m_right, 0);
}

// Keys bound to the page work across its window, while those bound to a pane need the focus inside
// it. Insert and Delete rely on this, since their target depends on the pane in use.
void OptionalStockWidget::InitOptionalShortKey() {
  Attach(Fennimor::SHORTCUTKEY_INSERT, m_plateStocks, [this] { m_plateStocks->AddOptionalStock(); },
         Qt::WidgetWithChildrenShortcut);
  Attach(Fennimor::SHORTCUTKEY_DELETE, m_left, [this] { m_left->DeleteSelectedStock(); },
         Qt::WidgetWithChildrenShortcut);
  Attach(Fennimor::SHORTCUTKEY_DELETE, m_plateStocks, [this] { m_plateStocks->DeleteOptionalStock(m_plateStocks); },
         Qt::WidgetWithChildrenShortcut);
  // An index opened by a key gives the keyboard to the chart, as the search
  // does: its rankings, shown as it opens, take the focus.
  const auto openIndex = [this](const wchar_t* code) {
    if (ICurrentStock* current = m_services.currentStock()) current->SetCurrentIndex(code, 0);
    m_chart->setFocus(Qt::ShortcutFocusReason);
  };
  Attach(Fennimor::SHORTCUTKEY_F3, this, [openIndex] { openIndex(L"sh000001"); }, Qt::WindowShortcut);
  Attach(Fennimor::SHORTCUTKEY_F4, this, [openIndex] { openIndex(L"sz399001"); }, Qt::WindowShortcut);
  Attach(Fennimor::SHORTCUTKEY_INSERT, m_chart, [this] {
    IUserOptionalStock* account = m_services.watchList();
    // Takes the symbol from the chart, which is what the user sees. An empty symbol or one already
    // listed is skipped, so pressing Insert twice adds it once.
    const std::wstring symbol = m_chart->GetSymbol();
    if (account && !symbol.empty() && !account->IsOptionalStock(symbol)) account->AddStockSymbol(symbol);
  }, Qt::WidgetWithChildrenShortcut);
  Attach(Fennimor::SHORTCUTKEY_F10, this, [this] { ShowF10(); }, Qt::WindowShortcut);
  Attach(Fennimor::SHORTCUTKEY_F7, this, [this] { ToggleMaximize(); }, Qt::WindowShortcut);
  Attach(Fennimor::SHORTCUTKEY_PAGEUP, this, [this] {
    if (ICurrentStock* current = m_services.currentStock()) current->SwitchPrevious();
  }, Qt::WindowShortcut);
  Attach(Fennimor::SHORTCUTKEY_PAGEDOWN, this, [this] {
    if (ICurrentStock* current = m_services.currentStock()) current->SwitchNext();
  }, Qt::WindowShortcut);
  // F5 and Return click the chart's current tab again.
  const auto clickCurrentTab = [this] {
    // Clicking the button runs the same handlers as the mouse would. A current tab without a
    // button is skipped.
    if (QAbstractButton* tab = m_chart->PeriodButton(m_chart->CurrentTab())) tab->click();
  };
  Attach(Fennimor::SHORTCUTKEY_F5, this, clickCurrentTab, Qt::WindowShortcut);
  // Return is bound pane by pane, not to the window, which leaves the key free in the watch-list
  // pane.
  for (QWidget* w : std::initializer_list<QWidget*>{m_chart, m_toolbar, m_info, m_right->QuoteGrid(),
                                                    m_right->CashFlowView(), m_right->OrderBook()}) {
    for (auto event : {Fennimor::SHORTCUTKEY_RETURN_LIST, Fennimor::SHORTCUTKEY_RETURN_CHART})
      Attach(event, w, clickCurrentTab, Qt::WidgetWithChildrenShortcut);
  }
  // The arrows are limited to the chart; at window scope they would be taken away from the lists,
  // which need them to move between rows.
  Attach(Fennimor::SHORTCUTKEY_LEFT, m_chart, [this] { m_chart->MoveCrossLineLeft(); }, Qt::WidgetWithChildrenShortcut);
  Attach(Fennimor::SHORTCUTKEY_RIGHT, m_chart, [this] { m_chart->MoveCrossLineRight(); },
         Qt::WidgetWithChildrenShortcut);
  Attach(Fennimor::SHORTCUTKEY_UP, m_chart, [this] { m_chart->ZoomIn(); }, Qt::WidgetWithChildrenShortcut);
  Attach(Fennimor::SHORTCUTKEY_DOWN, m_chart, [this] { m_chart->ZoomOut(); }, Qt::WidgetWithChildrenShortcut);
}

// The F10 dialog is hidden before the chart test because it can be open whether or not this page
// has been built.
void OptionalStockWidget::OnPageShow(bool shown) {
  if (!shown) {
    if (CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(m_services)) f10->Hide();
  }
  if (!m_chart) return;
  // The lambda captures itself by reference to recurse, which works because the walk ends before
  // the function returns. The chart's descendants are told, parents before children, but not the
  // chart itself. A listener must not add or remove siblings during the call, as that would change
  // the list being iterated.
  std::function<void(QObject*)> walk = [&walk, shown](QObject* parent) {
    for (QObject* child : parent->children()) {
      if (auto* listener = dynamic_cast<ISwitchCallBack*>(child)) listener->OnPageShow(shown);
      walk(child);
    }
  };
  walk(m_chart);
}

// The type picks the call on the current-stock service, and anything not named in the switch is
// treated as a stock. The type is kept even when the page is not built yet.
void OptionalStockWidget::SetStock(stock::OptionalType type, const QString& symbol, bool unusual) {
  m_kind = type;
  if (m_chart) {
    // The mode is set before the symbol changes, so the chart is already in it when the new symbol
    // arrives.
    m_chart->SetUnusualEventMode(unusual, false);
    if (unusual) m_toolbar->ClickButton(stock::kInfoUnusual);
  }
  ICurrentStock* current = m_services.currentStock();
  const std::wstring code = symbol.toStdWString();
  if (current) {
    switch (type) {
      case stock::kOptionalPlate:
        current->SetCurrentPlate(code, 0);
        // A plate brings up the tab with its member stocks.
        if (m_toolbar) m_toolbar->ClickButton(stock::kInfoPlateStocks);
        break;
      case stock::kOptionalEventIndex:
      case stock::kOptionalIndex:
        current->SetCurrentIndex(code, 0);
        break;
      case stock::kOptionalChiNext:
        // Differs from the other indexes only in the second argument, 2 instead of 0.
        current->SetCurrentIndex(code, 2);
        break;
      default:
        current->SetCurrentStock(code, 0);
        break;
    }
  }
  // Last on purpose: side tables may take the focus while the symbol changes, and the keys should
  // end up with the chart.
  if (m_chart) m_chart->setFocus();
}

// The signal carries the state being left. With m_maximized false it sends false, meaning do not
// restore, so the panes are hidden and the flag becomes true; the next call sends true and they
// return.
void OptionalStockWidget::ToggleMaximize() {
  emit MaxKLineWindow(m_maximized);
  m_maximized = !m_maximized;
}

void OptionalStockWidget::ApplyMaximize(bool restore) {
  if (!m_left) return;
  if (!restore) {
    m_left->hide();
    m_right->hide();
    m_chart->SetLeftSpreadChecked(false);
    m_chart->SetRightSpreadChecked(false);
    // Read before the next line collapses the window, otherwise there would be nothing to restore.
    m_infoShown = m_toolbar->IsDisplayExpanded();
    m_toolbar->SetDisplayExpanded(false);
  } else {
    // Hiding above does not alter the shown flags, so a pane the user had closed before maximizing
    // stays closed.
    m_left->setVisible(m_leftShown);
    m_right->setVisible(m_rightShown);
    m_chart->SetLeftSpreadChecked(m_leftShown);
    m_chart->SetRightSpreadChecked(m_rightShown);
    m_toolbar->SetDisplayExpanded(m_infoShown);
  }
  m_info->setVisible(m_toolbar->IsDisplayExpanded());
}

void OptionalStockWidget::SetLeftShown(bool shown) {
  m_leftShown = shown;
  if (!m_left) return;
  m_left->setVisible(shown);
  m_chart->SetLeftSpreadChecked(shown);
  // Saved at once too: the shutdown watchdog may cut the destructor short.
  common::settings::Save(Section(), common::settings::kWatchListShown, shown);
}

// Unlike the left pane, this choice is not written to the settings and lasts as long as the page.
void OptionalStockWidget::SetRightShown(bool shown) {
  m_rightShown = shown;
  if (m_right) m_right->setVisible(shown);
}

void OptionalStockWidget::Restore() {
  m_leftShown = common::settings::Get(Section(), common::settings::kWatchListShown);
  m_left->setVisible(m_leftShown);
  m_chart->SetLeftSpreadChecked(m_leftShown);
}

// Moves the toolbar to the event tab when the chart's event mode goes on and back to news when it
// goes off. It is deferred so that the chart finishes its own change first.
void OptionalStockWidget::CoupleUnusualEvent(bool on) {
  QTimer::singleShot(0, this, [this, on] {
    if (!m_chart->UnusualEventPlot()) return;
    const int target = on ? stock::kInfoUnusual : stock::kInfoNews;
    // A tab that is already current is not clicked again, which keeps the toolbar and chart from
    // answering each other in a loop.
    if (m_toolbar->CurrentType() != target) m_toolbar->ClickButton(target);
  });
}

// F10 opens a dialog, so it needs handling here; the other tabs are left to the information
// window.
void OptionalStockWidget::ButtonClicked(stock::InfoType type) {
  if (type == stock::kInfoF10) ShowF10();
}

void OptionalStockWidget::ShowF10() {
  ICurrentStock* current = m_services.currentStock();
  // Without a current-stock service a default item is used, so the symbol and name come from that.
  const CurrentStockItem item = current ? current->GetCurrentItem() : CurrentStockItem();
  if (CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(m_services)) {
    f10->Show(QString::fromStdWString(item.symbol), QString::fromStdWString(item.name), this, true);
  }
}
