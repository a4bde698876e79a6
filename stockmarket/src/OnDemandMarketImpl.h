#pragma once
#include <QJsonObject>

#include "base/Lifeline.h"
#include "stockmarket/OnDemandMarket.h"
#include "stockmarket/TimerSubject.h"

class CMarginTrade : public IMarginTrade, private CBaseStockSubject<IUpdate1<MarginTradeItems>, MarginTradeItems> {
 public:
  CMarginTrade();
  ~CMarginTrade() override;

  void Attach(IUpdate1<MarginTradeItems>* observer) override { AttachObserver(observer); }
  void Detach(IUpdate1<MarginTradeItems>* observer) override { DetachObserver(observer); }
  void FetchMarginTradeInfo() override;

 private:
  base::LifelinePtr lifeline_;
};

class CStockPurchase : public IStockPurchase,
                       private CBaseStockSubject<IUpdate1<StockPurchaseItems>, StockPurchaseItems> {
 public:
  CStockPurchase();
  ~CStockPurchase() override;

  void Attach(IUpdate1<StockPurchaseItems>* observer) override { AttachObserver(observer); }
  void Detach(IUpdate1<StockPurchaseItems>* observer) override { DetachObserver(observer); }
  void FetchPurchaseInfo() override;

 private:
  base::LifelinePtr lifeline_;
};

namespace stock {
// Reply readers (the reply's top-level object).  The margin array's last
// element is only the base of the first change: N elements give N - 1 days,
// oldest first.
MarginTradeItems ReadMarginTrade(const QJsonObject& root);
StockPurchaseItems ReadPurchases(const QJsonObject& root);
}  // namespace stock
