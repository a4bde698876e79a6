#pragma once
// The market's reference data: stock, plate and index lists, the plates of
// each stock, the trading calendar's holidays and the K-line package meta
// data.  Loaded by Init after sign-in and kept current by one refresh
// thread (9:14, 12:45 and 18:30 of the server day, at least every 2 hours).
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/function.hpp>

#include "ReferenceReaders.h"
#include "base/Lifeline.h"
#include "stockmarket/StockCommon.h"

class CStockCommon : public IStockCommon {
 public:
  CStockCommon();
  // Stops the refresh thread and waits for the loaders of a running Init.
  ~CStockCommon() override;
  CStockCommon(const CStockCommon&) = delete;
  CStockCommon& operator=(const CStockCommon&) = delete;

  // `done` hears once whether all five loaders succeeded within 10000 ms; a
  // call while a load runs joins it and hears its result.
  void Init(boost::function<void(bool)> done) override;
  std::vector<BaseInfoItem> GetStocks(stock::StockType type) override;
  std::vector<BaseInfoItem> GetPlates(stock::PlateType type) override;
  std::vector<BaseInfoItem> GetIndexes(stock::IndexType type) override;
  KLinePackageInfo GetKLinePackageInfo(const wchar_t* symbol, int period, int rights) override;
  // The name of each symbol's first plate (empty without one) from the
  // table as it stands, never waiting for it; false while it is empty.
  bool FirstPlates(const std::vector<std::wstring>& symbols, std::vector<std::wstring>* names);
  // Reads the table with a request of its own; `done` hears on the reply's
  // thread whether it was read (a read under way answers a later caller
  // too).  Nothing is heard once the object's teardown has begun.
  void ReadStockPlatesLater(boost::function<void(bool)> done);

  // The loaders; each answers whether it succeeded and keeps what was held
  // when it fails.
  bool InitBaseInfo();
  bool InitPlateItemList();
  bool InitIndexItemList();
  bool InitStockInPlates();
  bool CheckKLineMeta();
  // Asks the year's holidays; the answer goes to the trading calendar.
  void InitLegalHolidays();

  bool IsRefreshing();
  // Seconds the refresh thread sleeps from `now` (server seconds): to the
  // next of 9:14, 12:45 and 18:30, at most 7200.
  static int64_t RefreshWaitSeconds(int64_t now);
  // The "v" line of a meta file; empty when it cannot be read.
  static std::wstring ReadKLineMetaVersion(const std::wstring& path);
  // <K-line folder>/kline.meta.gzip
  static std::wstring KLineMetaPath();

 private:
  bool GetStockVersion(std::wstring* version);
  // A reply's table in place of the one held; false when it does not read.
  bool KeepStockPlates(const char* data, size_t size);
  // Under the lock: the row of `symbol`, or null.
  const stock::refdata::PlateRow* PlateRowOf(const std::wstring& symbol) const;
  // Under the lock.
  void LoadKLineMeta(const std::wstring& path);
  void RunLoader(unsigned generation, bool (CStockCommon::*loader)());
  void Wait(unsigned generation);
  void StartRefresh();
  void RefreshLoop();
  bool AddTask(const boost::function<void()>& task);
  void TaskEnded();

  std::mutex mutex_;
  // Current Init: its generation, whether a loader failed, the nominal
  // milliseconds waited and how many loaders succeeded, and every caller's done.
  bool loading_ = false;
  bool failed_ = false;
  unsigned generation_ = 0;
  int wait_ms_ = 0;
  int loaders_done_ = 0;
  std::vector<boost::function<void(bool)>> done_;
  uint32_t base_date_ = 0;
  std::vector<BaseInfoItem> all_, shanghai_, shenzhen_, gem_, sme_;
  std::vector<BaseInfoItem> industry_, concept_;
  std::vector<BaseInfoItem> sh_indexes_, sz_indexes_;
  stock::refdata::KLineMeta meta_;
  std::vector<stock::refdata::PlateRow> stock_plates_;
  // A read of the table under way, and who waits for it.
  bool plates_reading_ = false;
  std::vector<boost::function<void(bool)>> plates_waiting_;

  // Tasks of Init still running; the destructor waits for them.
  std::mutex task_mutex_;
  std::condition_variable task_cv_;
  int tasks_ = 0;
  bool closing_ = false;

  std::mutex refresh_mutex_;
  std::condition_variable refresh_cv_;
  bool stop_refresh_ = false;
  std::thread refresh_;

  base::LifelinePtr life_;
};
