#pragma once
// The store behind one K-line chart: the bars of one symbol, period and
// adjustment, with the candles, volume bars, indicator lines, crosshair texts,
// info records and range statistics drawn from them.  GUI thread only.
//
// X keys: bar i of n has key i - n + 1, so the newest bar is 0.  A key given
// here is rounded to a whole number first; a key above 0 names no bar.
#include <QSharedPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <qcustomplot.h>

#include "marketviews/Export.h"
#include "newscenter/StockLandMine.h"
#include "stockmarket/KLineTypes.h"

namespace technique {
struct Bar;
}

namespace stock {

struct CHARVELLA_EXPORT KLineInfo {
  QString date;  // "2016/03/13/周日"
  double preclose = 0;
  double open = 0;
  double close = 0;
  double high = 0;
  double low = 0;
  double change = 0;
  double change_ratio = 0;  // a fraction; 0 without a base close
  uint64_t volume = 0;      // shares
  uint64_t amount = 0;      // truncated
  double turnover = 0;      // percent
};

struct CHARVELLA_EXPORT KLineRangeStatistics {
  int32_t first_date = 0;
  int32_t last_date = 0;
  int count = 0;
  int rising = 0;
  int falling = 0;
  double change_ratio = 0;  // (last close - first base close) / first base close
  double first_preclose = 0;
  double first_open = 0;
  double last_close = 0;
  double low = 0;
  double high = 0;
  double mean_close = 0;
  double amount = 0;
  double volume = 0;  // lots
  double turnover = 0;
  double amplitude = 0;  // (high - low) / first base close
};

// One named indicator line; its data are the container's own and are
// emptied in place when the container is cleared or recomputes the line.
struct CHARVELLA_EXPORT QuotaSeries {
  std::string name;
  QSharedPointer<QCPGraphDataContainer> data;
};

// Indicator flags.
enum QuotaFlag {
  kQuotaMACD = 1, kQuotaKDJ = 2, kQuotaRSI = 4, kQuotaARBR = 8, kQuotaDMI = 16, kQuotaCR = 32,
  kQuotaPSY = 64, kQuotaKD = 128, kQuotaDMA = 256, kQuotaBOLL = 512, kQuotaMAVOL = 1024, kQuotaMA = 2048
};

class CHARVELLA_EXPORT KLineDataContainer {
 public:
  virtual ~KLineDataContainer() = default;
  virtual bool GetClose(double key, double& close) = 0;
  // Symbol of the data taken (empty after a clear).
  virtual std::wstring GetSymbol() = 0;
  virtual bool GetKeyRange(QCPRange& range) = 0;
  virtual double GetLastClose() = 0;
  virtual int GetPeriod() = 0;
  virtual bool GetDate(double key, int& year, int& month, int& day) = 0;
  // "2016/03/08/二"; empty when no bar is at the key.
  virtual QString FormatDate(double key) = 0;
  virtual bool GetInfo(double key, KLineInfo& info) = 0;
  virtual bool GetRangeStatistics(const QCPRange& keys, KLineRangeStatistics& stats) = 0;
  // Key of the first bar on or after the China-time date of `time`.
  virtual bool DateToKey(int64_t time, double& key) = 0;
  virtual std::list<StockLandMineEntry> GetLandMines() = 0;
  virtual std::vector<QuotaSeries> GetMACD() = 0;
  virtual std::vector<QuotaSeries> GetKDJ() = 0;
  virtual std::vector<QuotaSeries> GetRSI() = 0;
  virtual std::vector<QuotaSeries> GetARBR() = 0;
  virtual std::vector<QuotaSeries> GetDMI() = 0;
  virtual std::vector<QuotaSeries> GetCR() = 0;
  virtual std::vector<QuotaSeries> GetPSY() = 0;
  virtual std::vector<QuotaSeries> GetKD() = 0;
  virtual std::vector<QuotaSeries> GetDMA() = 0;
  virtual std::vector<QuotaSeries> GetBOLL() = 0;
  virtual std::vector<QuotaSeries> GetMAVOL() = 0;
  virtual std::vector<QuotaSeries> GetMA() = 0;
  virtual QSharedPointer<QCPBarsDataContainer> GetUpVolumeBars() = 0;
  virtual QSharedPointer<QCPBarsDataContainer> GetDownVolumeBars() = 0;
  virtual QSharedPointer<QCPFinancialDataContainer> GetCandles() = 0;
};

class CHARVELLA_EXPORT KLineDataContainerImpl : public KLineDataContainer {
 public:
  KLineDataContainerImpl();
  ~KLineDataContainerImpl() override;

