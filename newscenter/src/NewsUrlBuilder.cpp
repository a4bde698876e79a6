/*
 * Builds the request URLs of the news services. Most methods fill a ParamMap with text values and
 * pass it with a fixed path to Sign, which has UrlHelper produce the finished URL. The two query
 * URLs at the end are instead joined by hand on the query host and are not signed. An empty string
 * means that the arguments were refused, and callers have to check for it before they send. The
 * builder keeps no state between calls.
 */
#include "newscenter/NewsUrlBuilder.h"

#include <cwctype>

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include "common/MarketStatus.h"
#include "common/Singleton.h"
#include "common/Strings.h"
#include "common/TimeUtils.h"
#include "qtservices/ServiceHosts.h"
#include "qtservices/UrlHelper.h"

namespace newscenter {
std::string ToString(int value) { return std::to_string(value); }
std::string ToString(unsigned int value) { return std::to_string(value); }
std::string ToString(unsigned long value) { return std::to_string(value); }
std::string ToString(long long value) { return std::to_string(value); }
std::string ToString(unsigned long long value) { return std::to_string(value); }
}  // namespace newscenter

using newscenter::ParamMap;
using newscenter::ToString;

CNewsUrlBuilder* CNewsUrlBuilder::GetInstance() {
  // Created on the first call and never deleted, so the pointer stays usable while other static
  // objects are being destroyed.
  static CNewsUrlBuilder* instance = new CNewsUrlBuilder;
  return instance;
}

// Parameters must be complete before this call, since the signature is made from the path and the
// map together.
std::wstring CNewsUrlBuilder::Sign(const wchar_t* path, const ParamMap& params) const {
  return pattern::CSingleton<UrlHelper>::GetInstance()->GetSigniture(path, params);
}

std::wstring CNewsUrlBuilder::GetRollUrl(unsigned long long last_time, unsigned long long time, bool newest) const {
  // Type 1 needs both a known position and a caller that does not ask for the newest entries. With
  // last_time 500 and newest false it is 1, and rn becomes 10; with last_time 0 or newest true it
  // is 0, and rn becomes 15.
  const unsigned int refresh_type = (!newest && last_time != 0) ? 1 : 0;
  ParamMap params;
  params["time"] = ToString(time);
  params["last_time"] = ToString(last_time);
  params["refresh_type"] = ToString(refresh_type);
  params["rn"] = ToString(refresh_type == 1 ? 10u : 15u);
  return Sign(L"/pc/roll/batch_show", params);
}

std::wstring CNewsUrlBuilder::GetCountUrl(const std::wstring& ids, unsigned long long time) const {
  ParamMap params;
  params["ids"] = common::ws2s(ids);
  params["time"] = ToString(time);
  return Sign(L"/pc/information/get_count_by_ids", params);
}

std::wstring CNewsUrlBuilder::GetDepthUrl(bool newest, unsigned long long last_time, bool stickies) const {
  const unsigned int refresh_type = (!newest && last_time != 0) ? 1 : 0;
  ParamMap params;
  params["last_time"] = ToString(last_time);
  params["refresh_type"] = ToString(refresh_type);
  // The caller's stickies flag counts only with refresh_type 1; with refresh_type 0 the value is 1
  // whatever was passed.
  params["last_is_stickies"] = ToString((refresh_type == 0 || stickies) ? 1u : 0u);
  return Sign(L"/pc/information/get_depth", params);
}

std::wstring CNewsUrlBuilder::GetDepthDetailUrl(unsigned long id) const {
  ParamMap params;
  params["id"] = ToString(id);
  return Sign(L"/pc/information/get_depth_detail", params);
}

std::wstring CNewsUrlBuilder::GetExclusiveDetailUrl(unsigned long id) const {
  ParamMap params;
  params["id"] = ToString(id);
  return Sign(L"/v2/information/get_exclusive_detail", params);
}

std::wstring CNewsUrlBuilder::GetColumnListUrl() const { return Sign(L"/pc/exclusive/column_list", ParamMap()); }

std::wstring CNewsUrlBuilder::GetColumnArticleListUrl(unsigned long column_id, unsigned long long last_time) const {
  ParamMap params;
  params["column_id"] = ToString(column_id);
  // Without a position, last_time and refresh_type are left out altogether, not sent as 0 as the
  // roll and depth requests do.
  if (last_time != 0) {
    params["last_time"] = ToString(last_time);
    params["refresh_type"] = ToString(1u);
    params["rn"] = ToString(10u);
  } else {
    params["rn"] = ToString(15u);
  }
  return Sign(L"/pc/exclusive/column_article_list", params);
}

std::wstring CNewsUrlBuilder::GetInformModifyUrl(unsigned long long last_time, unsigned long long time) const {
  ParamMap params;
  params["last_time"] = ToString(last_time);
  params["time"] = ToString(time);
  return Sign(L"/pc/inform/modify", params);
}

// Here refresh_type and rn are the caller's choice and go out unchecked; they are not derived from
// last_time as in GetRollUrl.
std::wstring CNewsUrlBuilder::GetSumArticleListUrl(unsigned long long last_time, unsigned int refresh_type,
                                                   unsigned int rn) const {
  ParamMap params;
  params["last_time"] = ToString(last_time);
  params["refresh_type"] = ToString(refresh_type);
  params["rn"] = ToString(rn);
  return Sign(L"/pc/information/sum_article_list", params);
}

