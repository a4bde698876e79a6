#pragma once
// Signed URLs of every news endpoint.  Each operation fills a fresh parameter
// map and returns the complete signed URL on the API host (empty when the
// arguments cannot make a request).
#include <map>
#include <string>

namespace newscenter {
typedef std::map<std::string, std::string> ParamMap;

// Plain decimal text: no grouping, no leading zeros, "-" only for negatives.
std::string ToString(int value);
std::string ToString(unsigned int value);
std::string ToString(unsigned long value);
std::string ToString(long long value);
std::string ToString(unsigned long long value);
}  // namespace newscenter

class CNewsUrlBuilder {
 public:
  // The one shared instance, created on first use and never deleted.
  static CNewsUrlBuilder* GetInstance();

  // Telegraph roll; newest: the polling fetch, otherwise a page of earlier items.
  std::wstring GetRollUrl(unsigned long long last_time, unsigned long long time, bool newest) const;
  std::wstring GetCountUrl(const std::wstring& ids, unsigned long long time) const;
  std::wstring GetDepthUrl(bool newest, unsigned long long last_time, bool stickies) const;
  std::wstring GetDepthDetailUrl(unsigned long id) const;
  std::wstring GetExclusiveDetailUrl(unsigned long id) const;
  std::wstring GetColumnListUrl() const;
  std::wstring GetColumnArticleListUrl(unsigned long column_id, unsigned long long last_time) const;
  std::wstring GetInformModifyUrl(unsigned long long last_time, unsigned long long time) const;
  std::wstring GetSumArticleListUrl(unsigned long long last_time, unsigned int refresh_type,
                                    unsigned int rn) const;
  std::wstring GetStockNoticeUrl(const std::wstring& stock, unsigned int page, unsigned int rn) const;
  // end_date 0: today's server date.
  std::wstring GetStockLandMineUrl(const std::wstring& stock, unsigned long start_date,
                                   unsigned long end_date) const;
  // type 1 (stock) or 2 (plate); anything else gives an empty URL.
  std::wstring GetMarketListUrl(unsigned int type, const std::wstring& unique_key, unsigned long long last_time,
                                unsigned int refresh_type, unsigned int rn, unsigned long long time) const;
  // Empty for a text that is not a stock, index or plate symbol.
  std::wstring GetStockDragonUrl(const std::wstring& stock) const;
  std::wstring GetTimeAxisReddotUrl(const std::wstring& start_date, const std::wstring& end_date) const;
  std::wstring GetTimeAxisListUrl(const std::wstring& date) const;
  std::wstring GetTimeAxisInfoUrl(unsigned long id) const;

  // Unsigned URLs on the outside quote query service.
  std::wstring GetKLineDateQueryUrl(const std::wstring& symbol, const std::wstring& type,
                                    unsigned long date) const;
  std::wstring GetIndexQuoteQueryUrl() const;

 private:
  CNewsUrlBuilder() = default;
  std::wstring Sign(const wchar_t* path, const newscenter::ParamMap& params) const;
};
