/*
 * Builds a StockMarketItem out of fuzz input. QuoteRecord goes through the fields in a fixed
 * order, and the Fill overloads, FillLevels and WideText all draw from the same Bytes reader. That
 * order is the input format: adding, removing or moving one read gives every later byte another
 * meaning, also in inputs already saved.
 */
#pragma once

// Market records of any content, as the market readers may pass them on.
#include <string>

#include <QString>

#include "FuzzInput.h"
#include "stockmarket/RankedMarket.h"
#include "stockmarket/StockMarketItem.h"

namespace fuzz {

// The limit counts bytes, not characters; bytes that are not valid UTF-8 become replacement
// characters.
inline std::wstring WideText(Bytes& in, size_t max = 32) {
  const std::string text = in.Text(max);
  return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toStdWString();
}

template <class T>
void Fill(Bytes& in, TrendField<T>& field) {
  field.valid = in.Bool();
  // Going through int8_t keeps the sign: byte 0xFF becomes -1, not 255.
  field.trend = static_cast<std::int16_t>(static_cast<int8_t>(in.Byte()));
  if constexpr (std::is_floating_point<T>::value) {
    field.value = static_cast<T>(in.Finite());
  } else {
    field.value = in.Take<T>();
  }
}

template <class T>
void Fill(Bytes& in, QuoteField<T>& field) {
  field.valid = in.Bool();
  if constexpr (std::is_floating_point<T>::value) {
    field.value = static_cast<T>(in.Finite());
  } else {
    field.value = in.Take<T>();
  }
}

template <class T>
void FillLevels(Bytes& in, std::vector<TrendField<T>>& levels) {
  // Gives 0 to 7 levels. Each list draws its own length, so prices and volumes of one side may
  // differ in number.
  levels.resize(in.Below(8));
  for (auto& level : levels) Fill(in, level);
}

inline StockMarketItem QuoteRecord(Bytes& in, const std::wstring& symbol) {
  StockMarketItem q;
  q.type = static_cast<stock::SymbolType>(in.Below(4));
  q.symbol = in.Bool() ? symbol : WideText(in, 12);
  q.name = WideText(in);
  Fill(in, q.last);
  Fill(in, q.change);
  Fill(in, q.diff);
  Fill(in, q.b1p);
  Fill(in, q.s1p);
  Fill(in, q.tr);
  Fill(in, q.amt);
  Fill(in, q.vol);
  Fill(in, q.pe);
  Fill(in, q.high);
  Fill(in, q.low);
  Fill(in, q.open);
  Fill(in, q.preclose);
  Fill(in, q.amp);
  Fill(in, q.qrr);
  Fill(in, q.cr);
  Fill(in, q.mc);
  Fill(in, q.pb);
  Fill(in, q.tso);
  Fill(in, q.shares);
  Fill(in, q.cmc);
  // Either one of the values 0 to 13 or 0xFFFF, which lies outside that range.
  q.status = static_cast<stock::StockStatus>(in.Bool() ? in.Below(14) : 0xFFFF);
  FillLevels(in, q.buy_prices);
  FillLevels(in, q.sell_prices);
  FillLevels(in, q.buy_volumes);
  FillLevels(in, q.sell_volumes);
  Fill(in, q.limit_up);
  Fill(in, q.limit_down);
  Fill(in, q.average);
  q.lead = WideText(in);
  Fill(in, q.lead_change);
  Fill(in, q.num_u);
  Fill(in, q.num_z);
  Fill(in, q.num_d);
  return q;
}

}  // namespace fuzz
