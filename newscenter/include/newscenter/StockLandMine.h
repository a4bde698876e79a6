#pragma once
// Risk notices (land mines) of one stock within a range of dates, with a
// small per-stock cache of the ranges already fetched.
#include <list>
#include <string>

#include "newscenter/BaseNewsSubject.h"
#include "newscenter/Export.h"
#include "newscenter/NewsReply.h"
#include "newscenter/Observer.h"

struct StockLandMineEntry {
  std::wstring id;
  std::wstring url;
  std::wstring title;
  std::wstring brief;
  std::wstring location;
  unsigned long long publish_time = 0;
};

struct StockLandMine {
  std::wstring stock;
  std::list<StockLandMineEntry> list;
};

// One contiguous range of dates of one stock with its notices.
struct StockLandMineRange {
  std::wstring stock;
  unsigned long start_date = 0;
  unsigned long end_date = 0;
  std::list<StockLandMineEntry> list;
};

typedef IUpdate1<StockLandMine> IStockLandMineObserve;

class BRATHEON_EXPORT IStockLandMine : public ISubject<IUpdate1<StockLandMine>> {
 public:
  // Dates as yyyymmdd; end_date 0 is today's server date.
  virtual void RequestStockLandMineList(std::wstring stock, unsigned long start_date, unsigned long end_date) = 0;
};

class CStockLandMine : public IStockLandMine, public CBaseNewsSubject<IUpdate1<StockLandMine>, StockLandMine> {
 public:
  CStockLandMine();
  ~CStockLandMine() override;
  void Attach(IUpdate1<StockLandMine>* observer) override { CBaseNewsSubject::Attach(observer); }
  void Detach(IUpdate1<StockLandMine>* observer) override { CBaseNewsSubject::Detach(observer); }
  void RequestStockLandMineList(std::wstring stock, unsigned long start_date, unsigned long end_date) override;

  // At this many ranges the oldest are dropped before another stock is added.
  static constexpr std::size_t kMaxRanges = 20;
  static constexpr std::size_t kEvictedRanges = 11;

  // The answer to a request for `stock` over the dates (end_date already
  // today's date when it was 0); the HttpResponseCallback arguments.
  void OnAnswer(bool ok, const char* data, unsigned long long size, const std::wstring& stock,
                unsigned long start_date, unsigned long end_date);

 private:
  // Under the data lock.
  void MergeIntoCache(unsigned long start_date, unsigned long end_date, const StockLandMine& record);

  std::list<StockLandMineRange> cache_;  // oldest first, guarded by the data lock
  newscenter::LifelinePtr lifeline_;
};
