#include "marketviews/UnusualEventTile.h"

#include <QVBoxLayout>

#include "common/MarketStatus.h"
#include "marketviews/IndexTiles.h"
#include "stockmarket/StockMarket.h"

UnusualEventWidget::UnusualEventWidget(QWidget* parent)
    : UnusualEventWidget(GetIndexMarket(), UnusualEventSources::Service(), parent) {}

UnusualEventWidget::UnusualEventWidget(IIndexMarket* index, const UnusualEventSources& sources, QWidget* parent)
    : QFrame(parent) {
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
  // Set once: on a day without trading the plot fetches the day before.
  m_plot->SetDate(static_cast<int>(stock::GetLatestTradingDate()));
  layout->addWidget(m_plot, 0);
  connect(m_plot, &QCustomPlot::mouseDoubleClick, this, &UnusualEventWidget::mouseDoubleClick);
}

UnusualEventWidget::~UnusualEventWidget() = default;
