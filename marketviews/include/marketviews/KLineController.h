#pragma once
// Connects one K-line chart to the K-line subject: keeps the chart's request
// (symbol, period, adjustment, pages of 120 bars), keeps only the replies to
// it, refills the container on the GUI thread and tells the chart's
// observers.  Lazy history: a visible range reaching past the held bars asks
// for one page more.  Everything but the subject's callbacks runs on the GUI
// thread.
#include <QObject>

#include <memory>
#include <mutex>
#include <string>

#include <boost/thread/null_mutex.hpp>

#include "base/Observer.h"
#include "marketviews/Export.h"
#include "marketviews/KLineDataContainer.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockKLine.h"

namespace stock {

class CHARVELLA_EXPORT IKLineObserve {
 public:
  virtual ~IKLineObserve() = default;
  virtual void OnUpdate(KLineDataContainer* container) = 0;
};

class CHARVELLA_EXPORT IKLineController : public SubjectBase<IKLineObserve, boost::null_mutex> {
 public:
  virtual std::wstring GetSymbol() = 0;
  virtual void SetSymbol(const wchar_t* symbol) = 0;
  virtual void SetPeriod(int period) = 0;
  virtual void SetRights(int rights) = 0;
  virtual void Request() = 0;
};

class CHARVELLA_EXPORT KLineController : public IKLineController,
                                         public IUpdate1<StockKLineData>,
                                         public IUpdate1<QCPRange>,
                                         public IUpdate1<StockLandMine> {
 public:
  // On `subject` (none: the chart stays empty).  GUI thread.
  explicit KLineController(IStockKLine* subject);
  ~KLineController() override;
  KLineController(const KLineController&) = delete;
  KLineController& operator=(const KLineController&) = delete;

  // Appends and calls the observer at once with the container.
  void Attach(IKLineObserve* observer) override;
  std::wstring GetSymbol() override;
  // Always starts over, also for the same symbol.
  void SetSymbol(const wchar_t* symbol) override;
  void SetPeriod(int period) override;
  void SetRights(int rights) override;
  void Request() override;

  // The subject's replies, on its threads (or inside Request).
  void OnUpdate(const StockKLineData& data) override;
  // The chart's visible key range (GUI thread): lazy history.
  void OnUpdate(const QCPRange& range) override;
  // Announcement marks of a stock, any thread.
  void OnUpdate(const StockLandMine& marks) override;

  KLineDataContainerImpl* Container() { return container_.get(); }
  // The subject polled for this chart; a shown plot resumes it, a hidden one pauses it.
  IStockKLine* Subject() const { return subject_; }
  // Bars the next request asks for.
  int RequestCount() const { return pages_ * 120; }

 private:
  void Notify();
  void StartOver();

  IStockKLine* subject_ = nullptr;
  std::mutex mutex_;  // symbol_, period_, rights_
  std::wstring symbol_;
  int rights_ = 1;
  int period_ = 0;
  std::unique_ptr<KLineDataContainerImpl> container_;
  int pages_ = 3;
  QCPRange range_{0, 0};  // the last range seen by this controller
  // Replies reach the GUI thread against this context; gone with the
  // controller, so a queued reply never touches a dead one.
  std::unique_ptr<QObject> context_;
  lumisk::GuiGuard guard_;
};

}  // namespace stock
