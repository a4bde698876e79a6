/*
 * Declares the records of one news page and the publisher that fetches it for attached observers.
 * The request returns nothing, so a view attaches first and reads its page from the notification.
 * OnAnswer takes the requested key beside the raw reply, which lets each page name the request it
 * belongs to when several are in flight.
 */
#pragma once
// News list of one stock or plate, one page per request.
#include <list>
#include <string>

#include "newscenter/BaseNewsSubject.h"
#include "newscenter/Export.h"
#include "newscenter/NewsReply.h"
#include "newscenter/Observer.h"

struct StockNewsEntry {
  std::wstring id;
  int type = 0;
  int column_id = 0;
  std::wstring type_name;
  std::wstring title;
  std::wstring img;
  std::wstring level;
  std::wstring brief;
  unsigned long long ctime = 0;
  unsigned long long operation_time = 0;
  std::wstring showurl;
};

struct StockNewsInfo {
  std::wstring unique_key;  // the key of the request this page answers
  std::list<StockNewsEntry> list;
};

typedef IUpdate1<StockNewsInfo> IStockNewsObserve;

class BRATHEON_EXPORT IStockNews : public ISubject<IUpdate1<StockNewsInfo>> {
 public:
  // type 1 (stock) or 2 (plate); refresh_type 0 the newest, 1 older than last_time.
  virtual void RequestStockNewsList(int type, std::wstring unique_key, unsigned long long last_time,
                                    int refresh_type, int rn) = 0;
};

class CStockNews : public IStockNews, public CBaseNewsSubject<IUpdate1<StockNewsInfo>, StockNewsInfo> {
 public:
  CStockNews();
  ~CStockNews() override;
  // Implements the pure virtual of ISubject by forwarding to the other base, which keeps the
  // observers; without the override the class would stay abstract.
  void Attach(IUpdate1<StockNewsInfo>* observer) override { CBaseNewsSubject::Attach(observer); }
  void Detach(IUpdate1<StockNewsInfo>* observer) override { CBaseNewsSubject::Detach(observer); }
  void RequestStockNewsList(int type, std::wstring unique_key, unsigned long long last_time, int refresh_type,
                            int rn) override;

 private:
  void OnAnswer(bool ok, const char* data, unsigned long long size, const std::wstring& unique_key);
  newscenter::LifelinePtr lifeline_;
};
