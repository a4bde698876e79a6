/*
 * Builds the intraday and K-line chart hosts: each puts a button bar above a plot and turns mouse,
 * menu and button input into calls on the plot or its controller. In the K-line host a left drag
 * passes through SelectionRect to ProcessMouseSelected, whose menu zooms or opens range
 * statistics. The range lives as whole bar keys in left_key_ and right_key_, with the newest bar
 * at 0 and older ones negative; the mark on the plot and the statistics window both change it and
 * refresh from it. state_ is 0 for panning, 1 for selecting and 2 while a bubble row or the range
 * tools hold the mouse.
 */
#include "marketviews/hosts/KLineHosts.h"

#include <QDate>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "common/MarketStatus.h"
#include "marketviews/Format.h"
#include "marketviews/charts/CustomLayer.h"
#include "marketviews/hosts/InformationMime.h"
#include "marketviews/hosts/RangeDataStatistics.h"
#include "marketviews/panes/KCustomPlot.h"
#include "marketviews/panes/QuotaWidgets.h"
#include "marketviews/panes/TCustomPlot.h"
#include "newscenter/NewsCenter.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "widgets/controls/TabBar.h"

namespace stock {

// The providers are copied from the frame, except the trading date, which comes from a free
// function of the market module.
ChartHostServices ChartHostServicesOf(const shell::Services& frame) {
  ChartHostServices s;
  s.watchList = frame.watchList;
  s.landMines = frame.landMines;
  s.currentStock = frame.currentStock;
  s.latestTradingDate = [] { return stock::GetLatestTradingDate(); };
  s.info = InfoServicesOf(frame);
  return s;
}

}  // namespace stock

namespace {

// Set on KKWidget itself; menus created with that widget as parent inherit it.
const char kMenuStyle[] =
    "QMenu{width:62;background:#23272d;border:0px;font-size:12px;color:#8fa2ad; "
    "text-align:center;padding:0px;margin:0px;border:0px;}"
    "QMenu::item {padding:0px;padding-left:7px;margin:0px;border:0px;width:62;height:21px;"
    "background:#23272d;text-align:center;}"
    "QMenu::item:selected {background:#1c1e22;color:#cccccc;}"
    "QMenu::separator {height: 1px;background: #17191d;}"
    "QMenu::icon{image:none;}QMenu::indicator {width: 0px;}QMenu::menu-indicator{width: 0px;}";

// Process-wide: one pan flag and one last period for every K-line host.
bool& PanFlagRef() {
  static bool pan = false;
  return pan;
}

int& LastPeriodRef() {
  static int period = 0;
  return period;
}

// The watch-list entry for `symbol`: add it, or remove it after the
// confirmation.
void AddWatchListEntry(QMenu* menu, QWidget* host, const stock::ChartHostServices& services,
                       const std::wstring& symbol) {
  // Whether the entry adds or removes is decided when the menu is built, not when it is clicked.
  IUserOptionalStock* list = services.watchList();
  if (!list) return;
  if (list->IsOptionalStock(symbol)) {
    // The action runs later, so it keeps the finder and looks the list up again instead of holding
    // a pointer that may have gone stale. The host is held by QPointer for the same reason and
    // reads as null once destroyed.
    const auto find = services.watchList;
    QPointer<QWidget> alive(host);
    menu->addAction(QStringLiteral("删除自选"), [find, alive, symbol] {
      DeletePromptStruct prompt;
      prompt.title = QStringLiteral("删除自选股");
      prompt.content = QStringLiteral("确定将所选择的股票从全部的自选股分组中删除吗？");
      prompt.okText = QStringLiteral("是");
      prompt.cancelText = QStringLiteral("否");
      prompt.showCheck = true;
      prompt.key = QStringLiteral("UserDeleteOptiaonalTag");
      DeletePromptMessage* dialog = DeletePromptMessage::Instance(alive);
      dialog->SetPromptMessage(prompt);
      // Any result other than 1 leaves the watch list as it is.
      if (dialog->PromptExec() != 1) return;
      if (IUserOptionalStock* l = find()) l->RemoveStockSymbol(symbol);
    });
  } else {
    const auto find = services.watchList;
    menu->addAction(QStringLiteral("添加自选"), [find, symbol] {
      if (IUserOptionalStock* l = find()) l->AddStockSymbol(symbol);
    });
  }
}

}  // namespace

// --- SelectionRect ---

void SelectionRect::startSelection(QMouseEvent* event) {
  // The plot forwards presses of other buttons too; without this test a right click for the
  // context menu would begin a selection.
  if (event->button() == Qt::LeftButton) QCPSelectionRect::startSelection(event);
}

