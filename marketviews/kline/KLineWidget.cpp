/*
 * Puts the time share, K line and unusual-event pages of the current stock in one stack under a
 * row of tabs. A stock change enters at OnUpdate, moves to the GUI thread and is handed by
 * UpdateCurrentStock to the two line controllers, which the charts are built on. Tab clicks run
 * through the TabBar callbacks to SelectPage, SetQuotas and SetMainQuota, which choose the page,
 * the controllers' mode or period and the indicator panes. hub_ ties the K line plots together.
 * Page, show flags and symbol are saved as they change and read back at construction.
 */
#include "marketviews/kline/KLineWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedLayout>
#include <QStyleOption>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "base/TimeScale.h"
#include "common/MarketStatus.h"
#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "common/Strings.h"
#include "marketviews/charts/CustomLayer.h"
#include "marketviews/hosts/KLineHosts.h"
#include "marketviews/panes/KCustomPlot.h"
#include "marketviews/panes/QuotaWidgets.h"
#include "marketviews/panes/TCustomPlot.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/TabBar.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/WhileShownTimer.h"

namespace {

// The symbol that brings up the monitor tab. In this file the plain name is this string;
// stock::kIndexSymbol is one of the kinds CheckSymbol returns.
const wchar_t kIndexSymbol[] = L"sh000001";

constexpr int kUnusualEventTab = 6;
constexpr int kMaFlag = 2048;
// One bit per indicator, so that a bar's mask can carry several. This is the order of the tabs,
// and also the order in which SetQuotas gives panes to newly chosen indicators.
const int kKQuotaOrder[] = {1024, 1, 2, 4, 8, 16, 32, 64, 256, 512};
constexpr long long kTradedDayCheckMs = 60000;  // how often the monitor looks for a new session

// Bits of the stored show flags: 3 shows both lines, 0 neither.
constexpr int kCrossLineBit = 1;
constexpr int kCurrentLineBit = 2;

QScrollArea* NewBarArea(QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(QStringLiteral("scrollArea"));
  area->setFixedHeight(25);
  area->setContentsMargins(0, 0, 0, 0);
  // The row grows with a wide area but does not shrink below its minimum width. With both scroll
  // bars off, a row that is too wide is moved by RowWheel.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return area;
}

constexpr int kStockLabelWidth = 62;
constexpr int kBottomTabWidth = 46;
constexpr int kTabTextGap = 4;  // each side of a squeezed tab's text

// A tab of the page's bars: its own width (46 px, the monitor's 82) while
// its row has room; a row that has not squeezes its tabs evenly, but never
// below the whole text.  A squeezed tab's text stands centred on the whole
// tab, over the skin's side padding, so it is never clipped.  Like the bar's
// own buttons it leaves its checked state to the bar.
class SqueezableTab : public QPushButton {
 public:
  SqueezableTab(int width, QWidget* parent) : QPushButton(parent), width_(width) {
    // Below its own width only when the row asks (a push button's own
    // policy never goes below its hint).
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
  }
  // A text 30 px wide gives a minimum of 38, so a 46 px tab can give up 8 px before the row has to
  // overflow.
  QSize minimumSizeHint() const override { return QSize(TextWidth(), QPushButton::sizeHint().height()); }
  QSize sizeHint() const override {
    QSize size = QPushButton::sizeHint();
    size.setWidth(std::max({size.width(), width_, TextWidth()}));
    return size;
  }

 protected:
  // QAbstractButton calls this before it emits clicked, so the click itself still gets through.
  void nextCheckState() override {}
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // The label gets the option's full rectangle. Drawing CE_PushButton in one go would first
    // narrow it to the style's contents rectangle, which can be too small for a squeezed text.
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      // The base class operator copies state, rectangle and palette but leaves the focus option's
      // own type and version alone; styles check the type before they use an option.
      focus.QStyleOption::operator=(option);
      focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
      painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
  }

 private:
  int TextWidth() const { return fontMetrics().horizontalAdvance(text()) + 2 * kTabTextGap; }

  int width_;
};

QAbstractButton* AddBottomButton(TabBar* bar, int id, const QString& text) {
  // The caller still has to set tab_id on the returned button, because FindButton looks for that
  // property.
  auto* button = new SqueezableTab(kBottomTabWidth, bar);
  button->setFixedHeight(16);
  button->setObjectName(QStringLiteral("bar_btn_bottom"));
  button->setCheckable(true);
  button->setText(text);
  return bar->AddToggleButton(id, button);
}

