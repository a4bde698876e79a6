/*
 * Shows one stock in a small pane with two stacked plots, intraday on page 0 and K-line on page 1,
 * under a bar of period tabs and zoom buttons. The widget owns both controllers and lends them to
 * the plots as raw pointers, so the plots have to be destroyed first. A tab click picks the page,
 * the matching hub and the controller's mode or period, while the zoom buttons act on whichever
 * page is in front. A new symbol is applied to both controllers after a short delay, so the page
 * behind is already on the right stock when it is raised.
 */
#include "marketviews/panes/KLineMiniWidget.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "marketviews/charts/CustomLayer.h"
#include "marketviews/panes/KCustomPlot.h"
#include "marketviews/panes/TCustomPlot.h"
#include "stockmarket/StockMarket.h"
#include "widgets/controls/TabBar.h"

namespace {

const QColor kBackground(QStringLiteral("#141617"));

// The id given here is the one that comes back to OnZoomTab, which compares it with 1, 2 and 4.
QPushButton* AddZoomButton(TabBar* bar, int id, const char* name) {
  auto* button = new QPushButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(14, 14);
  bar->AddToggleButton(id, button);
  return button;
}

}  // namespace

KLineMiniWidget::KLineMiniWidget(const shell::Services& services, QWidget* parent) : QWidget(parent) {
  tcontroller_ = std::make_unique<stock::TLineController>(services.mline());
  kcontroller_ = std::make_unique<stock::KLineController>(services.kline());
  Build(services.currentStock());
}

// Left to ~QWidget, the child plots would die after this class's members, yet ~TCustomPlot still
// pauses and detaches from its controller. Deleting a child by hand also removes it from its
// parent, so it is not deleted twice.
KLineMiniWidget::~KLineMiniWidget() {
  // The plots and their items observe the controllers and hubs: they go first.
  delete kplot_;
  delete tplot_;
  kplot_ = nullptr;
  tplot_ = nullptr;
}

void KLineMiniWidget::Build(ICurrentStock* current) {
  setObjectName(QStringLiteral("KLineMini"));
  if (current) current->Init();

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("KLineMiniWidgetBar"));
  bar->setFixedHeight(25);
  auto* bar_layout = new QHBoxLayout(bar);
  bar_layout->setSpacing(0);
  bar_layout->setContentsMargins(0, 0, 0, 0);
  period_bar_ = new TabBar([this](int id, bool checked) { OnPeriodTab(id, checked); }, bar, 1, false,
                           QBoxLayout::LeftToRight);
  for (int id = 1; id <= 5; ++id) {
    auto* button = new QPushButton(PeriodText(id), period_bar_);
    button->setObjectName(QStringLiteral("bar_btn"));
    button->setCheckable(true);
    button->setFixedWidth(48);
    period_bar_->AddToggleButton(id, button);
  }
  bar_layout->addWidget(period_bar_);
  bar_layout->addStretch(1);
  auto* zoom_layout = new QHBoxLayout;
  zoom_layout->addStretch(1);
  auto* zoom_bar = new TabBar([this](int id, bool checked) { OnZoomTab(id, checked); }, bar, 2147483647u, false,
                              QBoxLayout::LeftToRight);
  zoom_bar->setFixedHeight(23);
  zoom_bar->layout()->setSpacing(5);
  AddZoomButton(zoom_bar, 1, "button_plus");
  AddZoomButton(zoom_bar, 2, "button_minus");
  AddZoomButton(zoom_bar, 4, "button_refresh");
  zoom_layout->addWidget(zoom_bar);
  zoom_layout->addSpacing(20);
  bar_layout->addLayout(zoom_layout);
  layout->addWidget(bar);

  pages_ = new QStackedLayout;
  layout->addLayout(pages_);

  // Switched before each plot is built, because TCustomPlot looks up its ChartSync in its
  // constructor and keeps the result.
  current_hub_ = &thub_;
  tplot_ = new TCustomPlot(tcontroller_.get(), this, true);
  tplot_->setBackground(QBrush(kBackground));
  tplot_->SetMode(1);
  tplot_->SetSubPanes(TCustomPlot::kVolumePane);
  tplot_->ShowLayerItems(kItemTCrossLine);
  tplot_->ShowLayerItems(kItemTCrossLineLabel);
  tplot_->ShowLayerItems(kItemTCurrentLine);
  pages_->addWidget(tplot_);

  current_hub_ = &khub_;
  kcontroller_->SetRights(2);
  // The same period that tab 3 selects, since OnPeriodTab passes id - 2.
  kcontroller_->SetPeriod(1);
  kplot_ = new KCustomPlot(kcontroller_.get(), this, nullptr);
  kplot_->setBackground(QBrush(kBackground));
  kplot_->ShowLayerItems(kItemKCrossLine);
  kplot_->ShowLayerItems(kItemKCrossLineLabel);
  kplot_->ShowLayerItems(kItemKCurrentLine);
  pages_->addWidget(kplot_);

  // Has to come last: OnPeriodTab uses pages_ without a null test and expects both pages to be in
  // place.
  period_bar_->ClickButton(1);
}