void SelectionRect::endSelection(QMouseEvent* event) {
  // Stays active, so it is drawn while the selection menu is open.
  mRect.setBottomRight(event->pos());
  // As the rectangle stays active, the receiver has to end it. ProcessMouseSelected does so
  // through CancelSelection on its early exits, or when its menu hides.
  emit accepted(mRect, event);
}

// --- KTWidget ---

KTWidget::KTWidget(stock::ITLineController* controller, QWidget* parent, const stock::ChartHostServices& services)
    : QWidget(parent), controller_(controller), services_(services) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("kt_bar_bk"));
  bar_->setFixedHeight(25);
  auto* bar_layout = new QHBoxLayout(bar_);
  bar_layout->setSpacing(0);
  bar_layout->setContentsMargins(0, 0, 0, 1);
  bar_layout->addStretch(1);
  auto* tabs = new TabBar([this](int id, bool checked) { OnTabClicked(id, checked); }, this, 2147483647u, false,
                          QBoxLayout::LeftToRight);
  tabs->layout()->setSpacing(6);
  tabs->layout()->setContentsMargins(6, 0, 12, 0);
  // These ids are what OnTabClicked tests for.
  const struct {
    int id;
    const char* name;
  } buttons[] = {{1, "KKBarWidget_button_plus"}, {2, "KKBarWidget_button_minus"}, {4, "KKBarWidget_button_refresh"}};
  for (const auto& b : buttons) {
    auto* button = new QPushButton(tabs);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setFixedSize(14, 14);
    tabs->AddToggleButton(b.id, button);
  }
  bar_layout->addWidget(tabs);

  plot_ = new TCustomPlot(controller_, this, true);
  plot_->SetMode(1);
  plot_->SetSubPanes(TCustomPlot::kVolumePane | TCustomPlot::kRatioPane);
  plot_->ShowLayerItems(kItemTCrossLineLabel);
  plot_->ShowLayerItems(kItemTInfoBlock);
  layout->addWidget(bar_);
  layout->addWidget(plot_);
  connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { OnPlotMouseMove(e); });
  plot_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { OnContextMenu(pos); });
  setObjectName(QStringLiteral("kt_widget"));
}

KTWidget::~KTWidget() {
  // Child widgets are destroyed after this body, when the members are already gone, so the plot
  // must not be able to signal into them.
  if (plot_) plot_->disconnect(this);
}

void KTWidget::OnTabClicked(int id, bool) {
  // A host without a controller steps the one the plot made for itself.
  stock::ITLineController* c = plot_ ? plot_->Controller() : nullptr;
  if (!c) return;
  // Plus shows one day fewer, which enlarges the curve; minus shows one more.
  if (id == 1) c->ChangeDays(-1);
  if (id == 2) c->ChangeDays(1);
  if (id == 4) c->ResetDays();
}

void KTWidget::OnPlotMouseMove(QMouseEvent* event) {
  if (!plot_ || !plot_->xAxis) return;
  // Snaps to a whole key: a pointer at 12.4 is reported as 12, together with the screen position
  // of that key, so followers of hub_ point at a data point rather than between two.
  const double key = stock::Round(plot_->xAxis->pixelToCoord(event->pos().x()), 0);
  QPoint p = event->pos();
  p.setX(static_cast<int>(plot_->xAxis->coordToPixel(key)));
  hub_.SetCurrentX(key, plot_->mapToGlobal(p));
}

// With `popup` false the menu is built but not shown, and the caller gets it to use. Once shown it
// deletes itself on closing, so the pointer must not be kept beyond that. Without a controller the
// menu is empty.
QMenu* KTWidget::OnContextMenu(const QPoint& pos, bool popup) {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (controller_) AddWatchListEntry(menu, this, services_, controller_->GetSymbol());
  if (popup) menu->popup(plot_->mapToGlobal(pos));
  return menu;
}

// --- KKWidget ---