// Scrolls a bar row that is wider than its scroll area one button per wheel
// notch.  A row that fits leaves the wheel to the page unless it keeps it.
class RowWheel : public QObject {
 public:
  RowWheel(QScrollArea* area, QWidget* row, bool keep_wheel)
      : QObject(area), area_(area), row_(row), keep_wheel_(keep_wheel) {
    // Wheel events that the buttons and the row ignore travel up to the viewport, so one filter
    // there covers the whole row.
    area_->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel && watched == area_->viewport())
      return Scroll(static_cast<QWheelEvent*>(event));
    return false;
  }
  virtual void Scrolled() {}

  // The buttons that take a place in the row, left to right.
  QList<QAbstractButton*> Buttons() const {
    QList<QAbstractButton*> buttons = row_->findChildren<QAbstractButton*>();
    // A hidden button that keeps its place still counts, since it may be the next one to scroll
    // to.
    const auto placeless = [](QAbstractButton* b) { return b->isHidden() && !b->sizePolicy().retainSizeWhenHidden(); };
    buttons.erase(std::remove_if(buttons.begin(), buttons.end(), placeless), buttons.end());
    // findChildren promises no left-to-right order, and the search in Scroll depends on one.
    std::sort(buttons.begin(), buttons.end(), [this](QAbstractButton* a, QAbstractButton* b) {
      return a->mapTo(row_, QPoint()).x() < b->mapTo(row_, QPoint()).x();
    });
    return buttons;
  }

  QScrollArea* area_;
  QWidget* row_;

 private:
  bool Overflows() const { return row_->width() > area_->viewport()->width(); }

  // One button per notch: the row starts at the next (or previous) button.
  bool Scroll(QWheelEvent* event) {
    if (!Overflows()) {
      if (keep_wheel_) event->accept();
      return keep_wheel_;
    }
    const QPoint angle = event->angleDelta();
    const int delta = angle.x() != 0 ? angle.x() : angle.y();
    // Small turns add up to a notch of 120: 60 and then 90 make 150, one notch with 30 left over.
    // Division rounds towards zero, so -150 gives -1 and leaves -30.
    wheel_ += delta;
    const int notches = wheel_ / 120;
    wheel_ -= notches * 120;
    QScrollBar* bar = area_->horizontalScrollBar();
    const QList<QAbstractButton*> buttons = Buttons();  // their places in the row stay while it scrolls
    for (int i = 0; i < std::abs(notches); ++i) {
      const int at = bar->value();
      int target = notches < 0 ? bar->maximum() : 0;
      // With buttons at 0, 56 and 112 and the row at 70, a notch down goes to 112, the first one
      // beyond, and a notch up to 56. The upward search has no break because each later match is
      // nearer. With no button beyond, a notch down goes to the end of the row.
      for (QAbstractButton* button : buttons) {
        const int x = button->mapTo(row_, QPoint()).x();
        if (notches < 0 && x > at) {
          target = x;
          break;
        }
        if (notches > 0 && x < at) target = x;
      }
      bar->setValue(std::min(target, bar->maximum()));
    }
    Scrolled();
    event->accept();
    return true;
  }

  bool keep_wheel_;
  int wheel_ = 0;
};

// Keeps every button of a bar row in a scroll area whole.  Where even the
// squeezed row is wider than the area, a button the area's edge would cut is
// not drawn (its place is kept), and the wheel over the row scrolls it one
// button at a time; a row that fits leaves the wheel to the page.
class WholeButtonRow : public RowWheel {
 public:
  // `placed` runs after each pass.
  WholeButtonRow(QScrollArea* area, QWidget* row, std::function<void()> placed)
      : RowWheel(area, row, false), placed_(std::move(placed)) {
    // Without a kept place, a hidden button would let its neighbours move up, which could make it
    // fit again and set off another pass.
    for (QAbstractButton* button : row_->findChildren<QAbstractButton*>()) {
      QSizePolicy policy = button->sizePolicy();
      policy.setRetainSizeWhenHidden(true);
      button->setSizePolicy(policy);
    }
    // The base class watches the viewport; the row is watched as well because scrolling and a new
    // layout move or resize the row while the viewport stays as it is.
    row_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::Show:
      case QEvent::LayoutRequest:
        ShowWholeButtons();
        break;
      default:
        break;
    }
    return RowWheel::eventFilter(watched, event);
  }
  void Scrolled() override { ShowWholeButtons(); }

 private:
  void ShowWholeButtons() {
    const QRect shown = area_->viewport()->rect();
    for (QAbstractButton* button : Buttons()) {
      const QPoint left = button->mapTo(area_->viewport(), QPoint());
      // In a viewport 300 px wide the last pixel is 299: a 46 px button at 254 ends on it and is
      // whole, at 255 it is cut and gets hidden.
      const bool whole = left.x() >= shown.left() && left.x() + button->width() - 1 <= shown.right();
      // Buttons already in the right state are left alone: setVisible asks for a new layout, which
      // would bring the filter back here again and again. isHidden is tested because isVisible is
      // also false while the whole page is off screen.
      if (button->isHidden() == whole) button->setVisible(whole);
    }
    if (placed_) placed_();
  }

  std::function<void()> placed_;
};

QAbstractButton* FindButton(TabBar* bar, int id, const char* name) {
  if (!bar) return nullptr;
  // Both the object name and the tab_id have to match; a missing bar or button gives null.
  for (QAbstractButton* b : bar->findChildren<QAbstractButton*>(QString::fromLatin1(name))) {
    if (b->property("tab_id").toInt() == id) return b;
  }
  return nullptr;
}

}  // namespace

KLinePageServices KLinePageServices::Of(const shell::Services& frame) {
  KLinePageServices s;
  // currentStock and uid are handed on as callables and asked at each use, while the line services
  // are fetched once, here.
  s.currentStock = frame.currentStock;
  s.uid = frame.uid;
  s.kline = frame.kline();
  s.mline = frame.mline();
  s.hosts = stock::ChartHostServicesOf(frame);
  s.monitor = UnusualEventSources::Of(frame);
  return s;
}

KLineWidget::KLineWidget(const KLinePageServices& services, QWidget* parent)
    : QWidget(parent), services_(services), guard_(this) {
  // Named first: children polished while they are built already match the
  // skin's rules under the page's name.
  setObjectName(QStringLiteral("k_line_widget"));
  ICurrentStock* current = services_.currentStock ? services_.currentStock() : nullptr;
  if (current) current->Init();
  Build();
  // Does nothing once symbol_ is set, so it runs before the page attaches and updates can fill it.
  RestoreCurrentStock();
  if (current) current->Attach(this);
}

