/*
 * Turns each polled detail reply into one symbol's quote, in the order read, display rules, trend
 * marks. The last quote of each symbol is kept under quote_mutex_ for the next comparison, and a
 * changed key blanks its observer at once.
 */
#include "SingleStockMarketImpl.h"

#include <QJsonArray>
#include <QJsonObject>

#include "MarketReply.h"
#include "MarketUrls.h"
#include "QuoteRules.h"
#include "common/TimeUtils.h"

namespace {
const wchar_t kFetchStockMarket[] = L"SingleStockMarket::FetchStockMarket";
}

CSingleStockMarket::CSingleStockMarket() {}

// Cut here because last_quotes_ and quote_mutex_, which Read uses, are destroyed before the base
// class.
CSingleStockMarket::~CSingleStockMarket() { ReplyLifeline()->Cut(); }

void CSingleStockMarket::SetKey(IStockMarketItemObserver* observer, const std::wstring& symbol) {
  if (!observer) return;
  std::wstring old;
  // Read before the base call overwrites it; an observer's first key sends no blank quote.
  const bool had_key = GetKey(observer, &old);
  ISingleStockMarket::SetKey(observer, symbol);
  if (!had_key || old == symbol) return;
  StockMarketItem empty;
  empty.symbol = symbol;
  empty.type = stock::CheckSymbol(symbol.c_str());
  observer->OnUpdate(empty);
}

void CSingleStockMarket::FetchStockMarket(const wchar_t* symbol) {
  if (symbol) RequestKey(symbol);
}

std::wstring CSingleStockMarket::Url(const std::wstring& symbol) { return stock::url::StockDetailList({symbol}); }

const wchar_t* CSingleStockMarket::Operation() const { return kFetchStockMarket; }

bool CSingleStockMarket::Read(const QJsonObject& root, const std::wstring& symbol, StockMarketItem* quote) {
  const QJsonArray list = root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
  if (list.isEmpty()) return false;
  quote->symbol = symbol;
  quote->type = stock::CheckSymbol(symbol.c_str());
  stock::quote::ReadQuote(list.at(0).toObject(), quote);
  const auto phase = stock::CheckMarketStatus(static_cast<unsigned long>(common::GetCurrentServerTime()));
  stock::quote::ApplyQuoteDisplayRules(phase, quote);
  std::lock_guard<std::mutex> lock(quote_mutex_);
  auto it = last_quotes_.find(symbol);
  if (it == last_quotes_.end()) {
    last_quotes_.emplace(symbol, *quote);
  } else {
    // Marked before the stored quote is replaced, or the quote would be compared with itself.
    stock::quote::MarkQuoteTrends(it->second, quote);
    it->second = *quote;
  }
  return true;
}