KKWidget::KKWidget(stock::IKLineController* controller, QWidget* parent, QCPMarginGroup* margin_group,
                   const stock::ChartHostServices& services)
    : QWidget(parent), controller_(controller), margin_group_(margin_group), services_(services) {
  setStyleSheet(QString::fromUtf8(kMenuStyle));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar_bk = new QWidget(this);
  bar_bk->setObjectName(QStringLiteral("k_bar_bk"));
  bar_bk->setFixedHeight(25);
  auto* bar_layout = new QHBoxLayout(bar_bk);
  bar_layout->setContentsMargins(0, 0, 0, 1);
  bar_layout->setSpacing(0);
  bar_ = new KKBarWidget([this](int id, bool checked) { OnTabClicked(id, checked); }, this);
  bar_layout->addWidget(bar_);
  layout->addWidget(bar_bk);

  plot_ = new KCustomPlot(controller_, this, margin_group_);
  plot_->ShowLayerItems(kItemKCrossLine);
  plot_->ShowLayerItems(kItemKCrossLineLabel);
  plot_->ShowLayerItems(kItemKInfoBlock);
  // The callback is stored in the plot, so it holds the bar weakly and does nothing once the bar
  // is gone.
  QPointer<KKBarWidget> bar = bar_;
  plot_->SetLegendCallback([bar](QuotaLegend legend) {
    if (bar) bar->SetLegend(legend);
  });
  layout->addWidget(plot_);

  area_mark_ = new AreaMark(plot_);
  mime_ = new InformationMime(plot_, this, services_);
  if (controller_) controller_->Attach(mime_);

  // Qt runs slots in the order they were connected: the bubble handles a mouse event, and may
  // change the host state, before the range mark sees it.
  connect(plot_, &QCustomPlot::mousePress, mime_, &InformationMime::OnMousePress);
  connect(plot_, &QCustomPlot::mousePress, area_mark_, &AreaMark::OnMousePress);
  connect(plot_, &QCustomPlot::mouseMove, mime_, &InformationMime::OnMouseMove);
  connect(plot_, &QCustomPlot::mouseMove, area_mark_, &AreaMark::OnMouseMove);
  connect(plot_, &QCustomPlot::mouseRelease, mime_, &InformationMime::OnMouseRelease);
  connect(plot_, &QCustomPlot::mouseRelease, area_mark_, &AreaMark::OnMouseRelease);
  connect(plot_, &KCustomPlotBase::MouseLeave, mime_, [this](QEvent*) { mime_->ClearPopup(); });
  selection_rect_ = new SelectionRect(plot_);
  // The plot takes ownership of the rectangle and deletes the one it had.
  plot_->setSelectionRect(selection_rect_);
  connect(selection_rect_, &QCPSelectionRect::accepted, this, &KKWidget::ProcessMouseSelected);
  plot_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { OnContextMenu(pos); });
  // A wheel turn closes the range tools unless Ctrl, and no other modifier, is held.
  connect(plot_, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* e) {
    if (e->modifiers() != Qt::ControlModifier) CloseRangeTools();
  });
  connect(area_mark_, &AreaMark::RangeChanged, this, &KKWidget::MarkAreaSlot);

  setObjectName(QStringLiteral("k_k_widget"));
  // Attached last, when the plot, the bubble item and the range mark exist, because OnUpdate
  // reaches into mime_.
  if (controller_) controller_->Attach(this);
}

KKWidget::~KKWidget() {
  // mime_ is a child of the plot and is destroyed with it after this body, so it has to leave the
  // controller's list here, while it still exists.
  if (controller_) {
    controller_->Detach(this);
    controller_->Detach(mime_);
  }
  // The plot goes after this object's own parts: nothing of it may call back.
  plot_->disconnect(this);
  area_mark_->disconnect(this);
  selection_rect_->disconnect(this);
  if (statistics_) statistics_->disconnect(this);
}

bool KKWidget::PanFlag() { return PanFlagRef(); }

// Flag 0 means no indicator, which also hides the legend in the bar.
void KKWidget::SetQuota(int flag) {
  if (!plot_) return;
  plot_->SetQuota(flag);
  if (bar_) bar_->SetLegendVisible(flag != 0);
}

int KKWidget::GetQuota() const { return plot_ ? plot_->GetQuota() : 0; }

void KKWidget::SetTickLabelsVisible(bool visible) {
  if (plot_) plot_->SetTickLabelsVisible(visible);
}

void KKWidget::SetAutoRange(bool on) {
  if (plot_) plot_->SetAutoRange(on);
}

void KKWidget::OnTabClicked(int id, bool) {
  if (!plot_) return;
  if (id == 1) plot_->OnZoom(1);
  if (id == 2) plot_->OnZoom(-1);
  if (id == 4) plot_->ResetRange();
}

void KKWidget::OnUpdate(stock::KLineDataContainer* container) {
  // A null container is stored as well; RefreshStatistics checks for it.
  container_ = container;
  if (!container) return;
  const int period = container->GetPeriod();
  const auto candles = container->GetCandles();
  // The last period is shared by all hosts, so the first one to see a new period makes the
  // request. While there are no candles the stored period stays unchanged, and a later update gets
  // another chance.
  if (period != LastPeriodRef() && candles && !candles->isEmpty()) {
    LastPeriodRef() = period;
    if (mime_) mime_->RequestLandMines();
  }
}