KLineWidget::~KLineWidget() {
  // Detached first, so that no stock update comes in while the pages are taken down; one already
  // posted is dropped along with guard_.
  if (ICurrentStock* current = services_.currentStock ? services_.currentStock() : nullptr) current->Detach(this);
  // Hosts, panes and plots observe the controllers and the hub: they go
  // first, then the hub, then the controllers (members, in reverse order).
  for (QWidget* page : page_widgets_) delete page;
  page_widgets_.clear();
  kk_widget_ = nullptr;
  kt_widget_ = nullptr;
  panes_.clear();
  unusual_event_plot_ = nullptr;
}

void KLineWidget::Build() {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(BuildTopBar());

  // The controllers have to exist before the pages, whose widgets are given plain pointers to
  // them.
  tcontroller_ = std::make_unique<stock::TLineController>(services_.mline);
  kcontroller_ = std::make_unique<stock::KLineController>(services_.kline);
  kcontroller_->SetRights(rights_);

  pages_ = new QStackedLayout;
  // The order of these three makes the stack indexes that SelectPage and ShownHub rely on: 0 time
  // share, 1 K line, 2 monitor.
  page_widgets_.push_back(BuildTLinePage());
  page_widgets_.push_back(BuildKLinePage());
  unusual_event_plot_ = new CustomUnusualEventPlot(1, services_.monitor, this);
  page_widgets_.push_back(unusual_event_plot_);
  for (QWidget* page : page_widgets_) pages_->addWidget(page);
  // Before today's open the monitor shows the last session, as the time
  // share and the overview's monitor do, and moves on when today's opens.
  unusual_event_plot_->SetDate(monitor_day_.Restart());
  auto* latest_day = new WhileShownTimer(unusual_event_plot_, base::ScaledMs(kTradedDayCheckMs),
                                         [this] { FollowLatestTradedDay(); });
  latest_day->setObjectName(QStringLiteral("LatestTradedDayTimer"));
  layout->addLayout(pages_);

  // Clicked after pages and controllers are in place, because the click leads to SelectPage, which
  // works on both.
  period_bar_->ClickButton(LoadKLinePage());
  const int flags = LoadShowFlag();
  SetCrossLineVisible(flags & kCrossLineBit);
  SetCurrentLineVisible(flags & kCurrentLineBit);
  ma_bar_->ClickButton(kMaFlag);
}

QWidget* KLineWidget::BuildTopBar() {
  QScrollArea* area = NewBarArea(this);
  auto* bar = new QWidget(area);
  bar->setObjectName(QStringLiteral("klinetypebar"));
  bar->setFixedHeight(25);
  auto* layout = new QHBoxLayout(bar);
  layout->setSpacing(6);
  layout->setContentsMargins(0, 0, 0, 0);

  left_spread_ = new QPushButton(bar);
  left_spread_->setObjectName(QStringLiteral("left_spread"));
  left_spread_->setCheckable(true);
  left_spread_->setChecked(true);
  left_spread_->setFixedSize(20, 20);
  // setChecked does not emit clicked, so SetLeftSpreadChecked can set the button from outside
  // without this signal going out again.
  connect(left_spread_, &QPushButton::clicked, this, [this] { emit ClickLeftButton(left_spread_->isChecked()); });
  layout->addWidget(left_spread_);

  stock_label_ = new QLabel(bar);
  stock_label_->setObjectName(QStringLiteral("stocklabel"));
  stock_label_->setMinimumWidth(kStockLabelWidth);
  layout->addWidget(stock_label_);

  period_bar_ = new TabBar([this](int id, bool) { OnPeriodTab(id); }, bar, 1, false, QBoxLayout::LeftToRight);
  for (int id = 1; id <= kUnusualEventTab; ++id) {
    // The bar keeps the checked state: a button that toggles itself would
    // leave the bar's record behind.
    auto* button = new SqueezableTab(id == kUnusualEventTab ? 82 : 46, period_bar_);
    button->setObjectName(QStringLiteral("bar_btn"));
    button->setCheckable(true);
    button->setProperty("tab_id", id);
    button->setText(PeriodText(id));
    if (id == kUnusualEventTab) unusual_event_button_ = button;
    period_bar_->AddToggleButton(id, button);
  }
  period_bar_->AddStretch(1);
  layout->addWidget(period_bar_);

  auto* kmax = new QPushButton(bar);
  kmax->setObjectName(QStringLiteral("kmax"));
  kmax->setFixedSize(12, 12);
  connect(kmax, &QPushButton::clicked, this, [this] { emit ClickMaxButton(false); });
  layout->addWidget(kmax);

  auto* show = new QPushButton(QStringLiteral("显示"), bar);
  show->setObjectName(QStringLiteral("bar_btn_show"));
  show->setFixedSize(50, 24);
  show_menu_ = new QMenu(show);
  // Here the flags set the menu's ticks; Build applies the same stored flags to the plots once
  // these exist.
  const int flags = LoadShowFlag();
  cross_action_ = show_menu_->addAction(QStringLiteral("十字线"));
  cross_action_->setCheckable(true);
  cross_action_->setChecked(flags & kCrossLineBit);
  show_menu_->addSeparator();
  current_action_ = show_menu_->addAction(QStringLiteral("现价线"));
  current_action_->setCheckable(true);
  current_action_->setChecked(flags & kCurrentLineBit);
  show->setMenu(show_menu_);
  connect(show_menu_, &QMenu::triggered, this, [this](QAction* action) { OnShowMenu(action); });
  layout->addWidget(show);

  right_spread_ = new QPushButton(bar);
  right_spread_->setObjectName(QStringLiteral("right_spread"));
  right_spread_->setCheckable(true);
  right_spread_->setChecked(true);
  right_spread_->setFixedSize(20, 20);
  connect(right_spread_, &QPushButton::clicked, this, [this] { emit ClickRightButton(right_spread_->isChecked()); });
  layout->addWidget(right_spread_);

  area->setWidget(bar);
  // The wheel over the bar moves the bar where it is wider than the page,
  // and never switches the stock.
  new RowWheel(area, bar, true);
  return area;
}