  bool GetClose(double key, double& close) override;
  std::wstring GetSymbol() override;
  bool GetKeyRange(QCPRange& range) override;
  double GetLastClose() override;
  int GetPeriod() override;
  bool GetDate(double key, int& year, int& month, int& day) override;
  QString FormatDate(double key) override;
  bool GetInfo(double key, KLineInfo& info) override;
  bool GetRangeStatistics(const QCPRange& keys, KLineRangeStatistics& stats) override;
  bool DateToKey(int64_t time, double& key) override;
  std::list<StockLandMineEntry> GetLandMines() override;
  std::vector<QuotaSeries> GetMACD() override { return GetQuota(kQuotaMACD); }
  std::vector<QuotaSeries> GetKDJ() override { return GetQuota(kQuotaKDJ); }
  std::vector<QuotaSeries> GetRSI() override { return GetQuota(kQuotaRSI); }
  std::vector<QuotaSeries> GetARBR() override { return GetQuota(kQuotaARBR); }
  std::vector<QuotaSeries> GetDMI() override { return GetQuota(kQuotaDMI); }
  std::vector<QuotaSeries> GetCR() override { return GetQuota(kQuotaCR); }
  std::vector<QuotaSeries> GetPSY() override { return GetQuota(kQuotaPSY); }
  std::vector<QuotaSeries> GetKD() override { return GetQuota(kQuotaKD); }
  std::vector<QuotaSeries> GetDMA() override { return GetQuota(kQuotaDMA); }
  std::vector<QuotaSeries> GetBOLL() override { return GetQuota(kQuotaBOLL); }
  std::vector<QuotaSeries> GetMAVOL() override { return GetQuota(kQuotaMAVOL); }
  std::vector<QuotaSeries> GetMA() override { return GetQuota(kQuotaMA); }
  QSharedPointer<QCPBarsDataContainer> GetUpVolumeBars() override { return up_volume_; }
  QSharedPointer<QCPBarsDataContainer> GetDownVolumeBars() override { return down_volume_; }
  QSharedPointer<QCPFinancialDataContainer> GetCandles() override;

  void SetSymbol(const std::wstring& symbol) { requested_symbol_ = symbol; }
  void SetPeriod(int period) { requested_period_ = period; }
  void Clear();
  // Takes the data of the requested symbol and period.  A reply with fewer
  // bars than held is merged by date (its bars replace the held ones from
  // its first date on); an empty or wholly older one is ignored.
  void Update(const StockKLineData& data);
  void SetLandMines(const StockLandMine& marks) { marks_ = marks.list; }
  // True when the held bars are a whole number of 120-bar pages and the
  // range's left edge, plus half its width, reaches past them.
  bool NeedMore(const QCPRange& range) const;
  // The indicator lines of a flag, computed at most once per data change.
  std::vector<QuotaSeries> GetQuota(int flag);

 private:
  // Index of the bar at the key, or -1.
  int KeyToIndex(double key) const;
  QString DateText(const KLineItem& bar, bool long_weekday) const;
  void Refill();

  int requested_period_ = 0;
  std::wstring requested_symbol_;
  StockKLineData data_;
  std::vector<technique::Bar> bar_array_;
  std::array<bool, 11> stale_{};   // per indicator: recompute on the next ask
  std::array<bool, 11> created_{};  // per indicator: computed once with bars
  std::array<std::vector<QuotaSeries>, 11> series_;
  QSharedPointer<QCPBarsDataContainer> up_volume_;
  QSharedPointer<QCPBarsDataContainer> down_volume_;
  QSharedPointer<QCPFinancialDataContainer> candles_;
  bool candles_built_ = false;
  std::list<StockLandMineEntry> marks_;
};

}  // namespace stock
