#pragma once
#include <string>
#include <vector>

#include <QJsonObject>

#include "base/Lifeline.h"
#include "stockmarket/MarketBreadth.h"

namespace stock {

// Today (0) and today's date as a number are one day when deciding whether
// an observer moved to another day or whether a key is polled.
bool IsToday(unsigned long date);

// The date-keyed polling shared by the three statistics: `Request` asks for
// one date, whose reply is delivered to the observers holding that date.
template <class Interface, class Data>
class DatedStatistic : public Interface {
 public:
  DatedStatistic() {}
  ~DatedStatistic() override { this->ReplyLifeline()->Cut(); }

  // The empty record of a changed day goes out on the caller's thread,
  // before the key and the cache are touched.
  void SetKey(IUpdate1<Data>* observer, const unsigned long& date) override {
    unsigned long old = 0;
    if (observer && this->GetKey(observer, &old) && SameDay(old, date) == false) observer->OnUpdate(Data());
    Interface::SetKey(observer, date);
  }
  void Fetch() override {
    std::vector<unsigned long> dates;
    this->GetKeys(&dates);
    for (unsigned long date : dates) Request(date);
  }
  // Polls only today: past days never change.
  void OnTimer() override {
    std::vector<unsigned long> dates;
    this->GetKeys(&dates);
    for (unsigned long date : dates) {
      if (IsToday(date)) Request(date);
    }
  }
  int GetInterval() override { return MarketPhaseInterval(); }

 protected:
  virtual void Request(unsigned long date) = 0;

  // Starts the request of `date`; a reply that passes the checks is read
  // with `read` (given the top-level object) and delivered to that date.
  template <class Reader>
  void Get(const std::wstring& url, const wchar_t* operation, unsigned long date, Reader read);

 private:
  static bool SameDay(unsigned long a, unsigned long b) {
    return (IsToday(a) ? 0 : a) == (IsToday(b) ? 0 : b);
  }

};

// Reply readers (the reply's top-level object).
MoneyEffectItems ReadMoneyEffect(const QJsonObject& root);
StrengthRatingItems ReadStrengthRating(const QJsonObject& root);
DistributionItem ReadDistribution(const QJsonObject& root);

}  // namespace stock

class CMoneyEffect : public stock::DatedStatistic<IMoneyEffect, MoneyEffectItems> {
 public:
  void FetchMoneyEffect(unsigned long date);

 protected:
  void Request(unsigned long date) override { FetchMoneyEffect(date); }
};

class CStrengthRating : public stock::DatedStatistic<IStrengthRating, StrengthRatingItems> {
 public:
  void FetchStrengthRating(unsigned long date);

 protected:
  void Request(unsigned long date) override { FetchStrengthRating(date); }
};

class CStockDistribution : public stock::DatedStatistic<IStockDistribution, DistributionItem> {
 public:
  void FetchDistribution(unsigned long date);

 protected:
  void Request(unsigned long date) override { FetchDistribution(date); }
};