QWidget* KLineWidget::BuildTLinePage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tlinewidget"));
  auto* layout = new QVBoxLayout(page);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  kt_widget_ = new KTWidget(tcontroller_.get(), page, services_.hosts);
  layout->addWidget(kt_widget_, 1);

  auto* bar = new QWidget(page);
  bar->setObjectName(QStringLiteral("tquotabar"));
  bar->setFixedHeight(25);
  auto* bar_layout = new QHBoxLayout(bar);
  bar_layout->setSpacing(0);
  bar_layout->setContentsMargins(0, 1, 0, 0);
  tquota_bar_ = new TabBar(
      [this](int mask, bool) {
        if (kt_widget_ && kt_widget_->Plot()) kt_widget_->Plot()->SetSubPanes(mask);
      },
      bar, 2, true, QBoxLayout::LeftToRight);
  // Both panes start switched on. The bar's callback works on kt_widget_, so the bar is filled
  // after that widget has been made.
  for (int flag : {4, 8}) {
    AddBottomButton(tquota_bar_, flag, TQuotaText(flag))->setProperty("tab_id", flag);
    tquota_bar_->ClickButton(flag);
  }
  tquota_bar_->AddStretch(1);
  tquota_bar_->layout()->setContentsMargins(60, 0, 0, 0);
  bar_layout->addWidget(tquota_bar_);
  layout->addWidget(bar);

  if (TCustomPlot* plot = kt_widget_->Plot()) {
    connect(plot, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* event) {
      if (event->button() == Qt::LeftButton) SwitchTLineKLine();
    });
  }
  return page;
}

QWidget* KLineWidget::BuildKLinePage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("klinewidgetobject"));
  auto* layout = new QVBoxLayout(page);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  splitter_ = new QSplitter(Qt::Vertical, page);
  splitter_->setObjectName(QStringLiteral("k_splitter"));
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(1);
  hub_.AttachRange(kcontroller_.get());
  // One margin group for four separate plots lines up their left and right edges. It has no parent
  // plot and belongs to the page, whose destructor deletes the plots before the group goes.
  margin_group_ = std::make_unique<QCPMarginGroup>(nullptr);
  QCPMarginGroup* margin_group = margin_group_.get();
  kk_widget_ = new KKWidget(kcontroller_.get(), splitter_, margin_group, services_.hosts);
  kk_widget_->setMinimumHeight(100);
  splitter_->addWidget(kk_widget_);
  for (int i = 0; i < 3; ++i) {
    // A flag handed back by a pane goes through the bar as a click, so the tab's state and the
    // panes change together in SetQuotas.
    auto* pane = new KQuotaWidget(
        [this](int flag) {
          if (kquota_bar_) kquota_bar_->ClickButton(flag);
        },
        kcontroller_.get(), splitter_, margin_group);
    pane->hide();
    splitter_->addWidget(pane);
    panes_.push_back(pane);
  }
  // Extra height goes to the main chart; the indicator panes keep theirs when the page grows.
  splitter_->setStretchFactor(0, 1);
  for (int i = 1; i <= 3; ++i) splitter_->setStretchFactor(i, 0);
  splitter_->setSizes({160, 90, 90, 90});
  layout->addWidget(splitter_, 1);

  QScrollArea* area = NewBarArea(page);
  auto* bar = new QWidget(area);
  bar->setObjectName(QStringLiteral("kquotabar"));
  bar->setFixedHeight(25);
  auto* bar_layout = new QHBoxLayout(bar);
  bar_layout->setSpacing(10);
  bar_layout->setContentsMargins(28, 1, 0, 0);

  rights_button_ = new QPushButton(RightsText(rights_), bar);
  rights_button_->setObjectName(QStringLiteral("bar_btn_rehabilitation"));
  rights_button_->setFixedHeight(16);
  rights_button_->setCheckable(true);
  rights_button_->setMinimumWidth(58);
  rights_menu_ = new QMenu(rights_button_);
  auto* group = new QActionGroup(rights_menu_);
  group->setExclusive(true);
  for (int rights = 1; rights <= 3; ++rights) {
    if (rights > 1) rights_menu_->addSeparator();
    QAction* action = rights_menu_->addAction(RightsText(rights));
    action->setCheckable(true);
    action->setChecked(rights == rights_);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, rights] { SetRights(rights); });
  }
  rights_button_->setMenu(rights_menu_);
  bar_layout->addWidget(rights_button_);

  kquota_bar_ = new TabBar([this](int mask, bool) { SetQuotas(mask); }, bar, 3, true, QBoxLayout::LeftToRight);
  for (int flag : kKQuotaOrder) AddBottomButton(kquota_bar_, flag, KQuotaText(flag))->setProperty("tab_id", flag);
  bar_layout->addWidget(kquota_bar_);

  ma_bar_ = new TabBar([this](int mask, bool) { SetMainQuota(mask); }, bar, 1, true, QBoxLayout::LeftToRight);
  ma_button_ = AddBottomButton(ma_bar_, kMaFlag, QStringLiteral("MA"));
  ma_button_->setProperty("tab_id", kMaFlag);
  bar_layout->addWidget(ma_bar_);
  bar_layout->addStretch(1);
  area->setWidget(bar);
  kquota_area_ = area;

  // Where the row has no room for every tab, "更多" beside it offers them
  // all; the wheel over the row still brings the others in.
  auto* row = new QWidget(page);
  row->setObjectName(QStringLiteral("kquotarow"));
  row->setFixedHeight(25);
  auto* row_layout = new QHBoxLayout(row);
  row_layout->setSpacing(0);
  row_layout->setContentsMargins(0, 0, 0, 0);
  // Made as a child of the page, the area moves under the row so that it can share the row's width
  // with the button beside it.
  area->setParent(row);
  row_layout->addWidget(area, 1);
  more_button_ = new QPushButton(QStringLiteral("更多"), row);
  more_button_->setObjectName(QStringLiteral("bar_btn_more"));
  more_button_->setFixedHeight(25);
  more_menu_ = new QMenu(more_button_);
  connect(more_menu_, &QMenu::aboutToShow, this, [this] { FillMoreMenu(); });
  more_button_->setMenu(more_menu_);
  more_button_->hide();
  row_layout->addWidget(more_button_);
  // By the room the whole row has, which the button does not change: its
  // own width never turns it off again.  Put off to the next turn, as the
  // row's pass runs inside a layout pass.
  const QPointer<QPushButton> more = more_button_;
  const QPointer<QWidget> tabs = bar;
  new WholeButtonRow(area, bar, [more, tabs, row] {
    QMetaObject::invokeMethod(
        row,
        [more, tabs, row] {
          if (!more || !tabs) return;
          // Tabs that need at least 700 px in a row of 640 bring the button up; in a row of 720 it
          // is hidden again.
          const bool wanted = tabs->minimumSizeHint().width() > row->width();
          if (more->isHidden() == wanted) more->setVisible(wanted);
        },
        Qt::QueuedConnection);
  });
  layout->addWidget(row);
  return page;
}

