/*
 * Turns the JSON members of a quote into a StockMarketItem and decides which figures show and
 * which way they moved. Member names are first mapped to small numbers that the readers can switch
 * on; ReadQuote fills an item whose type is already set, while the row readers build a new one.
 * The display rules change only the valid flags and leave the values in place, so the trend
 * marking, which compares values alone, also works on hidden figures. Nothing is kept between
 * calls except the constant name table.
 */
#include "QuoteRules.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include <QHash>
#include <QJsonValue>

namespace stock {
namespace quote {
namespace {

// Reply members of a quote; the book keys follow as kBook + side * 5 + level.
enum Member {
  // The order must match the names array in Members(), which pairs the two by index; kBook is then
  // 28, the number of plain members. A new member goes into both places, before kBook.
  kName, kLast, kChange, kDiff, kTr, kAmt, kVol, kPe, kHigh, kLow, kOpen, kPreclose, kAmp, kQrr, kCr, kMc,
  kPb, kTso, kShares, kCmc, kStatus, kCode, kBk, kLead, kLeadChange, kNumU, kNumZ, kNumD,
  kBook,  // b1p..b5p, s1p..s5p, b1v..b5v, s1v..s5v
};
enum BookSide { kBuyPrice, kSellPrice, kBuyVolume, kSellVolume };

const QHash<QString, int>& Members() {
  static const QHash<QString, int> members = [] {
    QHash<QString, int> m;
    const char* names[] = {"name", "last", "change", "diff", "tr", "amt", "vol", "pe", "high", "low",
                           "open", "preclose", "amp", "qrr", "cr", "mc", "pb", "tso", "shares", "cmc",
                           "status", "code", "bk", "lead", "lead_change", "num_u", "num_z", "num_d"};
    for (int i = 0; i < kBook; ++i) m.insert(QString::fromLatin1(names[i]), i);
    const char* sides[] = {"b%dp", "s%dp", "b%dv", "s%dv"};
    // With five levels, s2p has side 1 and level 2 and so becomes 28 + 5 + 1 = 34.
    for (int side = 0; side < 4; ++side) {
      for (int level = 1; level <= StockMarketItem::kBookLevels; ++level)
        m.insert(QString::asprintf(sides[side], level), kBook + side * StockMarketItem::kBookLevels + level - 1);
    }
    return m;
  }();
  return members;
}

// Unknown keys give -1, because 0 is already kName.
int MemberOf(const QString& key) { return Members().value(key, -1); }

// A value that is no JSON number gives 0, and that includes digits sent as a string.
double Number(const QJsonValue& value) { return value.toDouble(0); }
std::wstring Text(const QJsonValue& value) { return value.toString().toStdWString(); }

// The members every quote reader takes alike; false for other members.
bool StoreQuoteMember(int member, const QJsonValue& value, StockMarketItem* item) {
  switch (member) {
    case kName: item->name = Text(value); return true;
    case kLast: item->last.Set(Number(value)); return true;
    case kChange: item->change.Set(Number(value)); return true;
    case kDiff: item->diff.Set(Number(value)); return true;
    case kTr: item->tr.Set(Number(value)); return true;
    case kAmt: item->amt.Set(Number(value)); return true;
    case kVol: item->vol.Set(ToUInt64(Number(value))); return true;
    case kPe: item->pe.Set(Number(value)); return true;
    case kHigh: item->high.Set(Number(value)); return true;
    case kLow: item->low.Set(Number(value)); return true;
    case kOpen: item->open.Set(Number(value)); return true;
    case kPreclose: item->preclose.Set(Number(value)); return true;
    case kAmp: item->amp.Set(Number(value)); return true;
    case kQrr: item->qrr.Set(Number(value)); return true;
    case kCr: item->cr.Set(Number(value)); return true;
    case kMc: item->mc.Set(Number(value)); return true;
    case kPb: item->pb.Set(Number(value)); return true;
    case kTso: item->tso.Set(ToUInt64(Number(value))); return true;
    case kShares: item->shares.Set(ToUInt64(Number(value))); return true;
    case kCmc: item->cmc.Set(Number(value)); return true;
    case kStatus: item->status = ConvertStockStatus(Text(value)); return true;
    default: return false;
  }
}

// A book level; level 1 of the prices also fills b1p / s1p.
bool StoreBookMember(int member, const QJsonValue& value, StockMarketItem* item) {
  if (member < kBook) return false;
  // Undoes the numbering of Members(): 34 is 6 past kBook, so side 1 and level index 1, the second
  // selling price.
  const int side = (member - kBook) / StockMarketItem::kBookLevels;
  const int level = (member - kBook) % StockMarketItem::kBookLevels;
  const double number = Number(value);
  switch (side) {
    case kBuyPrice:
      item->buy_prices[level].Set(static_cast<float>(number));
      if (level == 0) item->b1p.Set(number);
      break;
    case kSellPrice:
      item->sell_prices[level].Set(static_cast<float>(number));
      if (level == 0) item->s1p.Set(number);
      break;
    case kBuyVolume: item->buy_volumes[level].Set(ToUInt32(number)); break;
    default: item->sell_volumes[level].Set(ToUInt32(number)); break;
  }
  return true;
}

// Gives each side its full length, since StoreBookMember indexes by level without looking at the
// size, and clears levels left from an earlier reply that the new one may not send.
void ResetBook(StockMarketItem* item) {
  for (auto* side : {&item->buy_prices, &item->sell_prices})
    side->assign(StockMarketItem::kBookLevels, StockMarketItem::BookLevel<float>());
  for (auto* side : {&item->buy_volumes, &item->sell_volumes})
    side->assign(StockMarketItem::kBookLevels, StockMarketItem::BookLevel<std::uint32_t>());
}

bool IsAuctionPhase(MarketStatus phase) { return phase == kPreparation || phase == kCallAuction; }

// "S", "D", "U", "C" and "SC": only the price and the valuation show.
bool IsNotTrading(StockStatus status) {
  return status == kSuspended || status == kDelisted || status == kNotListed || status == kCancelled ||
         status == kSuspendedLong;
}

// One list must hold a single field type for the template argument to be deduced, which is why
// callers group their fields by type and set vol on its own.
template <class Field>
void Hide(std::initializer_list<Field*> fields) {
  for (Field* field : fields) field->valid = false;
}
template <class Field>
void Show(std::initializer_list<Field*> fields) {
  for (Field* field : fields) field->valid = true;
}
template <class Level>
void HideLevels(std::vector<Level>& levels) {
  for (Level& level : levels) level.valid = false;
}
void HideBook(StockMarketItem* item) {
  HideLevels(item->buy_prices);
  HideLevels(item->sell_prices);
  HideLevels(item->buy_volumes);
  HideLevels(item->sell_volumes);
}

bool NearZero(double value) { return std::fabs(value) < 0.001; }
template <class Field>
void HideIfZero(Field& field) {
  if (NearZero(static_cast<double>(field.value))) field.valid = false;
}
template <class Level>
void HideZeroLevels(std::vector<Level>& levels) {
  for (Level& level : levels) HideIfZero(level);
}

}  // namespace

// Rounds to two decimals, halves away from zero. The first 0.000001 lifts a half that binary
// storage left slightly low: 11.055 becomes 1105.5001 after scaling, 1106.0001 with the 0.5 added,
// 1106 after floor and about 11.06 at the end. The second one stays in the result as roughly
// 0.00000001, so 0 does not come back as exactly 0. Negative values are rounded by their size and
// then get the sign back.
double RoundPrice2(double value) {
  const bool negative = value < -0.000001;
  double x = negative ? -value : value;
  x += 0.000001;
  x *= 10;
  x *= 10;
  x += 0.5;
  x = std::floor(x);
  x += 0.000001;
  x /= 10;
  x /= 10;
  return negative ? -x : x;
}

// The negated test also catches NaN. As a double the literal rounds up to 2 to the 64th, so
// whatever gets past the second test fits; a cast out of range would be undefined. Fractions are
// cut off: 2.9 gives 2.
std::uint64_t ToUInt64(double value) {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::uint32_t ToUInt32(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

std::int32_t ToInt32(double value) {
  // NaN fails both comparisons below and would reach the cast, so it is dealt with first.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Moves within 0.001 count as no change, which keeps floating-point noise from showing as a trend:
// 10.00 to 10.0005 gives 0, 10.00 to 10.01 gives 1.
std::int16_t PriceTrend(double now, double before) {
  if (now < before - 0.001) return -1;
  if (now > before + 0.001) return 1;
  return 0;
}

// The caller must have set the item's type, as it decides which members count: book levels for a
// stock, the num_ counts for the rest, and lead and lead_change for a plate alone. Members missing
// from the object keep what the item held, apart from those reset at the top.
void ReadQuote(const QJsonObject& object, StockMarketItem* item) {
  const bool is_stock = item->type == kStockSymbol;
  if (is_stock) {
    ResetBook(item);
  } else {
    item->num_u.Set(0);
    item->num_z.Set(0);
    item->num_d.Set(0);
    if (item->type == kPlateSymbol) item->lead_change.Set(0);
  }
  for (auto it = object.begin(); it != object.end(); ++it) {
    const int member = MemberOf(it.key());
    if (member < 0 || StoreQuoteMember(member, it.value(), item)) continue;
    if (is_stock) {
      StoreBookMember(member, it.value(), item);
      continue;
    }
    switch (member) {
      case kNumU: item->num_u.Set(ToInt32(Number(it.value()))); break;
      case kNumZ: item->num_z.Set(ToInt32(Number(it.value()))); break;
      case kNumD: item->num_d.Set(ToInt32(Number(it.value()))); break;
      case kLead:
        if (item->type == kPlateSymbol) item->lead = Text(it.value());
        break;
      case kLeadChange:
        if (item->type == kPlateSymbol) item->lead_change.Set(Number(it.value()));
        break;
      default: break;
    }
  }
  if (!is_stock) return;
  // Worked out after the loop, when both amt and vol have been read. With no volume the division
  // is skipped and the average stays as it was.
  if (item->vol.value != 0) item->average.Set(item->amt.value / static_cast<double>(item->vol.value));
  // Without a previous close there is no limit to show (0.00000001 is no price).
  if (item->preclose.valid && item->preclose.value != 0) {
    // A previous close of 10.05 gives 11.055 and 9.045, rounded to 11.06 and 9.05.
    item->limit_up.Set(RoundPrice2(item->preclose.value * 1.1));
    item->limit_down.Set(RoundPrice2(item->preclose.value * 0.9));
  }
}

void ApplyQuoteDisplayRules(MarketStatus phase, StockMarketItem* item) {
  StockMarketItem& q = *item;
  const bool auction = IsAuctionPhase(phase);
  if (auction) {
    // These flags are set both ways: the call auction shows the fields and the preparation phase
    // hides them.
    for (TrendField<double>* f : {&q.last, &q.change, &q.diff}) f->valid = phase == kCallAuction;
    for (QuoteField<double>* f : {&q.open, &q.pb, &q.cmc, &q.mc}) f->valid = phase == kCallAuction;
    q.preclose.valid = true;
    Hide({&q.b1p, &q.s1p, &q.tr, &q.amt});
    q.vol.valid = false;
    Hide({&q.pe, &q.high, &q.low, &q.amp, &q.qrr, &q.cr});
    Hide({&q.tso, &q.shares});
  }
  // Comes second so that it overrides the auction rules: a suspended stock shows last even in the
  // preparation phase, and hides change even in the call auction.
  const bool not_trading = IsNotTrading(q.status);
  if (not_trading) {
    q.last.valid = true;
    Show({&q.pe, &q.preclose, &q.mc, &q.cmc});
    Hide({&q.change, &q.diff, &q.b1p, &q.s1p, &q.tr, &q.amt});
    q.vol.valid = false;
    Hide({&q.pb, &q.high, &q.low, &q.open, &q.amp, &q.qrr, &q.cr});
    Hide({&q.tso, &q.shares});
  }
  if (!auction && !not_trading) return;
  if (q.type == kStockSymbol) {
    HideBook(item);
    Hide({&q.limit_up, &q.limit_down, &q.average});
  } else {
    q.lead_change.valid = false;
    Hide({&q.num_u, &q.num_z, &q.num_d});
  }
}

void MarkQuoteTrends(const StockMarketItem& before, StockMarketItem* now) {
  if (now->symbol != before.symbol) return;
  now->last.trend = PriceTrend(now->last.value, before.last.value);
  now->change.trend = PriceTrend(now->change.value, before.change.value);
  now->diff.trend = PriceTrend(now->diff.value, before.diff.value);
  now->tr.trend = PriceTrend(now->tr.value, before.tr.value);
  now->amt.trend = PriceTrend(now->amt.value, before.amt.value);
  now->b1p.trend = PriceTrend(now->b1p.value, before.b1p.value);
  now->s1p.trend = PriceTrend(now->s1p.value, before.s1p.value);
  now->vol.trend = ExactTrend(now->vol.value, before.vol.value);
  // The loop below indexes both items' book vectors up to one length, so the sizes are checked
  // first; a mismatch leaves only the book levels without new trends.
  if (now->type != kStockSymbol || now->buy_prices.size() != before.buy_prices.size()) return;
  const std::size_t levels = now->buy_prices.size();
  if (now->sell_prices.size() < levels || before.sell_prices.size() < levels || now->buy_volumes.size() < levels ||
      before.buy_volumes.size() < levels || now->sell_volumes.size() < levels ||
      before.sell_volumes.size() < levels)
    return;
  for (std::size_t i = 0; i < levels; ++i) {
    now->sell_prices[i].trend = PriceTrend(now->sell_prices[i].value, before.sell_prices[i].value);
    now->buy_prices[i].trend = PriceTrend(now->buy_prices[i].value, before.buy_prices[i].value);
    now->buy_volumes[i].trend = ExactTrend(now->buy_volumes[i].value, before.buy_volumes[i].value);
    now->sell_volumes[i].trend = ExactTrend(now->sell_volumes[i].value, before.sell_volumes[i].value);
  }
}

// Unlike ReadQuote, it takes the symbol from the object itself and works out neither the average
// nor the limits.
StockMarketItem ReadStockRow(const QJsonObject& object) {
  StockMarketItem item;
  item.type = kStockSymbol;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const int member = MemberOf(it.key());
    if (member < 0) continue;
    if (member == kCode) {
      item.symbol = Text(it.value());
      continue;
    }
    if (!StoreQuoteMember(member, it.value(), &item)) StoreBookMember(member, it.value(), &item);
  }
  return item;
}

// A row need not be a stock: the symbol comes from code or bk, and CheckSymbol derives the type
// from it. Only the first book level is taken; deeper ones reach StoreQuoteMember, which refuses
// them.
StockMarketItem ReadWatchRow(const QJsonObject& object) {
  StockMarketItem item;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const int member = MemberOf(it.key());
    if (member < 0) continue;
    if (member == kCode || member == kBk) {
      item.symbol = Text(it.value());
      item.type = CheckSymbol(item.symbol.c_str());
    } else if (member == kBook) {  // b1p
      item.b1p.Set(Number(it.value()));
    } else if (member == kBook + kSellPrice * StockMarketItem::kBookLevels) {  // s1p
      item.s1p.Set(Number(it.value()));
    } else if (member != kStatus) {
      StoreQuoteMember(member, it.value(), &item);
    } else {
      item.status = ConvertStockStatus(Text(it.value()));
    }
  }
  // Done after the loop, because the status may be read later than the prices it hides. This list
  // includes kSuspendedDay, which IsNotTrading does not.
  switch (item.status) {
    case kSuspended: case kDelisted: case kNotListed: case kCancelled: case kSuspendedDay: case kSuspendedLong:
      Hide({&item.b1p, &item.s1p});
      Hide({&item.high, &item.low, &item.open});
      break;
    default: break;
  }
  return item;
}

// Switches over the members itself instead of calling StoreQuoteMember, which would also accept
// the pb, tso, shares and status that a plate leaves out.
StockMarketItem ReadPlateRow(const QJsonObject& object) {
  StockMarketItem item;
  item.type = kPlateSymbol;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QJsonValue value = it.value();
    switch (MemberOf(it.key())) {
      case kBk: item.symbol = Text(value); break;
      case kName: item.name = Text(value); break;
      case kLast: item.last.Set(Number(value)); break;
      case kChange: item.change.Set(Number(value)); break;
      case kDiff: item.diff.Set(Number(value)); break;
      case kTr: item.tr.Set(Number(value)); break;
      case kAmt: item.amt.Set(Number(value)); break;
      case kVol: item.vol.Set(ToUInt64(Number(value))); break;
      case kPe: item.pe.Set(Number(value)); break;
      case kHigh: item.high.Set(Number(value)); break;
      case kLow: item.low.Set(Number(value)); break;
      case kOpen: item.open.Set(Number(value)); break;
      case kPreclose: item.preclose.Set(Number(value)); break;
      case kAmp: item.amp.Set(Number(value)); break;
      case kQrr: item.qrr.Set(Number(value)); break;
      case kCr: item.cr.Set(Number(value)); break;
      case kMc: item.mc.Set(Number(value)); break;
      case kCmc: item.cmc.Set(Number(value)); break;
      case kLead: item.lead = Text(value); break;
      case kLeadChange: item.lead_change.Set(Number(value)); break;
      case kNumU: item.num_u.Set(ToInt32(Number(value))); break;
      case kNumZ: item.num_z.Set(ToInt32(Number(value))); break;
      case kNumD: item.num_d.Set(ToInt32(Number(value))); break;
      default: break;  // "pb", "tso", "shares", "status" and the book are not plate figures
    }
  }
  return item;
}

void ApplyListDisplayRules(MarketStatus phase, StockMarketItem* item) {
  StockMarketItem& q = *item;
  // For a status other than kListed a zero counts as no figure, while a real one stays: last at
  // 12.30 keeps its flag and high at 0 is hidden.
  if (q.status != kListed) {
    for (TrendField<double>* f : {&q.last, &q.change, &q.diff, &q.b1p, &q.s1p, &q.tr, &q.amt}) HideIfZero(*f);
    HideIfZero(q.vol);
    for (QuoteField<double>* f : {&q.pe, &q.high, &q.low, &q.open, &q.preclose, &q.amp, &q.qrr, &q.cr, &q.pb,
                                  &q.cmc, &q.mc, &q.limit_up, &q.limit_down, &q.average})
      HideIfZero(*f);
    HideIfZero(q.tso);
    HideIfZero(q.shares);
    HideZeroLevels(q.buy_prices);
    HideZeroLevels(q.sell_prices);
    HideZeroLevels(q.buy_volumes);
    HideZeroLevels(q.sell_volumes);
  }
  if (!IsAuctionPhase(phase)) return;
  // last is not among the fields hidden here, so it keeps its flag through both auction phases,
  // whatever the status.
  Hide({&q.change, &q.diff, &q.b1p, &q.s1p, &q.tr, &q.amt});
  q.vol.valid = false;
  Hide({&q.pe, &q.high, &q.low, &q.open, &q.preclose, &q.amp, &q.qrr, &q.cr, &q.pb, &q.cmc, &q.mc, &q.limit_up,
        &q.limit_down, &q.average});
  Hide({&q.tso, &q.shares});
  HideBook(item);
}

// The double fields use the 0.001 tolerance of PriceTrend, while vol, a whole number, goes through
// ExactTrend.
void MarkListTrends(const std::vector<StockMarketItem>& previous, std::vector<StockMarketItem>* rows) {
  MatchBySymbol(previous, rows, [](StockMarketItem& row, const StockMarketItem& old) {
    row.last.trend = PriceTrend(row.last.value, old.last.value);
    row.change.trend = PriceTrend(row.change.value, old.change.value);
    row.diff.trend = PriceTrend(row.diff.value, old.diff.value);
    row.tr.trend = PriceTrend(row.tr.value, old.tr.value);
    row.amt.trend = PriceTrend(row.amt.value, old.amt.value);
    row.b1p.trend = PriceTrend(row.b1p.value, old.b1p.value);
    row.s1p.trend = PriceTrend(row.s1p.value, old.s1p.value);
    row.vol.trend = ExactTrend(row.vol.value, old.vol.value);
  });
}

}  // namespace quote
}  // namespace stock
