/*
 * Turns a server moment into a phase text with the time to show beside it, and hands that record
 * to the observers. Fetch computes it on the spot from the current server time and delivers it
 * under the empty key, the same key that Attach gives an observer before registering it.
 */
#include "StockMarketStateImpl.h"

#include "common/MarketStatus.h"
#include "common/TimeUtils.h"

void CStockMarketState::Attach(IStockMarketStateObserver* observer) {
  SetKey(observer, std::wstring());
  IStockMarketState::Attach(observer);
}

StockMarketState CStockMarketState::StateAt(std::int64_t time) {
  const unsigned long date = common::TimeToDate(time);
  StockMarketState state;
  state.valid = 1;
  switch (stock::CheckMarketStatus(static_cast<unsigned long>(time))) {
    case stock::kNotOpen:
      state.text = L"已收盘";
      // Before the open the record still belongs to the last session: 08:00 on Monday 14 December
      // 2026 gives Friday the 11th at 15:00.
      state.time = static_cast<unsigned int>(
          stock::TradingDayMoment(stock::GetLastTradingDate(date), stock::kAfternoonCloseTime));
      break;
    case stock::kPreparation:
      state.text = L"开盘准备";
      state.time = static_cast<unsigned int>(time);
      break;
    case stock::kCallAuction:
      state.text = L"集合竞价";
      state.time = static_cast<unsigned int>(time);
      break;
    case stock::kMorningTrading:
    case stock::kAfternoonTrading:
      state.text = L"开盘";
      state.time = static_cast<unsigned int>(time);
      break;
    case stock::kMiddayBreak:
      state.text = L"午盘休息";
      state.time = static_cast<unsigned int>(stock::TradingDayMoment(date, stock::kMorningCloseTime));
      break;
    case stock::kClosed:
    default:
      state.text = L"已收盘";
      state.time = static_cast<unsigned int>(stock::TradingDayMoment(date, stock::kAfternoonCloseTime));
      break;
  }
  return state;
}

void CStockMarketState::Fetch() { NotifyKey(StateAt(common::GetCurrentServerTime()), std::wstring()); }

int CStockMarketState::GetInterval() { return stock::MarketPhaseInterval(); }
