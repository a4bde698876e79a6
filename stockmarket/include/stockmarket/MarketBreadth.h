#pragma once
// Whole-market statistics of one trading day: the money-effect curve, the
// strength series and the rise and fall distribution.  Observers are keyed by
// a date (yyyymmdd, 0 for today as the server sees it); only today is polled,
// a past day is fetched when a fetch is asked for (Refresh, Resume).  An
// observer moved to another day first gets an empty record, so it clears the
// old day's picture while the new one is fetched.
#include <cstdint>
#include <vector>

#include "stockmarket/TimerSubject.h"

struct MoneyEffectItem {
  std::int32_t time = 0;
  double average = 0;
};

struct StrengthRatingItem {
  std::int32_t min = 0;
  std::int32_t up = 0;
  std::int32_t down = 0;
};

struct DistributionBucket {
  std::int32_t count = 0;
  double ratio = 0;  // count over the sum of all buckets; 0 when that is 0
};

struct DistributionItem {
  std::int32_t up = 0;
  std::int32_t down = 0;
  std::int32_t nochange = 0;
  std::vector<DistributionBucket> first_half;   // the first n/2 buckets (rounded down)
  std::vector<DistributionBucket> second_half;  // the rest
};

typedef std::vector<MoneyEffectItem> MoneyEffectItems;
typedef std::vector<StrengthRatingItem> StrengthRatingItems;

class IMoneyEffect : public ITimerSubject<IUpdate1<MoneyEffectItems>, unsigned long, MoneyEffectItems> {};
class IStrengthRating : public ITimerSubject<IUpdate1<StrengthRatingItems>, unsigned long, StrengthRatingItems> {};
class IStockDistribution : public ITimerSubject<IUpdate1<DistributionItem>, unsigned long, DistributionItem> {};
