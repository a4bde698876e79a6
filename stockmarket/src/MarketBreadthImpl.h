#pragma once
#include <string>
#include <vector>

#include <QJsonObject>

#include "PolledList.h"
#include "stockmarket/MarketBreadth.h"

namespace stock {

// Today (0) and today's date as a number are one day when deciding whether
// an observer moved to another day or whether a key is polled.
bool IsToday(unsigned long date);

// The date-keyed polling shared by the three statistics: each date is one
// request (`url`), whose reply, read by `read` (given the top-level object),
// goes to the observers holding that date.
template <class Interface, class Data>
class DatedStatistic : public PolledList<Interface, unsigned long, Data> {
 public:
  DatedStatistic(std::wstring (*url)(unsigned long date), Data (*read)(const QJsonObject& root),
                 const wchar_t* operation)
      : url_(url), read_(read), operation_(operation) {}
  ~DatedStatistic() override { this->ReplyLifeline()->Cut(); }

  // The empty record of a changed day goes out on the caller's thread,
  // before the key and the cache are touched.
  void SetKey(IUpdate1<Data>* observer, const unsigned long& date) override {
    unsigned long old = 0;
    if (observer && this->GetKey(observer, &old) && SameDay(old, date) == false) observer->OnUpdate(Data());
    Interface::SetKey(observer, date);
  }
  // Polls only today: past days never change.
  void OnTimer() override {
    std::vector<unsigned long> dates;
    this->GetKeys(&dates);
    for (unsigned long date : dates) {
      if (IsToday(date)) this->RequestKey(date);
    }
  }

 protected:
  std::wstring Url(const unsigned long& date) override { return url_(date); }
  const wchar_t* Operation() const override { return operation_; }
  unsigned int Timeout() const override { return kShortRequestTimeoutSeconds; }
  bool Read(const QJsonObject& root, const unsigned long&, Data* record) override {
    *record = read_(root);
    return true;
  }

 private:
  static bool SameDay(unsigned long a, unsigned long b) {
    return (IsToday(a) ? 0 : a) == (IsToday(b) ? 0 : b);
  }

  std::wstring (*const url_)(unsigned long date);
  Data (*const read_)(const QJsonObject& root);
  const wchar_t* const operation_;
};

// Reply readers (the reply's top-level object).
MoneyEffectItems ReadMoneyEffect(const QJsonObject& root);
StrengthRatingItems ReadStrengthRating(const QJsonObject& root);
DistributionItem ReadDistribution(const QJsonObject& root);

}  // namespace stock

class CMoneyEffect : public stock::DatedStatistic<IMoneyEffect, MoneyEffectItems> {
 public:
  CMoneyEffect();
};

class CStrengthRating : public stock::DatedStatistic<IStrengthRating, StrengthRatingItems> {
 public:
  CStrengthRating();
};

class CStockDistribution : public stock::DatedStatistic<IStockDistribution, DistributionItem> {
 public:
  CStockDistribution();
};
