#pragma once
// Fixtures of the pane tests: containers with hand-made indicator lines and
// a controller over any container.
#include <QSharedPointer>

#include <functional>
#include <string>
#include <vector>

#include "ChartHosts.h"
#include "marketviews/panes/KCustomPlot.h"

namespace panetest {

// Points (key, value) in key order.
inline QSharedPointer<QCPGraphDataContainer> Points(const std::vector<std::pair<double, double>>& points) {
  auto data = QSharedPointer<QCPGraphDataContainer>::create();
  for (const auto& p : points) data->add(QCPGraphData(p.first, p.second));
  return data;
}

inline stock::QuotaSeries Series(const std::string& name, const std::vector<std::pair<double, double>>& points) {
  return stock::QuotaSeries{name, Points(points)};
}

// Real bars; MACD lines as a test sets them.
class FixtureContainer : public stock::KLineDataContainerImpl {
 public:
  std::vector<stock::QuotaSeries> GetMACD() override { return macd; }
  std::vector<stock::QuotaSeries> macd;
};

class PtrKController : public stock::IKLineController {
 public:
  explicit PtrKController(stock::KLineDataContainer* c) : container(c) {}
  void Attach(stock::IKLineObserve* o) override {
    IKLineController::Attach(o);
    o->OnUpdate(container);
  }
  void Notify() {
    const auto observers = observers_;
    for (auto* o : observers) o->OnUpdate(container);
  }
  std::wstring GetSymbol() override { return L"sh600000"; }
  void SetSymbol(const wchar_t*) override {}
  void SetPeriod(int) override {}
  void SetRights(int) override {}
  void Request() override {}
  std::size_t Observers() const { return observers_.size(); }

  stock::KLineDataContainer* container;
};

// Legends a plot sends.
struct LegendLog {
  std::function<void(QuotaLegend)> Callback() {
    return [this](QuotaLegend l) { legends.push_back(l); };
  }
  std::vector<QuotaLegend> legends;
};

}  // namespace panetest
