/*
 * Holds the bars of one stock and serves them to charts as candles, volume bars, indicator lines
 * and statistics. The newest bar has key 0 and older ones count down from it, so lookups turn a
 * key into an index first. Update takes in a reply and Refill rebuilds the volume bars and the
 * indicator input at once. Candles and indicator lines are only marked outdated there and are
 * rebuilt when GetCandles or GetQuota next asks for them.
 */
#include "marketviews/KLineDataContainer.h"

#include <algorithm>
#include <cmath>

#include "common/Strings.h"
#include "common/TimeUtils.h"
#include "marketviews/Format.h"
#include "technique/Technique.h"
#include "widgets/framework/FennimorUtil.h"

namespace stock {
namespace {

// Indicator flag -> index of the container's lists (MA, MAVOL, MACD, ... order).
int QuotaIndex(int flag) {
  switch (flag) {
    case kQuotaMA: return technique::kMA;
    case kQuotaMAVOL: return technique::kMAVOL;
    case kQuotaMACD: return technique::kMACD;
    case kQuotaKDJ: return technique::kKDJ;
    case kQuotaRSI: return technique::kRSI;
    case kQuotaARBR: return technique::kARBR;
    case kQuotaDMI: return technique::kDMI;
    case kQuotaCR: return technique::kCR;
    case kQuotaPSY: return technique::kPSY;
    case kQuotaDMA: return technique::kDMA;
    case kQuotaBOLL: return technique::kBOLL;
    default: return -1;  // KD and anything else: no lines
  }
}

QString TwoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

}  // namespace

KLineDataContainerImpl::KLineDataContainerImpl() = default;
KLineDataContainerImpl::~KLineDataContainerImpl() = default;

// With five bars, key 0 is index 4 and key -4 is index 0; keys are rounded first, so 0.4 still
// hits the newest bar. Returns -1 for a key without a bar, which callers must test before
// indexing.
int KLineDataContainerImpl::KeyToIndex(double key) const {
  const double k = Round(key, 0);
  const long n = static_cast<long>(data_.bars.size());
  // The range is tested before the cast below, because casting a double that does not fit a long
  // is undefined.
  if (!(k <= 0) || k < -n) return -1;  // also NaN
  const long index = static_cast<long>(k) + n - 1;
  return index < 0 || index > n - 1 ? -1 : static_cast<int>(index);
}

// On a miss the output keeps its old value, so callers have to look at the result.
bool KLineDataContainerImpl::GetClose(double key, double& close) {
  const int index = KeyToIndex(key);
  if (index < 0) return false;
  close = data_.bars[index].last;
  return true;
}

std::wstring KLineDataContainerImpl::GetSymbol() { return data_.symbol; }

bool KLineDataContainerImpl::GetKeyRange(QCPRange& range) {
  // Going through GetCandles rebuilds outdated candles first, so the range matches the bars now
  // held: 1 - n to 0 for n bars.
  QSharedPointer<QCPFinancialDataContainer> candles = GetCandles();
  if (!candles || candles->isEmpty()) return false;
  range = QCPRange(candles->constBegin()->key, (candles->constEnd() - 1)->key);
  return true;
}

double KLineDataContainerImpl::GetLastClose() { return data_.bars.empty() ? 0 : data_.bars.back().last; }

// This is the period asked for, which can be ahead of the bars while a reply is still on its way.
int KLineDataContainerImpl::GetPeriod() { return requested_period_; }

bool KLineDataContainerImpl::GetDate(double key, int& year, int& month, int& day) {
  const int index = KeyToIndex(key);
  if (index < 0) return false;
  const uint32_t date = data_.bars[index].date;
  year = date / 10000;
  // Dates are packed as year * 10000 + month * 100 + day; a remainder of 1231 splits into month 12
  // and day 31.
  month = date % 10000 / 100;
  day = date % 100;
  return true;
}

QString KLineDataContainerImpl::DateText(const KLineItem& bar, bool long_weekday) const {
  static const char* const kShort[] = {"一", "二", "三", "四", "五", "六", "日"};
  static const char* const kLong[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  const int year = bar.date / 10000, month = bar.date % 10000 / 100, day = bar.date % 100;
  const int weekday = FennimorUtil::CalDayofWeek(year, month, day);
  // Weekdays count from 1 for Monday to 7 for Sunday; with another result the name is empty and
  // the text ends in a slash.
  const QString name =
      weekday >= 1 && weekday <= 7 ? QString::fromUtf8((long_weekday ? kLong : kShort)[weekday - 1]) : QString();
  return QStringLiteral("%1/%2/%3/%4").arg(year).arg(TwoDigits(month)).arg(TwoDigits(day)).arg(name);
}

QString KLineDataContainerImpl::FormatDate(double key) {
  const int index = KeyToIndex(key);
  return index < 0 ? QString() : DateText(data_.bars[index], false);
}

bool KLineDataContainerImpl::GetInfo(double key, KLineInfo& info) {
  const int index = KeyToIndex(key);
  if (index < 0) return false;
  const KLineItem& bar = data_.bars[index];
  info.date = DateText(bar, true);
  info.preclose = bar.preclose;
  info.open = bar.open;
  info.close = bar.last;
  info.high = bar.high;
  info.low = bar.low;
  info.change = bar.last - bar.preclose;
  // A fraction, not a percentage: a close of 10.5 after 10 gives 0.05. A zero previous close gives
  // 0 rather than a division by zero.
  info.change_ratio = bar.preclose == 0 ? 0 : info.change / bar.preclose;
  info.volume = bar.vol;
  // Truncated; an amount beyond the type (the server's number) is held at its top.
  constexpr double kAmountTop = 18446744073709551616.0;  // 2^64
  // Zero, negative and NaN amounts all become 0. The upper limit must be tested before the cast,
  // since converting a double beyond the type's range is undefined.
  info.amount = !(bar.amt > 0) ? 0 : bar.amt >= kAmountTop ? UINT64_MAX : static_cast<uint64_t>(bar.amt);
  info.turnover = bar.tr;
  return true;
}

// Converts both keys to indexes, clips them to the bars and sums up in one pass. With five bars,
// keys -3 to -1 cover indexes 1 to 3, a count of 3. The result is built in a local and copied out
// at the end, so a failed call leaves the caller's statistics untouched.
bool KLineDataContainerImpl::GetRangeStatistics(const QCPRange& keys, KLineRangeStatistics& stats) {
  const long n = static_cast<long>(data_.bars.size());
  if (n == 0) return false;
  // Keys far outside the bars are pinned just beyond them (no overflow in the casts).
  const double lower = std::max(Round(keys.lower, 0), static_cast<double>(-n)),
               upper = std::max(Round(keys.upper, 0), static_cast<double>(-n));
  // NaN survives the std::max calls above because it is their first argument, so it can still be
  // caught here before the casts.
  if (std::isnan(lower) || std::isnan(upper)) return false;
  if (lower > 0 && upper > 0) return false;
  long first = lower > 0 ? -1 : static_cast<long>(lower) + n - 1;
  // An upper key past the newest bar is replaced by the last index without being cast, so its size
  // does not matter.
  long last = upper > 0 ? n - 1 : static_cast<long>(upper) + n - 1;
  // A range that ends before the oldest bar holds no bar at all.
  if (last < 0) return false;
  // A lower key pinned at -n yields index -1, which is raised here to the oldest bar.
  first = std::min(std::max(first, 0L), n - 1);
  last = std::min(last, n - 1);
  if (first > last) return false;

  const KLineItem& head = data_.bars[first];
  const KLineItem& tail = data_.bars[last];
  KLineRangeStatistics out;
  out.first_date = static_cast<int32_t>(head.date);
  out.last_date = static_cast<int32_t>(tail.date);
  out.count = static_cast<int>(last - first + 1);
  // Seeding the extremes from the first bar avoids artificial starting values.
  out.low = head.low;
  out.high = head.high;
  double closes = 0, volume = 0;
  for (long i = first; i <= last; ++i) {
    const KLineItem& bar = data_.bars[i];
    out.low = std::min(out.low, bar.low);
    out.high = std::max(out.high, bar.high);
    // A bar that closes where it opened counts as neither rising nor falling.
    if (bar.last > bar.open) ++out.rising;
    if (bar.open > bar.last) ++out.falling;
    out.turnover += bar.tr;
    out.amount += bar.amt;
    volume += static_cast<double>(bar.vol);
    closes += bar.last;
  }
  out.first_preclose = head.preclose;
  out.first_open = head.open;
  out.last_close = tail.last;
  // Measured from the close before the first bar, so that the first bar's own move is part of the
  // change.
  out.change_ratio = head.preclose == 0 ? 0 : (tail.last - head.preclose) / head.preclose;
  out.mean_close = closes / out.count;
  // Shares to lots of 100, the same unit as the volume bars.
  out.volume = volume / 100;
  // The whole span relative to the first previous close: a low of 9.5 and a high of 11 over 10
  // give 0.15.
  out.amplitude = head.preclose == 0 ? 0 : (out.high - out.low) / head.preclose;
  stats = out;
  return true;
}

bool KLineDataContainerImpl::DateToKey(int64_t time, double& key) {
  const unsigned long date = common::TimeToDate(time);
  if (data_.bars.empty()) return false;
  // Finds the first bar on or after the date, so a day without trading maps to the next bar and a
  // date before the history to the oldest one. The search relies on the bars being in ascending
  // date order.
  auto it = std::lower_bound(data_.bars.begin(), data_.bars.end(), date,
                             [](const KLineItem& bar, unsigned long wanted) { return bar.date < wanted; });
  if (it == data_.bars.end()) return false;
  // The inverse of KeyToIndex: index 3 of five bars becomes key -1.
  key = static_cast<double>((it - data_.bars.begin()) - static_cast<long>(data_.bars.size()) + 1);
  return true;
}

std::list<StockLandMineEntry> KLineDataContainerImpl::GetLandMines() { return marks_; }

QSharedPointer<QCPFinancialDataContainer> KLineDataContainerImpl::GetCandles() {
  // The container object is kept and refilled, so holders of the shared pointer see the new
  // candles without fetching them again.
  if (!candles_built_ || !candles_) {
    if (!candles_)
      candles_.reset(new QCPFinancialDataContainer);
    else
      candles_->clear();
    const long n = static_cast<long>(data_.bars.size());
    for (long i = 0; i < n; ++i) {
      const KLineItem& bar = data_.bars[i];
      candles_->add(QCPFinancialData(static_cast<double>(i - n + 1), bar.open, bar.high, bar.low, bar.last));
    }
    candles_built_ = true;
  }
  return candles_;
}

// Empties the shared containers in place, so lines and candles already handed out become empty
// too. The requested symbol and period stay, because Update needs them to match the next reply.
void KLineDataContainerImpl::Clear() {
  bar_array_.clear();
  data_.symbol.clear();
  data_.bars.clear();
  for (size_t i = 0; i < series_.size(); ++i) {
    if (created_[i]) stale_[i] = true;
    for (QuotaSeries& series : series_[i])
      if (series.data) series.data->clear();
  }
  if (up_volume_) up_volume_->clear();
  if (down_volume_) down_volume_->clear();
  // The built flag can stay as it is: empty candles match the empty bars, and Refill resets it
  // when bars arrive.
  if (candles_) candles_->clear();
}

void KLineDataContainerImpl::Update(const StockKLineData& data) {
  // A reply for another symbol or period is ignored, which covers one that was queued before the
  // selection changed.
  if (data.period != requested_period_ || common::Compare(data.symbol, requested_symbol_, false) != 0) return;
  if (!data_.bars.empty()) {
    // An empty reply does not wipe bars already held.
    if (data.bars.empty()) return;
    if (data.bars.size() < data_.bars.size()) {
      // A shorter reply (today's bar after a longer history): merge it by date
      // so the chart keeps its history and still moves on.
      if (data.bars.back().date < data_.bars.back().date) return;
      // The reply wins from its first date on. With 360 bars held, one bar of the newest date
      // replaces the last and leaves 360; one of a later date makes 361.
      const uint32_t from = data.bars.front().date;
      std::vector<KLineItem> merged;
      merged.reserve(data_.bars.size() + data.bars.size());
      for (const KLineItem& bar : data_.bars)
        if (bar.date < from) merged.push_back(bar);
      merged.insert(merged.end(), data.bars.begin(), data.bars.end());
      data_.symbol = data.symbol;
      data_.period = data.period;
      data_.rights = data.rights;
      data_.bars.swap(merged);
      Refill();
      return;
    }
  }
  // The first reply, or one at least as long as the held history, replaces everything.
  data_ = data;
  Refill();
}

void KLineDataContainerImpl::Refill() {
  candles_built_ = false;
  bar_array_.clear();
  if (up_volume_) up_volume_->clear();
  if (down_volume_) down_volume_->clear();
  const long n = static_cast<long>(data_.bars.size());
  bar_array_.reserve(n);
  for (long i = 0; i < n; ++i) {
    const KLineItem& bar = data_.bars[i];
    // Indicators and volume bars work in lots of 100 shares, not in the shares the bars carry.
    const double lots = static_cast<double>(bar.vol) / 100;
    technique::Bar entry;
    entry.open = bar.open;
    entry.high = bar.high;
    entry.low = bar.low;
    entry.close = bar.last;
    entry.volume = lots;
    bar_array_.push_back(entry);
    // The volume containers are created with the first bar and stay null until then. A bar that
    // closes below its open goes to the down side, a flat one to the up side.
    if (!up_volume_) up_volume_.reset(new QCPBarsDataContainer);
    if (!down_volume_) down_volume_.reset(new QCPBarsDataContainer);
    (bar.open > bar.last ? down_volume_ : up_volume_)->add(QCPBarsData(static_cast<double>(i - n + 1), lots));
  }
  // Only lists that were computed before need the mark; the others are computed on first use
  // anyway.
  for (size_t i = 0; i < stale_.size(); ++i)
    if (created_[i]) stale_[i] = true;
}

bool KLineDataContainerImpl::NeedMore(const QCPRange& range) const {
  const long n = static_cast<long>(data_.bars.size());
  // Requests grow in steps of 120, so a count that is not a multiple of 120 is taken to mean that
  // the history is exhausted.
  if (n == 0 || n % 120 != 0) return false;
  // Asks for more once the left edge plus half the visible width passes the held bars. With 360
  // bars, -350 to -250 needs 351 + 50 = 401 and triggers a load; -300 to -200 needs 351 and does
  // not.
  const long needed = static_cast<long>(std::floor(std::fabs(range.lower) + 1)) +
                      static_cast<long>(std::floor(range.upper - range.lower)) / 2;
  return needed > n;
}

// Computes an indicator's lines on demand and keeps them until the bars change. A recomputation
// makes new containers instead of refilling the old ones, so callers must fetch the list again
// after each update.
std::vector<QuotaSeries> KLineDataContainerImpl::GetQuota(int flag) {
  const int index = QuotaIndex(flag);
  if (index < 0) return {};
  std::vector<QuotaSeries>& list = series_[index];
  const technique::Id id = static_cast<technique::Id>(index);
  if (bar_array_.empty()) {
    // Named, empty lines, so that plots can make their graphs and legends.
    if (list.empty())
      for (const std::string& name : technique::LineNames(id))
        list.push_back(QuotaSeries{name, QSharedPointer<QCPGraphDataContainer>(new QCPGraphDataContainer)});
    return list;
  }
  // Repeated calls between two updates share the lines already computed.
  if (created_[index] && !stale_[index]) return list;
  std::vector<QuotaSeries> fresh;
  for (const technique::DrawnLine& line : technique::Lines(id, bar_array_)) {
    QSharedPointer<QCPGraphDataContainer> data(new QCPGraphDataContainer);
    for (size_t i = 0; i < line.keys.size(); ++i) data->add(QCPGraphData(line.keys[i], line.values[i]));
    fresh.push_back(QuotaSeries{line.name, data});
  }
  // Lines handed out before read empty from now on.
  for (QuotaSeries& old : list)
    if (old.data) old.data->clear();
  list.swap(fresh);
  created_[index] = true;
  stale_[index] = false;
  return list;
}

}  // namespace stock
