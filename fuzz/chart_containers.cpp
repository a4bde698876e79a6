// The K-line and minute-line data containers behind the charts: bars and
// minutes as the subjects deliver them (ascending by date, any values the
// readers pass), taken in up to three updates, then every question the
// charts ask at any key: candles, volume bars, indicator lines, crosshair
// texts, info records and range statistics.
//
// Input: fuzz::Bytes; the first byte picks the container.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "marketviews/KLineDataContainer.h"
#include "marketviews/TLineDataContainer.h"

namespace {

// Dates ascending, as the subjects deliver them: mostly whole days of a
// calendar, sometimes any number.
std::vector<uint32_t> Dates(fuzz::Bytes& in, int count) {
  std::vector<uint32_t> dates;
  const bool raw = in.Bool();
  uint32_t date = 20150101 + in.Below(80000);
  for (int i = 0; i < count; ++i) {
    date = raw ? in.Take<uint32_t>() : date + 1 + in.Below(40);
    dates.push_back(date);
  }
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  return dates;
}

double Key(fuzz::Bytes& in) { return in.Bool() ? in.Below(400) - 350 + in.Byte() / 256.0 : in.Finite(); }

void KLines(fuzz::Bytes& in) {
  stock::KLineDataContainerImpl container;
  const int period = in.Below(12);
  container.SetSymbol(L"sh600000");
  container.SetPeriod(period);
  const int updates = 1 + in.Below(3);
  for (int u = 0; u < updates; ++u) {
    StockKLineData data;
    data.symbol = L"sh600000";
    data.period = period;
    for (uint32_t date : Dates(in, in.Below(260))) {
      KLineItem bar;
      bar.date = date;
      bar.preclose = in.Finite();
      bar.open = in.Finite();
      bar.high = in.Finite();
      bar.last = in.Finite();
      bar.low = in.Finite();
      bar.vol = in.Take<uint64_t>();
      bar.amt = in.Finite();
      bar.tr = in.Finite();
      data.bars.push_back(bar);
    }
    container.Update(data);
    for (int flag = 1; flag <= stock::kQuotaMA; flag <<= 1) container.GetQuota(flag);
    container.GetCandles();
    QCPRange range;
    container.GetKeyRange(range);
    container.GetLastClose();
    for (int i = 0; i < 6; ++i) {
      const double key = Key(in);
      double close = 0;
      int year = 0, month = 0, day = 0;
      stock::KLineInfo info;
      container.GetClose(key, close);
      container.GetDate(key, year, month, day);
      container.FormatDate(key);
      container.GetInfo(key, info);
      stock::KLineRangeStatistics stats;
      const QCPRange keys(Key(in), Key(in));
      container.GetRangeStatistics(keys, stats);
      // The chart's own range (the user's zoom), not the server's numbers.
      container.NeedMore(QCPRange(in.Below(2000) - 1000, in.Below(2000) - 1000));
      double found = 0;
      container.DateToKey(in.Take<int64_t>(), found);
    }
  }
  container.Clear();
  container.GetQuota(stock::kQuotaMACD);
}

void Minutes(fuzz::Bytes& in) {
  stock::TLineDataContainerImpl container;
  container.SetMode(1 + in.Below(2));
  const int updates = 1 + in.Below(3);
  for (int u = 0; u < updates; ++u) {
    std::list<MLineDay> days;
    for (uint32_t date : Dates(in, in.Below(12))) {
      MLineDay day;
      day.date = date;
      day.preclose = in.Finite();
      const int minutes = in.Below(260);
      int32_t time = 930;
      for (int m = 0; m < minutes; ++m) {
        MLineItem item;
        time = in.Bool() ? in.Take<int32_t>() : time < std::numeric_limits<int32_t>::max() ? time + 1 : time;
        item.time = time;
        item.price = in.Finite();
        item.volume = in.Take<uint64_t>();
        item.amount = in.Finite();
        item.qrr = in.Finite();
        item.rising = in.Bool();
        item.change = in.Finite();
        item.change_ratio = in.Finite();
        item.average = in.Finite();
        day.minutes.push_back(item);
      }
      days.push_back(day);
    }
    container.Update(days);
    container.ChangeDays(in.Below(5) - 2);
    container.GetXRange();
    std::vector<double> ticks;
    std::vector<QString> labels;
    container.GetDayLabels(ticks, &labels);
    double first = 0, last = 0;
    container.GetKeyRange(first, last);
    container.GetLastPrice();
    for (int i = 0; i < 6; ++i) {
      const double key = Key(in);
      double price = 0;
      stock::TLineInfo info;
      container.GetPrice(key, price);
      container.FormatTime(key);
      container.GetInfo(key, info);
    }
  }
  container.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  fuzz::Bytes in(data, size);
  if (in.Bool()) {
    KLines(in);
  } else {
    Minutes(in);
  }
  return 0;
}