void KLineWidget::FillMoreMenu() {
  if (!more_menu_) return;
  // Filled again at each opening, so the ticks match the bars at that moment. An entry clicks the
  // bar's own tab and so takes the same path as a click on the tab itself.
  more_menu_->clear();
  std::vector<std::pair<TabBar*, int>> tabs;
  for (int flag : kKQuotaOrder) tabs.emplace_back(kquota_bar_, flag);
  tabs.emplace_back(ma_bar_, kMaFlag);
  for (const auto& [bar, barFlag] : tabs) {
    const int flag = barFlag;  // a lambda may not capture a structured binding in C++17
    QAbstractButton* tab = FindButton(bar, flag, "bar_btn_bottom");
    if (!tab) continue;
    QAction* action = more_menu_->addAction(tab->text());
    action->setCheckable(true);
    action->setChecked(tab->isChecked());
    action->setData(flag);
    QPointer<TabBar> guard(bar);
    connect(action, &QAction::triggered, this, [guard, flag] {
      if (guard) guard->ClickButton(flag);
    });
  }
}

QString KLineWidget::PeriodText(int id) {
  // The ids are the ones SelectPage acts on: 1 and 2 open the time share page, 3 to 5 the K line
  // page and 6 the monitor.
  switch (id) {
    case 1: return QStringLiteral("分时");
    case 2: return QStringLiteral("多日");
    case 3: return QStringLiteral("日K");
    case 4: return QStringLiteral("周K");
    case 5: return QStringLiteral("月K");
    case 6: return QStringLiteral("异动监控");
    default: return QStringLiteral("unknow");
  }
}

QString KLineWidget::KQuotaText(int flag) {
  switch (flag) {
    case 1024: return QStringLiteral("MAVOL");
    case 1: return QStringLiteral("MACD");
    case 2: return QStringLiteral("KDJ");
    case 4: return QStringLiteral("RSI");
    case 8: return QStringLiteral("ARBR");
    case 16: return QStringLiteral("DMI");
    case 32: return QStringLiteral("CR");
    case 64: return QStringLiteral("PSY");
    case 128: return QStringLiteral("KD");
    case 256: return QStringLiteral("DMA");
    case 512: return QStringLiteral("BOLL");
    case 2048: return QStringLiteral("MA");
    default: return QStringLiteral("unknow");
  }
}

QString KLineWidget::TQuotaText(int flag) {
  switch (flag) {
    case 4: return QStringLiteral("VOL");
    case 8: return QStringLiteral("量比");
    default: return QStringLiteral("unknow");
  }
}

QString KLineWidget::RightsText(int rights) {
  switch (rights) {
    case 1: return QStringLiteral("不复权");
    case 2: return QStringLiteral("前复权");
    case 3: return QStringLiteral("后复权");
    default: return QStringLiteral("unknow");
  }
}

// The period tabs carry another object name than the tabs of the bottom bars, and FindButton needs
// the matching one.
QAbstractButton* KLineWidget::PeriodButton(int id) const { return FindButton(period_bar_, id, "bar_btn"); }
QAbstractButton* KLineWidget::KQuotaButton(int flag) const { return FindButton(kquota_bar_, flag, "bar_btn_bottom"); }
QAbstractButton* KLineWidget::TQuotaButton(int flag) const { return FindButton(tquota_bar_, flag, "bar_btn_bottom"); }

