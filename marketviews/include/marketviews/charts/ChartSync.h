#pragma once
// The meeting point of the panes of one chart: the visible key range, the
// crosshair key and the item layers of every pane.  A host widget owns one
// per chart and hands it out through ILineWidget; plots and items look it up
// through their parent widgets and never keep it.  GUI thread only.
#include <QList>
#include <QPoint>
#include <QPointer>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include <boost/thread/null_mutex.hpp>
#include <qcustomplot.h>

#include "base/Observer.h"
#include "marketviews/Export.h"
#include "stockmarket/TimerSubject.h"

namespace stock {
class KLineDataContainer;
class TLineDataContainer;
}  // namespace stock

class CustomLayer;

// The key that stands for "no crosshair" (0x8FFFFFFF as a double).
constexpr double kNoPositionKey = 2415919103.0;

// A GUI-thread observer list that may change while it notifies: the pass
// covers the observers attached when it began, skipping any detached since.
template <class Observer>
class ChartSubject : public SubjectBase<Observer, boost::null_mutex> {
 public:
  template <class Call>
  void Notify(Call call) {
    this->NotifyEach(call);
  }
  std::size_t Count() const { return this->observers_.size(); }
};

using CrossLineObserver = IUpdate2<double, QPoint>;
using RangeObserver = IUpdate1<QCPRange>;

class CHARVELLA_EXPORT ChartSync {
 public:
  // 0: minute line, 1: K-line; decides which container the hub consults.
  explicit ChartSync(int mode);
  ~ChartSync();
  ChartSync(const ChartSync&) = delete;
  ChartSync& operator=(const ChartSync&) = delete;

  void MoveLeft();
  void MoveRight();
  // Tells the crosshair observers GetCurrentX() and (-1, -1).
  void NotifyCrossLine(int unused = 0);
  void SetTLineContainer(stock::TLineDataContainer* container) { tline_ = container; }
  void SetKLineContainer(stock::KLineDataContainer* container) { kline_ = container; }
  // The newest key inside the visible range.
  double GetCurrentX();
  // Clamps the key into the visible range and the data, stores and tells it.
  void SetCurrentX(double x, const QPoint& global_pos);
  double CurrentKey() const { return current_; }
  // The key the legends show: the crosshair's while there is one (the info
  // block shows it too), else the newest visible key.
  double LegendKey();

  void AttachCrossLine(CrossLineObserver* observer) { cross_->Attach(observer); }
  void DetachCrossLine(CrossLineObserver* observer) { cross_->Detach(observer); }
  void AttachRange(RangeObserver* observer) { range_subject_->Attach(observer); }
  void DetachRange(RangeObserver* observer) { range_subject_->Detach(observer); }

  void SetRange(const QCPRange& range);
  const QCPRange& GetRange() const { return range_; }
  void NotifyRange();
  void ShowCrossLine(bool show);
  void ReplotAll();
  void AddLayer(CustomLayer* layer);
  void RemoveLayer(CustomLayer* layer);
  int LayerCount() const { return layers_.size(); }
  std::size_t CrossLineObserverCount() const { return cross_->Count(); }
  int Mode() const { return mode_; }

  // Expires when the hub goes: items that outlive it (a host's hub goes
  // before the host's child plots) test it before detaching.
  std::weak_ptr<void> Lifeline() const { return lifeline_; }

 private:
  // The container's key range of this hub's mode; false without data.
  bool ReadKeyRange(QCPRange& keys);
  bool ReadKLineKeyRange(QCPRange& keys);

  QCPRange range_{0, 0};
  std::unique_ptr<ChartSubject<CrossLineObserver>> cross_;
  std::unique_ptr<ChartSubject<RangeObserver>> range_subject_;
  // Guarded: a plot that dies without removing its layer leaves a null.
  QList<QPointer<CustomLayer>> layers_;
  double current_ = kNoPositionKey;
  stock::TLineDataContainer* tline_ = nullptr;
  stock::KLineDataContainer* kline_ = nullptr;
  int mode_ = 0;
  std::shared_ptr<int> lifeline_ = std::make_shared<int>(0);
};

// A chart host: the widget that owns a chart's hub.
class CHARVELLA_EXPORT ILineWidget {
 public:
  virtual ~ILineWidget() = default;
  virtual ChartSync* GetChartSync() = 0;
};
