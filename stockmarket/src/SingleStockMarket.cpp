#include "SingleStockMarket.h"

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

CSingleStockMarket::~CSingleStockMarket() { ReplyLifeline()->Cut(); }

void CSingleStockMarket::SetKey(IStockMarketItemObserver* observer, const std::wstring& symbol) {
  if (!observer) return;
  std::wstring old;
  const bool had_key = GetKey(observer, &old);
  ISingleStockMarket::SetKey(observer, symbol);
  if (!had_key || old == symbol) return;
  StockMarketItem empty;
  empty.symbol = symbol;
  empty.type = stock::CheckSymbol(symbol.c_str());
  observer->OnUpdate(empty);
}

void CSingleStockMarket::Fetch() {
  std::vector<std::wstring> symbols;
  GetKeys(&symbols);
  for (const std::wstring& symbol : symbols) FetchStockMarket(symbol.c_str());
}

int CSingleStockMarket::GetInterval() { return stock::MarketPhaseInterval(); }

void CSingleStockMarket::FetchStockMarket(const wchar_t* symbol) {
  if (!symbol) return;
  const std::wstring key = symbol;
  stock::GetAsynWhileAlive(stock::url::StockDetailList({key}), stock::kRequestTimeoutSeconds, ReplyLifeline(),
                           [this, key](bool ok, const char* data, unsigned long long size) {
                             OnReply(ok, data, size, key);
                           });
}

void CSingleStockMarket::OnReply(bool ok, const char* data, unsigned long long size, const std::wstring& symbol) {
  const reply::Reply answer = reply::Read(ok, data, size, stock::OperationTexts(kFetchStockMarket));
  const QJsonObject& root = answer.root;
  if (!answer.ok()) return;
  const QJsonArray list = root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
  if (list.isEmpty()) return;
  StockMarketItem quote;
  quote.symbol = symbol;
  quote.type = stock::CheckSymbol(symbol.c_str());
  stock::quote::ReadQuote(list.at(0).toObject(), &quote);
  const auto phase = stock::CheckMarketStatus(static_cast<unsigned long>(common::GetCurrentServerTime()));
  stock::quote::ApplyQuoteDisplayRules(phase, &quote);
  {
    std::lock_guard<std::mutex> lock(quote_mutex_);
    auto it = last_quotes_.find(symbol);
    if (it == last_quotes_.end()) {
      last_quotes_.emplace(symbol, quote);
    } else {
      stock::quote::MarkQuoteTrends(it->second, &quote);
      it->second = quote;
    }
  }
  NotifyKey(quote, symbol);
}