void KKWidget::OnPageShow(bool shown) {
  if (!shown) CloseRangeTools();
}

// Returns null in state 2, so a caller that uses the result must allow for that. The pan entry is
// worded for what a click will do next.
QMenu* KKWidget::OnContextMenu(const QPoint& pos, bool popup) {
  if (state_ == 2) return nullptr;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (controller_) AddWatchListEntry(menu, this, services_, controller_->GetSymbol());
  menu->addSeparator();
  menu->addAction(PanFlagRef() ? QStringLiteral("取消平移") : QStringLiteral("曲线平移"), this, &KKWidget::TogglePan);
  if (popup) menu->popup(plot_->mapToGlobal(pos));
  return menu;
}

// The flag is process-wide, while state_ and the plot's mode belong to this host.
void KKWidget::TogglePan() {
  bool& pan = PanFlagRef();
  pan = !pan;
  state_ = pan ? 0 : 1;
  if (plot_) plot_->SetPanMode(pan);
}

double KKWidget::KeyAt(int x) const { return plot_->xAxis->pixelToCoord(x); }

// Cuts to whole pixels, so converting the result back with KeyAt can land slightly left of the
// key.
int KKWidget::PixelOf(double key) const { return static_cast<int>(plot_->xAxis->coordToPixel(key)); }

// Ending the selection does not erase it from the screen; its layer has to be redrawn.
void KKWidget::CancelSelection() {
  selection_rect_->cancel();
  if (selection_rect_->layer()) selection_rect_->layer()->replot();
}

// Turns the dragged rectangle into whole bars and offers the menu when at least two remain. A drag
// made right to left is normalised first.
void KKWidget::ProcessMouseSelected(QRect rect, QMouseEvent* event) {
  rect = rect.normalized();
  if (!selection_menu_) {
    selection_menu_ = new QMenu(this);
    selection_menu_->addAction(QStringLiteral("区域放大"), this, &KKWidget::ZoomToSelection);
    selection_menu_->addSeparator();
    selection_menu_->addAction(QStringLiteral("区域统计"), this, &KKWidget::AreaStatisticsSlot);
    connect(selection_menu_, &QMenu::aboutToHide, this, [this] { CancelSelection(); });
  }
  int left = static_cast<int>(KeyAt(rect.left()));
  int right = static_cast<int>(KeyAt(rect.right()));
  // A drag that starts right of the newest bar (key 0) selects nothing.
  if (left > 0) {
    CancelSelection();
    return;
  }
  // No bar lies right of key 0, so a drag that runs past the newest one ends on it.
  if (right > 0) right = 0;
  const QRect inner = plot_->axisRect()->rect();
  rect.setLeft(std::clamp(PixelOf(left), inner.left(), inner.right()));
  rect.setRight(std::clamp(PixelOf(right), inner.left(), inner.right()));
  selection_ = rect;
  left_key_ = RoundToKey(KeyAt(selection_.left()));
  right_key_ = RoundToKey(KeyAt(selection_.right()));
  const QCPRange range = plot_->xAxis->range();
  // The half steps give the outermost whole bars in view: a range of -50.5 to 0.5 limits the keys
  // to -50 and 0.
  if (range.lower > left_key_) left_key_ = static_cast<int>(range.lower + 0.5);
  if (right_key_ > range.upper) right_key_ = static_cast<int>(range.upper - 0.5);
  if (right_key_ < left_key_) std::swap(left_key_, right_key_);
  if (right_key_ - left_key_ >= 1) {
    selection_.setLeft(PixelOf(left_key_));
    selection_.setRight(PixelOf(right_key_));
    const QPoint at = plot_->mapToGlobal(event ? event->pos() : selection_.bottomRight()) + QPoint(1, 1);
    // Blocks until the menu closes. Hiding it ends the drawn rectangle, but selection_ and both
    // keys stay set for the chosen slot to read.
    selection_menu_->exec(at);
  } else {
    CancelSelection();
  }
}

// Half a bar is added on each side so the outer bars are not cut: keys -20 to -5 give a range of
// -20.5 to -4.5. Casting towards zero also undoes the left drift of PixelOf, as -20.07 becomes
// -20.
void KKWidget::ZoomToSelection() {
  plot_->SetAutoRange(false);
  const int left = static_cast<int>(KeyAt(selection_.left()));
  const int right = static_cast<int>(KeyAt(selection_.right()));
  plot_->xAxis->setRange(left - 0.5, right + 0.5);
}

