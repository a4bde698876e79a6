#include "marketviews/tiles/UnusualEventTile.h"

#include <QVBoxLayout>

#include "base/TimeScale.h"

#include "common/MarketStatus.h"
#include "marketviews/tiles/IndexTiles.h"
#include "stockmarket/StockMarket.h"
#include "widgets/framework/WhileShownTimer.h"

namespace {

// How often the tile looks whether today's session has opened.
constexpr long long kLatestDayCheckMs = 60000;

}  // namespace

UnusualEventWidget::UnusualEventWidget(IIndexMarket* index, const UnusualEventSources& sources, QWidget* parent)
    : QFrame(parent), m_day([] { return static_cast<int>(stock::GetLatestTradedDate()); }) {
  setObjectName(QStringLiteral("UnusualEvent"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_bar = new TLineBar(L"sh000001", index, this);
  m_bar->setObjectName(QStringLiteral("TLineBarWidget"));
  layout->addWidget(m_bar, 0);

  // Mode 2: the plot zooms to the newest events.
  m_plot = new CustomUnusualEventPlot(2, sources, this);
  m_plot->setBackground(QBrush(QColor("#000000")));
  // A past day's line and events are fetched by the plot; today is live.
  m_plot->SetDate(m_day.Restart());
  layout->addWidget(m_plot, 0);
  connect(m_plot, &QCustomPlot::mouseDoubleClick, this, &UnusualEventWidget::mouseDoubleClick);

  auto* latestDay = new WhileShownTimer(this, base::ScaledMs(kLatestDayCheckMs), [this] { FollowLatestTradedDay(); });
  latestDay->setObjectName(QStringLiteral("LatestTradedDayTimer"));
}

void UnusualEventWidget::FollowLatestTradedDay() {
  if (!m_plot) return;
  if (const int day = m_day.Next(m_plot->Date())) m_plot->SetDate(day);
}

UnusualEventWidget::~UnusualEventWidget() = default;