int KLineWidget::CurrentPage() const { return pages_ ? pages_->currentIndex() : -1; }

void KLineWidget::OnPeriodTab(int id) {
  // The signal goes out before the page changes. Leaving is reported only while the monitor tab is
  // on screen, so a stock without that tab does not send it.
  if (id == kUnusualEventTab)
    emit ClickUnusualEventState(true);
  else if (unusual_event_button_ && unusual_event_button_->isVisible())
    emit ClickUnusualEventState(false);
  SelectPage(id);
}

void KLineWidget::SelectPage(int tab) {
  // current_tab_ keeps the last chart tab. The monitor's 6 is not stored in it, so leaving the
  // monitor leads back to the chart shown before. Choosing the tab that is already current brings
  // its page up but leaves the controller alone.
  const bool changed = tab != current_tab_;
  if (changed && kk_widget_) {
    kk_widget_->CloseRangeTools();
    kk_widget_->SetAutoRange(true);
  }
  if (tab == 1 || tab == 2) {
    current_tab_ = tab;
    if (pages_) pages_->setCurrentIndex(0);
    if (changed && tcontroller_) tcontroller_->SetMode(tab);
  } else if (tab >= 3 && tab <= 5) {
    current_tab_ = tab;
    last_kline_tab_ = tab;
    if (pages_) pages_->setCurrentIndex(1);
    // Tabs 3, 4 and 5 become periods 1, 2 and 3.
    if (changed && kcontroller_) kcontroller_->SetPeriod(tab - 2);
  } else if (tab == kUnusualEventTab) {
    if (pages_) pages_->setCurrentIndex(2);
  }
  SaveKLinePage(tab);
}

int KLineWidget::GetSwitchTarget() const {
  // From tab 2, with tab 4 the last K line tab used, this gives 4; with none used yet, where
  // last_kline_tab_ is 0, it gives 3. From tabs 3 to 5 it gives 1.
  if (current_tab_ == 1 || current_tab_ == 2) return last_kline_tab_ ? last_kline_tab_ : 3;
  if (current_tab_ >= 3 && current_tab_ <= 5) return 1;
  return last_kline_tab_;
}

void KLineWidget::SwitchTLineKLine() {
  if (period_bar_) period_bar_->ClickButton(GetSwitchTarget());
}

ChartSync* KLineWidget::ShownHub() {
  // The time share widget brings a hub of its own, while the K line page uses hub_. The monitor
  // page has none, so moving the cross line does nothing there.
  if (!pages_) return nullptr;
  if (pages_->currentIndex() == 0) return kt_widget_ ? kt_widget_->GetChartSync() : nullptr;
  return pages_->currentIndex() == 1 ? &hub_ : nullptr;
}

void KLineWidget::MoveCrossLineLeft() {
  if (ChartSync* hub = ShownHub()) hub->MoveLeft();
}

void KLineWidget::MoveCrossLineRight() {
  if (ChartSync* hub = ShownHub()) hub->MoveRight();
}

void KLineWidget::ZoomIn() {
  // isVisible picks the page in front: the time share changes its number of days by one, the K
  // line plot zooms itself. On the monitor page neither is visible and nothing happens.
  if (kt_widget_ && kt_widget_->isVisible() && kt_widget_->Plot() && kt_widget_->Plot()->Controller())
    kt_widget_->Plot()->Controller()->ChangeDays(1);
  if (kk_widget_ && kk_widget_->isVisible() && kk_widget_->Plot()) kk_widget_->Plot()->OnZoom(1);
}

void KLineWidget::ZoomOut() {
  if (kt_widget_ && kt_widget_->isVisible() && kt_widget_->Plot() && kt_widget_->Plot()->Controller())
    kt_widget_->Plot()->Controller()->ChangeDays(-1);
  if (kk_widget_ && kk_widget_->isVisible() && kk_widget_->Plot()) kk_widget_->Plot()->OnZoom(-1);
}

void KLineWidget::SetUnusualEventMode(bool on, bool force) {
  // force serves the case where the flag matches but the page does not, since a click on a tab
  // changes the page without touching unusual_event_mode_. Switching off goes back to
  // current_tab_, the last chart tab. SelectPage is called directly, as OnPeriodTab would emit
  // ClickUnusualEventState.
  if (!period_bar_ || (on == unusual_event_mode_ && !force)) return;
  const int tab = on ? kUnusualEventTab : current_tab_;
  period_bar_->CheckButton(tab);
  SelectPage(tab);
  unusual_event_mode_ = on;
}

void KLineWidget::SetLeftSpreadChecked(bool checked) {
  if (left_spread_) left_spread_->setChecked(checked);
}

void KLineWidget::SetRightSpreadChecked(bool checked) {
  if (right_spread_) right_spread_->setChecked(checked);
}

int KLineWidget::LatestTradedDay() const {
  return services_.monitor.latestTradedDay ? services_.monitor.latestTradedDay()
                                           : static_cast<int>(stock::GetLatestTradedDate());
}

void KLineWidget::FollowLatestTradedDay() {
  if (!unusual_event_plot_) return;
  // Next is given the day on show, which may be one picked through SetUnusualEventDate, and
  // returns 0 when there is no day to move to.
  const int day = monitor_day_.Next(unusual_event_plot_->Date());
  if (day == 0) return;
  unusual_event_plot_->SetDate(day);
  emit UnusualEventDayFollowed(day);
}

