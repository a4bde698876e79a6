#pragma once
// Stand-ins for the market data subjects of the statistics, margin and
// new-share tiles: each records what it is asked, and the test answers from
// another thread, where the real service would.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <qcustomplot.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "marketviews/tiles/StatisticsServices.h"
#include "stockmarket/MarketBreadth.h"
#include "stockmarket/OnDemandMarket.h"
#include "testsupport/QtWait.h"

namespace statstest {

inline void StatsFromThread(const std::function<void()>& fn) {
  std::thread t(fn);
  t.join();
}

// Lets posted GUI work run.
inline void SettleStats() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The real date-keyed subject base, never started: the test delivers.
template <class Interface, class Data>
class FakeDated : public Interface {
 public:
  void Refresh() override { ++refreshes; }
  // To every observer, as the subject does for the observers of one date.
  void Deliver(const Data& data) {
    StatsFromThread([&] { this->Notify(data); });
    SettleStats();
  }
  unsigned long KeyOf(IUpdate1<Data>* observer) {
    unsigned long key = 99;
    return this->GetKey(observer, &key) ? key : 99;
  }
  int refreshes = 0;
};

typedef FakeDated<IStrengthRating, StrengthRatingItems> FakeStrength;
typedef FakeDated<IStockDistribution, DistributionItem> FakeDistribution;

template <class Interface, class Data>
class FakeOnDemand : public Interface {
 public:
  void Attach(IUpdate1<Data>* o) override { observers.push_back(o); }
  void Detach(IUpdate1<Data>* o) override {
    observers.erase(std::remove(observers.begin(), observers.end(), o), observers.end());
  }
  void Deliver(const Data& data) {
    StatsFromThread([&] {
      for (auto* o : observers) o->OnUpdate(data);
    });
    SettleStats();
  }
  std::vector<IUpdate1<Data>*> observers;
  int fetches = 0;
};

class FakeMargin : public FakeOnDemand<IMarginTrade, MarginTradeItems> {
 public:
  void FetchMarginTradeInfo() override { ++fetches; }
};

class FakePurchase : public FakeOnDemand<IStockPurchase, StockPurchaseItems> {
 public:
  void FetchPurchaseInfo() override { ++fetches; }
};

struct StatsFakes {
  FakeStrength strength;
  FakeDistribution distribution;
  FakeMargin margin;
  FakePurchase purchase;
  unsigned long latest = 20240105;

  stock::StatisticsServices Services() {
    stock::StatisticsServices s;
    s.strength = [this] { return static_cast<IStrengthRating*>(&strength); };
    s.distribution = [this] { return static_cast<IStockDistribution*>(&distribution); };
    s.marginTrade = [this] { return static_cast<IMarginTrade*>(&margin); };
    s.purchase = [this] { return static_cast<IStockPurchase*>(&purchase); };
    s.latestTradingDay = [this] { return latest; };
    return s;
  }
};

// A mouse move over a widget, as the window system would deliver it.
inline void MoveMouse(QWidget* widget, const QPoint& pos) {
  QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

inline void Leave(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(widget, &leave);
}

// Shows the tile at a size and lets the plot lay out its axis rect.
inline void ShowAt(QWidget* tile, QCustomPlot* plot, int width = 600, int height = 300) {
  tile->resize(width, height);
  tile->show();
  SettleStats();
  if (plot) plot->replot();
}

}  // namespace statstest
