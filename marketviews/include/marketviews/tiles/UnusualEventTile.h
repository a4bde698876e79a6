#pragma once
// The unusual-move monitor tile of the panorama: the Shanghai composite's
// quote bar over the market monitor plot, which fetches, draws and zooms by
// itself.  The day is the latest traded day (the day before until today's
// session opens), and it moves on to today once the session opens.
#include <QFrame>

#include "marketviews/Export.h"
#include "marketviews/TradedDayFollower.h"
#include "marketviews/kline/UnusualEventPlot.h"
#include "stockmarket/IndexMarket.h"

class QMouseEvent;
class TLineBar;

class CHARVELLA_EXPORT UnusualEventWidget : public QFrame {
  Q_OBJECT

 public:
  // On `index` for the bar and `sources` for the plot.
  UnusualEventWidget(IIndexMarket* index, const UnusualEventSources& sources, QWidget* parent);
  ~UnusualEventWidget() override;

  TLineBar* Bar() const { return m_bar; }
  CustomUnusualEventPlot* Plot() const { return m_plot; }

 signals:
  void mouseDoubleClick(QMouseEvent* event);

 private:
  void FollowLatestTradedDay();

  TLineBar* m_bar = nullptr;
  CustomUnusualEventPlot* m_plot = nullptr;
  stock::TradedDayFollower m_day;
};
