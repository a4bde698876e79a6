#pragma once
// Connects one minute-line chart to the minute-line subject: holds symbol,
// mode (1 time-share, 2 multi-day) and day count, keeps only deliveries for
// its symbol, merges them into its container on the GUI thread and tells
// the chart's observers.  Everything but the subject's callbacks runs on the
// GUI thread.
#include <QObject>

#include <memory>
#include <mutex>
#include <string>

#include <boost/thread/null_mutex.hpp>

#include "base/Observer.h"
#include "marketviews/Export.h"
#include "marketviews/TLineDataContainer.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMLine.h"

namespace stock {

class CHARVELLA_EXPORT ITimeLineObserve {
 public:
  virtual ~ITimeLineObserve() = default;
  virtual void OnUpdate(TLineDataContainer* container) = 0;
};

class CHARVELLA_EXPORT ITLineController : public SubjectBase<ITimeLineObserve, boost::null_mutex> {
 public:
  virtual std::wstring GetSymbol() = 0;
  virtual void SetSymbol(const wchar_t* symbol) = 0;
  virtual void SetMode(int mode) = 0;
  virtual void SetOption(int option) = 0;
  virtual void ChangeDays(int delta) = 0;
  virtual void ResetDays() = 0;
  virtual void FetchMore() = 0;
};

class CHARVELLA_EXPORT TLineController : public ITLineController,
                                         public IUpdate1<StockMLineData>,
                                         public IUpdate1<StockLandMine> {
 public:
  // On `subject` (none: nothing is keyed or requested).  GUI thread.
  explicit TLineController(IStockMLine* subject);
  ~TLineController() override;
  TLineController(const TLineController&) = delete;
  TLineController& operator=(const TLineController&) = delete;

  // Appends and calls the observer at once with the container.
  void Attach(ITimeLineObserve* observer) override;
  std::wstring GetSymbol() override;
  void SetSymbol(const wchar_t* symbol) override;
  void SetMode(int mode) override;
  void SetOption(int option) override;
  void ChangeDays(int delta) override;
  void ResetDays() override;
  // Asks for 1 day (time-share showing one day) or 10.
  void FetchMore() override;

  void OnUpdate(const StockMLineData& data) override;
  void OnUpdate(const StockLandMine& marks) override;

  TLineDataContainerImpl* Container() { return container_.get(); }
  // The subject polled for this chart; a shown plot resumes it, a hidden one pauses it.
  IStockMLine* Subject() const { return subject_; }
  int Days() const { return days_; }

 private:
  void Notify();
  bool IsCurrent(const std::wstring& symbol);

  IStockMLine* subject_ = nullptr;
  std::mutex mutex_;  // symbol_, mode_
  std::wstring symbol_;
  int mode_ = 0;
  int option_ = 0;
  std::unique_ptr<TLineDataContainerImpl> container_;
  int days_ = 1;
  std::unique_ptr<QObject> context_;  // see KLineController
  lumisk::GuiGuard guard_;
};

}  // namespace stock