void KLineWidget::SetUnusualEventDate(int date) {
  if (unusual_event_plot_) unusual_event_plot_->SetDate(date);
}

void KLineWidget::SelectUnusualEvent(const QString& time) {
  if (unusual_event_plot_) unusual_event_plot_->SelectEvent(time);
}

void KLineWidget::SetQuotas(int mask) {
  // Panes that stay keep their order. With MACD (1) and KDJ (2) shown, adding MAVOL (1024) gives
  // 1, 2, 1024, although 1024 comes first in kKQuotaOrder. Taking MACD away from those three gives
  // 2, 1024 and hides the third pane.
  std::vector<int> kept;
  int shown = 0;
  for (KQuotaWidget* pane : panes_) {
    // At most two panes are held in place; a third one's flag is not in shown, so the second loop
    // adds it again after them. While the page is off screen no pane is visible, and the order is
    // simply that of kKQuotaOrder.
    if (kept.size() >= 2) break;
    if (!pane->isVisible()) continue;
    kept.push_back(pane->GetQuota());
    shown |= pane->GetQuota();
  }
  std::vector<int> order;
  for (int flag : kept)
    if (mask & flag) order.push_back(flag);
  for (int flag : kKQuotaOrder)
    if ((mask & flag) && !(shown & flag)) order.push_back(flag);
  for (size_t i = 0; i < panes_.size(); ++i) {
    if (i < order.size()) {
      panes_[i]->SetQuota(order[i]);
      panes_[i]->show();
    } else {
      panes_[i]->hide();
    }
  }
  // Goes from the bottom up so that just the lowest shown plot carries the tick labels; with no
  // pane shown, the main chart does. isHidden also gives the right answer for panes shown a moment
  // ago on a page that is off screen.
  bool lowest_met = false;
  for (auto it = panes_.rbegin(); it != panes_.rend(); ++it) {
    if ((*it)->isHidden()) continue;
    (*it)->SetTickLabelsVisible(!lowest_met);
    lowest_met = true;
  }
  if (kk_widget_) kk_widget_->SetTickLabelsVisible(!lowest_met);
  // Put off to a later turn of the event loop, after the panes have been shown or hidden. With the
  // page as context the call is dropped if the page goes first.
  QTimer::singleShot(0, this, [this] { hub_.NotifyRange(); });
}

void KLineWidget::SetMainQuota(int flag) {
  if (kk_widget_) {
    // The flag works as a toggle: 2048 on a chart without a main indicator turns MA on, a second
    // 2048 turns it off, and so does 0.
    const int current = kk_widget_->GetQuota();
    if (current == 0)
      kk_widget_->SetQuota(flag);
    else if (current == flag)
      kk_widget_->SetQuota(0);
    else
      kk_widget_->SetQuota(flag);
  }
  QTimer::singleShot(10, this, [this] { hub_.NotifyRange(); });
}

void KLineWidget::SetRights(int rights) {
  // A value outside 1 to 3 changes nothing. A valid one rescales the past prices, so open range
  // tools are closed and the value range goes back to automatic.
  if (!kcontroller_ || rights < 1 || rights > 3) return;
  rights_ = rights;
  if (rights_button_) rights_button_->setText(RightsText(rights));
  kcontroller_->SetRights(rights);
  if (kk_widget_) {
    kk_widget_->CloseRangeTools();
    kk_widget_->SetAutoRange(true);
  }
}

void KLineWidget::OnShowMenu(QAction* action) {
  if (!kk_widget_ || !kt_widget_ || !action) return;
  if (action == cross_action_) {
    // QMenu emits triggered after the tick has changed, so isChecked is already the new state,
    // both for the stored flag and for the plots.
    SaveShowFlag(kCrossLineBit, action->isChecked());
    SetCrossLineVisible(action->isChecked());
  } else if (action == current_action_) {
    SaveShowFlag(kCurrentLineBit, action->isChecked());
    SetCurrentLineVisible(action->isChecked());
  }
  if (kk_widget_->Plot()) kk_widget_->Plot()->replot(QCustomPlot::rpRefreshHint);
  if (kt_widget_->Plot()) kt_widget_->Plot()->replot(QCustomPlot::rpRefreshHint);
}

void KLineWidget::SetCrossLineVisible(bool on) {
  auto apply = [on](CustomPlotBase* plot, int flags) {
    if (!plot) return;
    if (on)
      plot->ShowLayerItems(flags);
    else
      plot->HideLayerItems(flags);
  };
  // On the two main plots the info block comes and goes with the cross line; the indicator panes
  // switch the line alone.
  if (kt_widget_) apply(kt_widget_->Plot(), kItemTCrossLine | kItemTInfoBlock);
  if (kk_widget_) apply(kk_widget_->Plot(), kItemKCrossLine | kItemKInfoBlock);
  for (KQuotaWidget* pane : panes_) apply(pane->Plot(), kItemCrossLine);
}

void KLineWidget::SetCurrentLineVisible(bool on) {
  auto apply = [on](CustomPlotBase* plot, int flags) {
    if (!plot) return;
    if (on)
      plot->ShowLayerItems(flags);
    else
      plot->HideLayerItems(flags);
  };
  if (kt_widget_) apply(kt_widget_->Plot(), kItemTCurrentLine);
  if (kk_widget_) apply(kk_widget_->Plot(), kItemKCurrentLine);
}

