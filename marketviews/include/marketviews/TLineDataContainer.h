#pragma once
// The minute lines of one symbol (up to ten trading days) as the minute
// chart draws them: price, average price, volume ratio and rising/falling
// volume bars on one key axis where each day has 242 slots (09:30 is slot 0,
// 15:00 slot 241) and the newest day ends at key 0.  GUI thread only.
#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <list>
#include <vector>

#include <qcustomplot.h>

#include "marketviews/Export.h"
#include "newscenter/StockLandMine.h"
#include "stockmarket/MLineTypes.h"

namespace stock {

struct CHARVELLA_EXPORT TLineInfo {
  double preclose = 0;  // the newest day's
  double price = 0;
  double average = 0;
  QString time;  // "09:31"
  double change = 0;
  double change_ratio = 0;  // percent
  uint64_t volume = 0;
  uint64_t amount = 0;  // truncated
};

class CHARVELLA_EXPORT TLineDataContainer {
 public:
  virtual ~TLineDataContainer() = default;
  virtual bool GetPrice(double key, double& price) = 0;
  virtual bool GetKeyRange(double& first, double& last) = 0;
  virtual double GetPreClose() = 0;
  virtual double GetLastPrice() = 0;
  virtual QString FormatDate(double key) = 0;
  virtual QString FormatTime(double key) = 0;
  virtual bool GetInfo(double key, TLineInfo& info) = 0;
  virtual QCPRange GetXRange() = 0;
  // Newest day first: tick 1 - 242 i (the day's 09:30) and "MM/DD".
  virtual void GetDayLabels(std::vector<double>& ticks, std::vector<QString>* labels) = 0;
  virtual std::list<StockLandMineEntry> GetLandMines() = 0;
  virtual QSharedPointer<QCPGraphDataContainer> GetPriceGraph() = 0;
  virtual QSharedPointer<QCPGraphDataContainer> GetAverageGraph() = 0;
  virtual QSharedPointer<QCPGraphDataContainer> GetVolumeRatioGraph() = 0;
  virtual QSharedPointer<QCPBarsDataContainer> GetUpVolumeBars() = 0;
  virtual QSharedPointer<QCPBarsDataContainer> GetDownVolumeBars() = 0;
};

class CHARVELLA_EXPORT TLineDataContainerImpl : public TLineDataContainer {
 public:
  static constexpr int kMaxDays = 10;

  TLineDataContainerImpl();
  ~TLineDataContainerImpl() override;

  bool GetPrice(double key, double& price) override;
  bool GetKeyRange(double& first, double& last) override;
  double GetPreClose() override { return preclose_; }
  double GetLastPrice() override;
  QString FormatDate(double) override { return QString(); }
  QString FormatTime(double key) override;
  bool GetInfo(double key, TLineInfo& info) override;
  QCPRange GetXRange() override;
  void GetDayLabels(std::vector<double>& ticks, std::vector<QString>* labels) override;
  std::list<StockLandMineEntry> GetLandMines() override { return land_mines_; }
  QSharedPointer<QCPGraphDataContainer> GetPriceGraph() override { return price_; }
  QSharedPointer<QCPGraphDataContainer> GetAverageGraph() override { return average_; }
  QSharedPointer<QCPGraphDataContainer> GetVolumeRatioGraph() override { return ratio_; }
  QSharedPointer<QCPBarsDataContainer> GetUpVolumeBars() override { return rising_; }
  QSharedPointer<QCPBarsDataContainer> GetDownVolumeBars() override { return falling_; }

  // Merges the days by date: a held date is replaced, newer ones appended,
  // the newest ten kept.  An empty list changes nothing.
  void Update(const std::list<MLineDay>& days);
  // 1 time-share (one day), 2 multi-day (five); returns the day count.
  int SetMode(int mode);
  // Moves the current mode's day count within 1..10.
  int ChangeDays(int delta);
  int GetDays() const;
  int GetMode() const { return mode_; }
  void Clear();
  void SetLandMines(const StockLandMine& marks) { land_mines_ = marks.list; }
  const std::vector<MLineDay>& Days() const { return days_; }

 private:
  const MLineItem* FindMinute(double key) const;
  void Rebuild();
  void AddPoint(double key, const MLineItem& minute);
  void DropLastPoint();
  void EmptyData();

  double preclose_ = 0;
  std::vector<MLineDay> days_;  // oldest first
  std::vector<uint32_t> drawn_dates_;  // the days the data were drawn from
  QSharedPointer<QCPGraphDataContainer> price_;
  QSharedPointer<QCPGraphDataContainer> average_;
  QSharedPointer<QCPGraphDataContainer> ratio_;
  QSharedPointer<QCPBarsDataContainer> rising_;
  QSharedPointer<QCPBarsDataContainer> falling_;
  int time_share_days_ = 1;
  int multi_days_ = 5;
  int mode_ = 0;
  std::list<StockLandMineEntry> land_mines_;
};

}  // namespace stock