std::wstring CNewsUrlBuilder::GetStockNoticeUrl(const std::wstring& stock, unsigned int page, unsigned int rn) const {
  ParamMap params;
  params["stock"] = common::ws2s(stock);
  params["page"] = ToString(page);
  params["rn"] = ToString(rn);
  return Sign(L"/pc/rt/stock_notice", params);
}

std::wstring CNewsUrlBuilder::GetStockLandMineUrl(const std::wstring& stock, unsigned long start_date,
                                                  unsigned long end_date) const {
  // Zero stands for the current server date. CStockLandMine resolves the zero itself and passes a
  // real date, because it needs the same end date again for its cache.
  if (end_date == 0) end_date = common::GetCurrentServerDate();
  ParamMap params;
  params["stock"] = common::ws2s(stock);
  // Both days are covered in full, from 0:00:00 of the first to 23:59:59 of the last, so equal
  // dates ask for one whole day. The casts settle which ToString overload is taken, whatever
  // integer type DateToTime returns.
  params["start"] = ToString(static_cast<long long>(common::DateToTime(start_date, 0, 0, 0)));
  params["end"] = ToString(static_cast<long long>(common::DateToTime(end_date, 23, 59, 59)));
  return Sign(L"/pc/rt/stock_landmine", params);
}

std::wstring CNewsUrlBuilder::GetMarketListUrl(unsigned int type, const std::wstring& unique_key,
                                               unsigned long long last_time, unsigned int refresh_type,
                                               unsigned int rn, unsigned long long time) const {
  // Other types get no URL. A negative int cast to unsigned by the caller ends up here as a huge
  // value and is refused as well.
  if (type != 1 && type != 2) return std::wstring();
  ParamMap params;
  params["unique_key"] = common::ws2s(unique_key);
  params["type"] = ToString(type);
  params["last_time"] = ToString(last_time);
  params["rn"] = ToString(rn);
  params["refresh_type"] = ToString(refresh_type);
  params["time"] = ToString(time);
  return Sign(L"/v1/market/get_list", params);
}

std::wstring CNewsUrlBuilder::GetStockDragonUrl(const std::wstring& stock) const {
  // The symbol travels inside JSON text: only real symbols go out, and a
  // JSON writer does the quoting.
  if (stock::CheckSymbol(stock.c_str()) == stock::kInvalidSymbol) return std::wstring();
  // The parameter is an array even for a single symbol: sh000001 goes out as ["sh000001"].
  QJsonArray array;
  array.append(QString::fromStdWString(stock));
  ParamMap params;
  params["stock_arr"] = QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
  return Sign(L"/pc/rt/stock_dragon", params);
}

std::wstring CNewsUrlBuilder::GetTimeAxisReddotUrl(const std::wstring& start_date, const std::wstring& end_date) const {
  ParamMap params;
  params["start_date"] = common::ws2s(start_date);
  params["end_date"] = common::ws2s(end_date);
  return Sign(L"/pc/time_axis/reddot", params);
}

std::wstring CNewsUrlBuilder::GetTimeAxisListUrl(const std::wstring& date) const {
  ParamMap params;
  params["date"] = common::ws2s(date);
  // The count is fixed, so a caller gets no more than it asks for here and has no way to request a
  // further page.
  params["rn"] = ToString(50u);
  return Sign(L"/pc/time_axis/get_list_by_day", params);
}

std::wstring CNewsUrlBuilder::GetTimeAxisInfoUrl(unsigned long id) const {
  ParamMap params;
  params["id"] = ToString(id);
  return Sign(L"/pc/time_axis/get_info_by_id", params);
}

std::wstring CNewsUrlBuilder::GetKLineDateQueryUrl(const std::wstring& symbol, const std::wstring& type,
                                                   unsigned long date) const {
  // The symbol and the type land inside JSON text in the URL: only a real
  // symbol of plain letters and digits may, and a plain type.
  if (stock::CheckSymbol(symbol.c_str()) == stock::kInvalidSymbol || !stock::IsPlainSymbolText(symbol.c_str()))
    return std::wstring();
  // An empty type passes because it is replaced by qfq below.
  if (!type.empty() && !stock::IsPlainSymbolText(type.c_str())) return std::wstring();
  // The JSON quotes are written as %22 by hand and the inputs are appended as they are, with no
  // escaping. A quote, a brace or an & in one of them would change the query, so the checks above
  // must stay ahead of this.
  std::wstring url = lumisk::ServiceHosts::QueryHost();
  url += L"/kql?q={%22foo%22:[%22kline.date%22,{%22symbol%22:%22";
  url += symbol;
  url += L"%22,%22type%22:%22";
  url += type.empty() ? std::wstring(L"qfq") : type;
  url += L"%22,%22date%22:";
  // The date is a bare JSON number, without quotes, unlike the symbol and the type.
  url += std::to_wstring(date);
  url += L"}]}";
  return url;
}

std::wstring CNewsUrlBuilder::GetIndexQuoteQueryUrl() const {
  // Nothing from a caller enters this query, so it needs no checks and never returns the empty
  // refusal string.
  return lumisk::ServiceHosts::QueryHost() +
         L"/kql?q={%22quotes%22:[%22quote%22,{%22symbols%22:[%22sh000001%22,%22sz399001%22,%22sz399006%22],"
         L"%22fields%22:%22name,last,change%22}]}";
}