QString KLineMiniWidget::PeriodText(int id) {
  switch (id) {
    case 1: return QStringLiteral("分时");
    case 2: return QStringLiteral("多日");
    case 3: return QStringLiteral("日K");
    case 4: return QStringLiteral("周K");
    case 5: return QStringLiteral("月K");
    default: return QStringLiteral("unknow");
  }
}

// Gives -1 until the pages have been built.
int KLineMiniWidget::CurrentPage() const { return pages_ ? pages_->currentIndex() : -1; }

// Ids 1 and 2 go unchanged to the intraday controller as its mode; ids 3 to 5 become periods 1 to
// 3, so tab 4 calls SetPeriod(2). Clicking the current tab again does not turn the K-line plot's
// auto range back on.
void KLineMiniWidget::OnPeriodTab(int id, bool) {
  if (id < 1 || id > 5) return;
  if (id != current_tab_ && kplot_) kplot_->SetAutoRange(true);
  current_tab_ = id;
  if (id <= 2) {
    current_hub_ = &thub_;
    pages_->setCurrentIndex(0);
    if (tcontroller_) tcontroller_->SetMode(id);
  } else {
    current_hub_ = &khub_;
    pages_->setCurrentIndex(1);
    if (kcontroller_) kcontroller_->SetPeriod(id - 2);
  }
}

void KLineMiniWidget::OnZoomTab(int id, bool) {
  if (!pages_ || !tcontroller_ || !kplot_) return;
  if (pages_->currentIndex() != 0) {
    if (id == 1) kplot_->OnZoom(1);
    else if (id == 2) kplot_->OnZoom(-1);
    else if (id == 4) kplot_->ResetRange();
  } else {
    // On the intraday page plus means fewer days and minus means more, which matches zooming in
    // and out on the K-line page.
    if (id == 1) tcontroller_->ChangeDays(-1);
    else if (id == 2) tcontroller_->ChangeDays(1);
    else if (id == 4) tcontroller_->ResetDays();
  }
}

// The symbol is recorded at once, so a repeated call during the 10 ms wait is dropped. The lambda
// holds its own copy because the caller's string may be gone by then, and passing this as the
// timer's context cancels the call if the widget dies first.
void KLineMiniWidget::SetStock(const std::wstring& symbol) {
  if (symbol.empty() || common::Compare(symbol, symbol_, false) == 0) return;
  symbol_ = symbol;
  QTimer::singleShot(10, this, [this, copy = symbol] { ApplyStock(copy); });
}

void KLineMiniWidget::ApplyStock(const std::wstring& symbol) {
  if (tcontroller_) tcontroller_->SetSymbol(symbol.c_str());
  if (kcontroller_) kcontroller_->SetSymbol(symbol.c_str());
  if (kplot_) kplot_->SetAutoRange(true);
}
