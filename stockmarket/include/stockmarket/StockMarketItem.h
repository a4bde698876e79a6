#pragma once
// The quote record of the market data service: a stock's, an index's or a
// plate's latest figures, each with a present flag (and, for the moving
// values, a trend mark against the previous quote of the same symbol).
#include <cstdint>
#include <string>
#include <vector>

#include "common/MarketStatus.h"

// A value that may be absent; `valid` false means the views show nothing.
template <class T>
struct QuoteField {
  T value = T();
  bool valid = false;

  void Set(T v) {
    value = v;
    valid = true;
  }
};

// A value with its direction against the previous quote: 1 risen, -1 fallen,
// 0 unchanged or not compared.
template <class T>
struct TrendField {
  T value = T();
  bool valid = false;
  std::int16_t trend = 0;

  void Set(T v) {
    value = v;
    valid = true;
    trend = 0;
  }
};

struct StockMarketItem {
  StockMarketItem()
      : buy_prices(kBookLevels, BookLevel<float>()),
        sell_prices(kBookLevels, BookLevel<float>()),
        buy_volumes(kBookLevels, BookLevel<std::uint32_t>()),
        sell_volumes(kBookLevels, BookLevel<std::uint32_t>()) {}

  static constexpr int kBookLevels = 5;
  // A fresh order-book level: 0, present.
  template <class T>
  static TrendField<T> BookLevel() {
    TrendField<T> level;
    level.valid = true;
    return level;
  }

  stock::SymbolType type = stock::kInvalidSymbol;
  std::wstring symbol;
  std::wstring name;
  TrendField<double> last;
  TrendField<double> change;  // percent
  TrendField<double> diff;
  TrendField<double> b1p;
  TrendField<double> s1p;
  TrendField<double> tr;      // turnover rate, percent
  TrendField<double> amt;
  TrendField<std::uint64_t> vol;
  QuoteField<double> pe;
  QuoteField<double> high;
  QuoteField<double> low;
  QuoteField<double> open;
  QuoteField<double> preclose;
  QuoteField<double> amp;
  QuoteField<double> qrr;
  QuoteField<double> cr;
  QuoteField<double> mc;
  QuoteField<double> pb;
  QuoteField<std::uint64_t> tso;
  QuoteField<std::uint64_t> shares;
  QuoteField<double> cmc;
  stock::StockStatus status = stock::kListed;
  // Index 0 is level 1.
  std::vector<TrendField<float>> buy_prices;
  std::vector<TrendField<float>> sell_prices;
  std::vector<TrendField<std::uint32_t>> buy_volumes;
  std::vector<TrendField<std::uint32_t>> sell_volumes;
  QuoteField<double> limit_up;
  QuoteField<double> limit_down;
  QuoteField<double> average;
  std::wstring lead;  // plates: the leading stock
  QuoteField<double> lead_change;
  QuoteField<std::int32_t> num_u;  // indexes and plates: members up,
  QuoteField<std::int32_t> num_z;  // unchanged
  QuoteField<std::int32_t> num_d;  // and down
};
