#pragma once
// Announcements of one stock, one page per request.
#include <list>
#include <string>

#include "newscenter/BaseNewsSubject.h"
#include "newscenter/Export.h"
#include "newscenter/NewsReply.h"
#include "newscenter/Observer.h"

struct StockAnnouncementEntry {
  std::wstring hashid;
  std::wstring url;
  std::wstring title;
  std::wstring brief;
  std::wstring location;
  unsigned long long publish_time = 0;
};

struct StockAnnouncement {
  std::wstring stock;  // the stock of the request this page answers
  std::list<StockAnnouncementEntry> list;
};

typedef IUpdate1<StockAnnouncement> IStockAnnouncementObserve;

class BRATHEON_EXPORT IStockAnnouncement : public ISubject<IUpdate1<StockAnnouncement>> {
 public:
  // page counts from 0.
  virtual void RequestStockAnnouncementList(std::wstring stock, int page, int rn) = 0;
};

class CStockAnnouncement : public IStockAnnouncement,
                           public CBaseNewsSubject<IUpdate1<StockAnnouncement>, StockAnnouncement> {
 public:
  CStockAnnouncement();
  ~CStockAnnouncement() override;
  void Attach(IUpdate1<StockAnnouncement>* observer) override { CBaseNewsSubject::Attach(observer); }
  void Detach(IUpdate1<StockAnnouncement>* observer) override { CBaseNewsSubject::Detach(observer); }
  void RequestStockAnnouncementList(std::wstring stock, int page, int rn) override;

  // The answer to a request for `stock` (the HttpResponseCallback arguments).
  void OnAnswer(bool ok, const char* data, unsigned long long size, const std::wstring& stock);

 private:
  newscenter::LifelinePtr lifeline_;
};