// Without a container the window receives a default-constructed result. QCPRange puts swapped
// bounds in order by itself.
void KKWidget::RefreshStatistics() {
  stock::KLineRangeStatistics stats;
  if (container_) container_->GetRangeStatistics(QCPRange(left_key_, right_key_), stats);
  if (statistics_) statistics_->SetData(stats);
}

void KKWidget::AreaStatisticsSlot() {
  plot_->SetAutoRange(false);
  area_mark_->SetRange(selection_.left(), selection_.right());
  // Window and connections are made once and reused; connecting on each call would run the close
  // handlers several times.
  if (!statistics_) {
    statistics_ = std::make_unique<RangeDataStatistics>();
    statistics_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The mark and the window each close the other, and both paths leave state 2. Otherwise the
    // context menu would stay disabled.
    connect(area_mark_, &AreaMark::Close, this, [this] {
      statistics_->HideWindow();
      state_ = 1;
    });
    connect(statistics_.get(), &RangeDataStatistics::RangeChanged, this, &KKWidget::DSRangeChangedSlot);
    connect(statistics_.get(), &RangeDataStatistics::Close, this, [this] {
      area_mark_->SetMarkVisible(false);
      state_ = 1;
      plot_->setSelectionRectMode(QCP::srmCustom);
    });
  }
  RefreshStatistics();
  // Placed beside the selection only when it is not already open, so a new selection leaves the
  // window where the user moved it.
  if (!statistics_->IsWindowWanted()) {
    const QPoint at(std::max(selection_.left(), selection_.right()) + 3, (height() - statistics_->height()) / 2);
    statistics_->move(mapToGlobal(at));
  }
  statistics_->ShowWindow();
  area_mark_->SetMarkVisible(true);
  state_ = 2;
}

// The arguments work both ways: pixel positions come in and go back snapped to bars. `success` is
// only ever raised, so the caller must start it as false. If either edge falls outside the plot,
// arguments, keys and statistics stay unchanged.
void KKWidget::MarkAreaSlot(int& left, int& right, bool& success) {
  const int lk = RoundToKey(KeyAt(left));
  const int rk = RoundToKey(KeyAt(right));
  const int lx = PixelOf(lk);
  const int rx = PixelOf(rk);
  const QRect inner = plot_->axisRect()->rect();
  if (lx < inner.left() || lx > inner.right() || rx < inner.left() || rx > inner.right()) return;
  success = true;
  left = lx;
  right = rx;
  left_key_ = lk;
  right_key_ = rk;
  RefreshStatistics();
}

// Moves one end by one bar, in keys and not in calendar days, so days without a bar are skipped.
// With the view starting at -50.5, a left end at -50 cannot step back, since -51 is out of view.
// The last argument is left alone: the dates in the window are renewed through RefreshStatistics.
void KKWidget::DSRangeChangedSlot(QDate&, QDate&, bool left, bool forward, bool) {
  int lk = static_cast<int>(KeyAt(area_mark_->GetPosition(true)));
  int rk = static_cast<int>(KeyAt(area_mark_->GetPosition(false)));
  const QCPRange range = plot_->xAxis->range();
  if (left && forward) {
    if (++lk > range.upper) return;
  } else if (left) {
    if (range.lower > --lk) return;
  } else if (forward) {
    if (++rk > range.upper || rk > 0) return;
  } else {
    if (range.lower > --rk) return;
  }
  // The two ends may not meet, so at least two bars stay in the range.
  if (lk == rk) return;
  const QRect inner = plot_->axisRect()->rect();
  area_mark_->SetRange(std::clamp(PixelOf(lk), inner.left(), inner.right()),
                       std::clamp(PixelOf(rk), inner.left(), inner.right()));
  left_key_ = lk;
  right_key_ = rk;
  RefreshStatistics();
}

bool KKWidget::IsRangeToolShown() const {
  return (statistics_ && statistics_->IsWindowWanted()) || (area_mark_ && area_mark_->IsMarkVisible());
}

void KKWidget::CloseRangeTools() {
  if (IsRangeToolShown()) {
    if (statistics_) statistics_->HideWindow();
    if (area_mark_) area_mark_->SetMarkVisible(false);
  }
  // Hidden even when no range tool was open.
  if (mime_) mime_->HideDetailWindow();
  // The state is derived from the plot's selection mode rather than remembered: custom selection
  // means 1, anything else 0.
  state_ = plot_ && plot_->selectionRectMode() == QCP::srmCustom ? 1 : 0;
}

void KKWidget::wheelEvent(QWheelEvent* event) {
  // Accepting the event stops it here; the default handler would ignore it and pass it on to the
  // parent.
  if (mime_ && mime_->IsPopupHovered()) {
    event->accept();
    return;
  }
  QWidget::wheelEvent(event);
}