void KLineWidget::OnUpdate(const CurrentStockItem& item) {
  // Copied because the closure runs after this call has returned; guard_ drops it if the page has
  // gone by then.
  lumisk::PostToGui(guard_, [this, copy = item] { UpdateCurrentStock(copy); });
}

void KLineWidget::UpdateCurrentStock(const CurrentStockItem& item) {
  // An empty symbol leaves charts, label and saved symbol as they are, but it still counts as not
  // being the index, so the monitor tab is hidden further down.
  if (!item.symbol.empty()) {
    symbol_ = item.symbol;
    // Kept in the user's own table, where RestoreCurrentStock looks for it when a page is built.
    common::settings::Save(UserTable(), common::settings::kKLineSymbol, symbol_);
    if (tcontroller_) tcontroller_->SetSymbol(symbol_.c_str());
    if (kcontroller_) kcontroller_->SetSymbol(symbol_.c_str());
    if (kk_widget_) {
      kk_widget_->CloseRangeTools();
      kk_widget_->SetAutoRange(true);
    }
    if (stock_label_) {
      FennimorUtil::SetPlainText(stock_label_, QString::fromStdWString(item.name).toUpper());
      // A squeezed bar gives way in its tabs, never in the name.
      stock_label_->setMinimumWidth(std::max(kStockLabelWidth, stock_label_->sizeHint().width()));
    }
  }
  const bool is_index = common::Compare(item.symbol, kIndexSymbol, false) == 0;
  // Done before the clicks below: with the tab already hidden, OnPeriodTab does not report the
  // monitor as switched off when the stock changes.
  if (unusual_event_button_) unusual_event_button_->setVisible(is_index);
  if (!period_bar_) return;
  if (!is_index) {
    unusual_event_mode_ = false;
    // current_tab_ holds a chart tab, so this click also takes the page off the monitor if that
    // was open.
    period_bar_->ClickButton(current_tab_);
  } else if (unusual_event_mode_) {
    period_bar_->ClickButton(kUnusualEventTab);
  }
}

void KLineWidget::RestoreCurrentStock() {
  if (!symbol_.empty()) return;
  const std::wstring s = common::settings::Get(UserTable(), common::settings::kKLineSymbol);
  ICurrentStock* current = services_.currentStock ? services_.currentStock() : nullptr;
  if (current) {
    if (s == kIndexSymbol) {
      current->SetCurrentIndex(s, 0);
    } else {
      // The kind of the symbol decides which setter is called. A symbol of another kind sets no
      // current stock, yet symbol_ still takes it below.
      switch (stock::CheckSymbol(s.c_str())) {
        case stock::kIndexSymbol: current->SetCurrentIndex(s, 0); break;
        case stock::kStockSymbol: current->SetCurrentStock(s, 0); break;
        case stock::kPlateSymbol: current->SetCurrentPlate(s, 0); break;
        default: break;
      }
    }
  }
  symbol_ = s;
}

// The id is asked for at each use, so a setting goes to the user of that moment; without a source
// the table is named "0".
std::wstring KLineWidget::UserTable() const { return std::to_wstring(services_.uid ? services_.uid() : 0u); }

int KLineWidget::LoadKLinePage() const {
  const int page = common::settings::Get(common::settings::kLastStateTable, common::settings::kKLinePage);
  // The monitor's 6 is saved like the other tabs but not accepted here, so a session that ended on
  // it starts on tab 1, as it does for other values out of range.
  return page >= 1 && page <= 5 ? page : 1;
}

void KLineWidget::SaveKLinePage(int tab) const {
  common::settings::Save(common::settings::kLastStateTable, common::settings::kKLinePage, tab);
}

int KLineWidget::LoadShowFlag() const {
  return common::settings::Get(common::settings::kLastStateTable, common::settings::kKLineShowFlags);
}

void KLineWidget::SaveShowFlag(int bit, bool on) const {
  // Read again before the change so that the other bit survives: clearing bit 1 in 3 leaves 2.
  int flags = LoadShowFlag();
  flags = on ? (flags | bit) : (flags & ~bit);
  common::settings::Save(common::settings::kLastStateTable, common::settings::kKLineShowFlags, flags);
}

void KLineWidget::wheelEvent(QWheelEvent* event) {
  // Accepted even when no stock is switched, so the wheel does not go on to the parent widget.
  // Turns with Ctrl held are taken too, without being counted.
  event->accept();
  if (event->modifiers() == Qt::ControlModifier) return;
  const int delta = event->angleDelta().y();
  // A turn the other way starts a new notch.
  if ((delta > 0 && wheel_delta_ < 0) || (delta < 0 && wheel_delta_ > 0)) wheel_delta_ = 0;
  wheel_delta_ += delta;
  // A full notch is 120 / 8 / 15 = 1 step. A turn of 180 gives 22 / 15 = 1 step and leaves 60 for
  // the next event.
  const int steps = (wheel_delta_ / 8) / 15;
  if (steps == 0) return;  // part of a notch, or a sideways turn
  wheel_delta_ -= steps * 120;
  // A wheel event that is handled while a switch is still running ends here, so one switch does
  // not start inside another.
  if (!wheel_gate_) return;
  wheel_gate_ = false;
  ICurrentStock* current = services_.currentStock ? services_.currentStock() : nullptr;
  if (!symbol_.empty() && current) {
    // One stock per event, however far the wheel turned: 360 makes three steps but moves by one
    // stock, and the other two are not kept.
    if (steps > 0)
      current->SwitchPrevious();
    else
      current->SwitchNext();
  }
  wheel_gate_ = true;
}
