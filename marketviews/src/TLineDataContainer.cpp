/*
 * Holds the minute data of several days and turns it into price, average, ratio and volume points
 * for a chart. The days lie side by side on one axis: the newest day's last minute has key 0, and
 * each older day sits kTradingMinutes further left. Update merges deliveries by date and calls
 * Rebuild, which either redraws everything or only renews the end of the newest day. Lookups walk
 * the same layout backwards from a key to a minute.
 */
#include "marketviews/TLineDataContainer.h"

#include <algorithm>
#include <map>

#include "common/MarketStatus.h"
#include "marketviews/Format.h"
#include "widgets/framework/FennimorUtil.h"

namespace stock {
namespace {

// A result of -1 marks a minute without a place on the axis; Rebuild leaves such minutes out.
int Slot(const MLineItem& minute) { return FennimorUtil::CalcIndexVarTime(static_cast<unsigned>(minute.time)); }

// A day's last slot (15:00): the newest day's key 0.
constexpr int kLastSlot = kTradingMinutes - 1;

QString TLineTwoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

}  // namespace

TLineDataContainerImpl::TLineDataContainerImpl()
    : price_(new QCPGraphDataContainer),
      average_(new QCPGraphDataContainer),
      ratio_(new QCPGraphDataContainer),
      rising_(new QCPBarsDataContainer),
      falling_(new QCPBarsDataContainer) {}

TLineDataContainerImpl::~TLineDataContainerImpl() = default;

const MLineItem* TLineDataContainerImpl::FindMinute(double key) const {
  const double rounded = Round(key, 0);
  // Rejects NaN and keys far outside the held days before the cast to long.
  if (days_.empty() || !(rounded <= kLastSlot) || rounded < -double(kTradingMinutes) * static_cast<double>(days_.size()))
    return nullptr;
  long k = static_cast<long>(rounded);
  for (auto day = days_.rbegin(); day != days_.rend(); ++day) {
    // Each step back to an older day shifts the key right by one day's width, until it falls into
    // the range of the day at hand. Key -kTradingMinutes thus becomes 0 in the second newest day,
    // its last slot.
    if (k >= -kLastSlot) {
      const long slot = k + kLastSlot;
      // By slot, not by position: a day may miss minutes.
      for (const MLineItem& minute : day->minutes)
        if (Slot(minute) == slot) return &minute;
      return nullptr;
    }
    k += kTradingMinutes;
  }
  return nullptr;
}

bool TLineDataContainerImpl::GetPrice(double key, double& price) {
  const MLineItem* minute = FindMinute(key);
  if (!minute) return false;
  price = minute->price;
  return true;
}

bool TLineDataContainerImpl::GetKeyRange(double& first, double& last) {
  if (!price_ || price_->isEmpty()) return false;
  first = price_->constBegin()->key;
  last = (price_->constEnd() - 1)->key;
  return true;
}

double TLineDataContainerImpl::GetLastPrice() {
  if (days_.empty() || days_.back().minutes.empty()) return 0;
  return days_.back().minutes.back().price;
}

QString TLineDataContainerImpl::FormatTime(double key) {
  const MLineItem* minute = FindMinute(key);
  if (!minute) return QString();
  return QStringLiteral("%1:%2").arg(TLineTwoDigits(minute->time / 100)).arg(TLineTwoDigits(minute->time % 100));
}

bool TLineDataContainerImpl::GetInfo(double key, TLineInfo& info) {
  const MLineItem* minute = FindMinute(key);
  if (!minute) return false;
  // The newest day's previous close is the reference even for a key on an older day, as it is for
  // the value Rebuild stores.
  info.preclose = days_.back().preclose;
  info.price = minute->price;
  info.average = minute->average;
  info.time = FormatTime(key);
  info.change = minute->change;
  info.change_ratio = minute->change_ratio;
  info.volume = minute->volume;
  // Truncated; an amount beyond the type (the server's number) is held at its top.
  constexpr double kAmountTop = 18446744073709551616.0;  // 2^64
  // NaN and negative amounts give 0, and the limit is tested before the cast because an oversized
  // conversion is undefined.
  info.amount = !(minute->amount > 0)        ? 0
                : minute->amount >= kAmountTop ? UINT64_MAX
                                               : static_cast<uint64_t>(minute->amount);
  return true;
}

QCPRange TLineDataContainerImpl::GetXRange() {
  const int days = mode_ == 1 ? time_share_days_ : multi_days_;
  // Leaves half a slot free on both sides of the first and last key. The width follows the chosen
  // number of days, not the days held, so the axis does not shift while data is loading.
  return QCPRange(0.5 - double(kTradingMinutes) * days, 0.5);
}

void TLineDataContainerImpl::GetDayLabels(std::vector<double>& ticks, std::vector<QString>* labels) {
  int i = 1;
  for (auto day = days_.rbegin(); day != days_.rend(); ++day, ++i) {
    // The tick marks the first slot of a day, newest day first. Both lists are appended to, not
    // cleared, and labels may be null.
    ticks.push_back(1.0 - double(kTradingMinutes) * i);
    if (labels)
      labels->push_back(QStringLiteral("%1/%2").arg(TLineTwoDigits(day->date % 10000 / 100)).arg(TLineTwoDigits(day->date % 100)));
  }
}

void TLineDataContainerImpl::Update(const std::list<MLineDay>& days) {
  if (days.empty()) return;
  // By date: a one-day delivery of a new day appends it, one of a held day
  // replaces it; older held days stay.
  std::map<uint32_t, MLineDay> merged;
  // Held days go in before the delivered ones, so the delivery wins on the same date. The map also
  // sorts by date, which keeps the newest day at the back, where the other methods expect it.
  for (const MLineDay& day : days_) merged[day.date] = day;
  for (const MLineDay& day : days) merged[day.date] = day;
  while (merged.size() > static_cast<size_t>(kMaxDays)) merged.erase(merged.begin());
  days_.clear();
  for (auto& entry : merged) days_.push_back(std::move(entry.second));
  Rebuild();
}

int TLineDataContainerImpl::SetMode(int mode) {
  mode_ = mode;
  // Entering a mode resets its day count, to 1 in mode 1 and 5 in mode 2; the other mode's count
  // stays.
  if (mode == 1) time_share_days_ = 1;
  if (mode == 2) multi_days_ = 5;
  Rebuild();
  return GetDays();
}

int TLineDataContainerImpl::ChangeDays(int delta) {
  int* days = mode_ == 1 ? &time_share_days_ : mode_ == 2 ? &multi_days_ : nullptr;
  // The count stays within 1 and kMaxDays: 2 with a change of -3 gives 1. No rebuild is needed,
  // because the points cover all held days and only the range from GetXRange changes.
  if (days) *days = std::min(std::max(*days + delta, 1), kMaxDays);
  return GetDays();
}

int TLineDataContainerImpl::GetDays() const {
  if (mode_ == 1) return time_share_days_;
  if (mode_ == 2) return multi_days_;
  return 1;
}

void TLineDataContainerImpl::EmptyData() {
  price_->clear();
  average_->clear();
  ratio_->clear();
  rising_->clear();
  falling_->clear();
}

void TLineDataContainerImpl::Clear() {
  // Mode and day counts survive, so the next symbol opens with the same view.
  days_.clear();
  drawn_dates_.clear();
  land_mines_.clear();
  EmptyData();
  preclose_ = 0;
}

// Adds exactly one price point per minute; Rebuild relies on that when it compares the number of
// points with the number of minutes.
void TLineDataContainerImpl::AddPoint(double key, const MLineItem& minute) {
  price_->add(QCPGraphData(key, minute.price));
  average_->add(QCPGraphData(key, minute.average));
  const double lots = static_cast<double>(minute.volume / 100);
  (minute.rising ? rising_ : falling_)->add(QCPBarsData(key, lots));
  ratio_->add(QCPGraphData(key, minute.qrr));
}

void TLineDataContainerImpl::DropLastPoint() {
  if (price_->isEmpty()) return;
  const double last = Round((price_->constEnd() - 1)->key, 0);
  // removeAfter drops keys greater than its argument, so one step below the last key removes just
  // that last point. Both volume containers are trimmed, since the last bar may be in either.
  const double from = last - 1;
  price_->removeAfter(from);
  average_->removeAfter(from);
  ratio_->removeAfter(from);
  rising_->removeAfter(from);
  falling_->removeAfter(from);
}

void TLineDataContainerImpl::Rebuild() {
  long drawable = 0;
  std::vector<uint32_t> dates;
  for (const MLineDay& day : days_) {
    dates.push_back(day.date);
    for (const MLineItem& minute : day.minutes)
      if (Slot(minute) != -1) ++drawable;
  }
  // No added minute means the latest one changed, one or two mean that trading moved on; these
  // cases only renew the tail. A larger or negative difference redraws everything.
  const long added = drawable - static_cast<long>(price_->size());
  // The live path only while the same days are drawn: a new day moves every
  // older day's keys.
  if (price_->isEmpty() || added > 2 || added < 0 || dates != drawn_dates_) {
    EmptyData();
    // Key of the oldest day's first slot. After stepping through all days, the newest starts at 1
    // - kTradingMinutes, which puts its last slot at 0.
    double base = 1 - double(kTradingMinutes) * static_cast<double>(days_.size());
    for (const MLineDay& day : days_) {
      for (const MLineItem& minute : day.minutes) {
        const int slot = Slot(minute);
        if (slot != -1) AddPoint(base + slot, minute);
      }
      base += kTradingMinutes;
    }
  } else {
    // Must be read before the last point is dropped. Adding kLastSlot turns the key back into a
    // slot, and the minutes from that slot on are drawn again, so the running minute gets its
    // latest values.
    const double last = Round((price_->constEnd() - 1)->key, 0);
    DropLastPoint();
    for (const MLineItem& minute : days_.back().minutes) {
      const int slot = Slot(minute);
      if (slot != -1 && slot >= last + kLastSlot) AddPoint(slot - kLastSlot, minute);
    }
  }
  // Remembers which days are drawn, for the next call to compare.
  drawn_dates_.swap(dates);
  preclose_ = days_.empty() ? 0 : days_.back().preclose;
}

}  // namespace stock
