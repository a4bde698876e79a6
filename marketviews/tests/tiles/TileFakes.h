/*
 * Fakes owns one double of each service, and Services() hands out callables that point back into
 * it, so it must outlive everything built from them. Calls made by the code under test land in
 * public containers in call order, and tests read those directly. Most deliveries run the
 * observer's callback on a separate thread, wait for it to end and then pump the event loop, so
 * work posted to the GUI thread gets its turn before the test goes on. A change of the current
 * stock is the exception and notifies on the calling thread.
 */
#pragma once
// Stand-ins for the news and market data services the tiles and tabs use:
// each records what it is asked and lets the test answer, from another
// thread where the real service would.
#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "marketviews/tiles/InfoTabServices.h"
#include "newscenter/InformationEssence.h"
#include "newscenter/Observer.h"
#include "newscenter/StockAnnouncement.h"
#include "newscenter/StockNews.h"
#include "newscenter/StockUnusualTrading.h"
#include "newscenter/TelegraphTypes.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/SingleStockMarket.h"
#include "stockmarket/StockUnusualEvent.h"
#include "testsupport/QtWait.h"

namespace tiletest {

// Runs `fn` on a thread of its own and waits for it.
inline void FromThread(const std::function<void()>& fn) {
  std::thread t(fn);
  // Waiting here lets fn capture the caller's locals by reference. It also means that fn must not
  // block on the calling thread, or neither would ever go on.
  t.join();
}

// Lets posted GUI work run.
inline void Settle() {
  // Handling one event may post another, so a single pass could leave follow-up work in the queue.
  // Three rounds cover short chains of that kind.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Seconds since 1970 of a China-time date and clock time.
inline uint64_t China(int y, int mo, int d, int h, int mi, int s = 0) {
  // The fixed offset of 8 hours makes the result independent of the machine's time zone:
  // 1970-01-01 08:33:20 gives 2000.
  return static_cast<uint64_t>(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::OffsetFromUTC, 8 * 3600)
                                   .toSecsSinceEpoch());
}

// Holds plain pointers and owns none of them, so an observer has to be removed before it is
// destroyed. The deliveries loop over the list directly, so a callback must not add or remove
// observers while one is running.
template <class Observer>
struct Observers {
  void Add(Observer* o) { list.push_back(o); }
  // Drops every copy of the pointer and does nothing if it is not there.
  void Remove(Observer* o) { list.erase(std::remove(list.begin(), list.end(), o), list.end()); }
  std::vector<Observer*> list;
};

// Has two separate ways to answer: Push reaches all subscribers, while AnswerEarlier calls only
// the callback of the latest page request.
class FakeFlashes : public ITelegraphPublisher {
 public:
  void Subscribe(FlashSubscriber* s) override { subscribers.push_back(s); }
  void Unsubscribe(FlashSubscriber* s) override { subscribers.remove(s); }
  void Refresh() override {}
  void RequestEarlierTelegraph(uint64_t last_time, const TelegraphPageCallback& callback) override {
    requests.push_back(last_time);
    // Only the newest callback is kept; a second request replaces the first, although both times
    // stay in requests.
    pending = callback;
  }
  void Push(const ResponseTelegraphData& data) {
    FromThread([&] {
      for (FlashSubscriber* s : subscribers) s->OnUpdate(0, &data);
    });
    Settle();
  }
  void AnswerEarlier(std::list<TelegraphItem> items) {
    // Works on a copy, because the callback may ask for another page and so overwrite pending
    // while it is still running. A request must have come first for there to be a callback at all.
    TelegraphPageCallback callback = pending;
    FromThread([&] { callback(0, &items); });
    Settle();
  }
  std::list<FlashSubscriber*> subscribers;
  std::vector<uint64_t> requests;
  TelegraphPageCallback pending;
};

class FakeEssence : public IInformationEssence {
 public:
  void Attach(IUpdate1<std::list<InformationEssence>>* o) override { observers.Add(o); }
  void Detach(IUpdate1<std::list<InformationEssence>>* o) override { observers.Remove(o); }
  void FetchInformationEssence(unsigned long long last_time, int refresh_type, int rn) override {
    // Nothing is answered here; the test decides when, by calling Deliver.
    fetches.emplace_back(last_time, refresh_type, rn);
  }
  void Deliver(const std::list<InformationEssence>& list) {
    FromThread([&] {
      for (auto* o : observers.list) o->OnUpdate(list);
    });
    Settle();
  }
  Observers<IUpdate1<std::list<InformationEssence>>> observers;
  std::vector<std::tuple<unsigned long long, int, int>> fetches;
};

struct NewsRequest {
  int type;
  std::wstring key;
  unsigned long long last_time;
  int refresh_type;
  int rn;
  // Compares all five fields, so one EXPECT_EQ pins a whole request, cursor and refresh type
  // included.
  bool operator==(const NewsRequest& o) const {
    return std::tie(type, key, last_time, refresh_type, rn) == std::tie(o.type, o.key, o.last_time, o.refresh_type, o.rn);
  }
};

class FakeStockNews : public IStockNews {
 public:
  void Attach(IUpdate1<StockNewsInfo>* o) override { observers.Add(o); }
  void Detach(IUpdate1<StockNewsInfo>* o) override { observers.Remove(o); }
  void RequestStockNewsList(int type, std::wstring key, unsigned long long last_time, int refresh_type,
                            int rn) override {
    // Leaving the request unanswered lets a test hold it in flight, for example to let a paging
    // guard run out.
    requests.push_back({type, key, last_time, refresh_type, rn});
  }
  // Reaches every attached observer whatever the key in info, so a receiver has to sort out pages
  // for other stocks itself. That is how tests produce late answers.
  void Deliver(const StockNewsInfo& info) {
    FromThread([&] {
      for (auto* o : observers.list) o->OnUpdate(info);
    });
    Settle();
  }
  Observers<IUpdate1<StockNewsInfo>> observers;
  std::vector<NewsRequest> requests;
};

// Pages are asked for by number here and not by a time cursor, so a recorded request holds stock,
// page and row count.
class FakeAnnouncements : public IStockAnnouncement {
 public:
  void Attach(IUpdate1<StockAnnouncement>* o) override { observers.Add(o); }
  void Detach(IUpdate1<StockAnnouncement>* o) override { observers.Remove(o); }
  void RequestStockAnnouncementList(std::wstring stock, int page, int rn) override {
    requests.emplace_back(stock, page, rn);
  }
  void Deliver(const StockAnnouncement& record) {
    FromThread([&] {
      for (auto* o : observers.list) o->OnUpdate(record);
    });
    Settle();
  }
  Observers<IUpdate1<StockAnnouncement>> observers;
  std::vector<std::tuple<std::wstring, int, int>> requests;
};

class FakeTrading : public IStockUnusualTrading {
 public:
  void Attach(IUpdate1<StockUnusualTradingInfo>* o) override { observers.Add(o); }
  void Detach(IUpdate1<StockUnusualTradingInfo>* o) override { observers.Remove(o); }
  // One fetch per stock, with no paging to record.
  void FetchStockUnusualTrading(std::wstring stock) override { fetches.push_back(stock); }
  void Deliver(const StockUnusualTradingInfo& info) {
    FromThread([&] {
      for (auto* o : observers.list) o->OnUpdate(info);
    });
    Settle();
  }
  Observers<IUpdate1<StockUnusualTradingInfo>> observers;
  std::vector<std::wstring> fetches;
};

class FakeCurrentStock : public ICurrentStock {
 public:
  void Attach(ICurrentStockObserver* o) override {
    observers.Add(o);
    // An observer that attaches late hears the current stock at once, inside Attach. Before a
    // first symbol is set it hears nothing.
    if (!current.symbol.empty()) o->OnUpdate(current);
  }
  void Detach(ICurrentStockObserver* o) override { observers.Remove(o); }
  bool Init() override { return true; }
  void SetCurrentIndex(const std::wstring& symbol, int) override { Set(symbol); }
  void SetCurrentStock(const std::wstring& symbol, int stockType) override {
    // Only this setter records its call. The index and plate setters go straight to Set, so calls
    // shows just the stocks chosen through SetCurrentStock.
    calls.emplace_back(symbol, stockType);
    Set(symbol);
  }
  void SetCurrentPlate(const std::wstring& symbol, int) override { Set(symbol); }
  void SetSwitchType(int) override {}
  void SetCustomStocks(const std::vector<BaseInfoItem>&) override {}
  void SwitchPrevious() override {}
  void SwitchNext() override {}
  CurrentStockItem GetCurrentItem() override { return current; }
  // GUI thread, as the real subject.
  void Set(const std::wstring& symbol) {
    // Stored before the observers run, so a callback that asks GetCurrentItem gets the new symbol.
    // Other fields of current keep what they held.
    current.symbol = symbol;
    for (auto* o : observers.list) o->OnUpdate(current);
    Settle();
  }
  Observers<ICurrentStockObserver> observers;
  CurrentStockItem current;
  std::vector<std::pair<std::wstring, int>> calls;
};

// The real polling base, never started: the test delivers.
class FakeQuotes : public ISingleStockMarket {
 public:
  void Fetch() override { ++fetches; }
  // Goes straight to the given observer, whether or not it was registered, and leaves the fetch
  // count alone.
  void Deliver(IStockMarketItemObserver* o, const StockMarketItem& item) {
    FromThread([&] { o->OnUpdate(item); });
    Settle();
  }
  int fetches = 0;
};

class FakeEvents : public IStockUnusualEvent {
 public:
  void Fetch() override {}
  void FetchUnusualEvent(unsigned long date, const UnusualEventsDone& done) override {
    // Keeps the callback beside its date, so requests for several dates can be open together and
    // be answered in any order.
    asked.emplace_back(date, done);
  }
  // Answers the request for `date` from another thread.
  void Answer(unsigned long date, const StockUnusualEventItems& events) {
    // Every request for the date is answered, and entries are not removed afterwards: a second
    // Answer for the same date runs the same callbacks again. An unknown date calls none.
    for (auto& a : asked) {
      if (a.first != date) continue;
      UnusualEventsDone done = a.second;
      FromThread([&] { done(events); });
    }
    Settle();
  }
  // Sends events to one observer directly, apart from the requests made by date.
  void Periodic(IUpdate1<StockUnusualEventItems>* o, const StockUnusualEventItems& events) {
    FromThread([&] { o->OnUpdate(events); });
    Settle();
  }
  std::vector<std::pair<unsigned long, UnusualEventsDone>> asked;
};

struct ArticleCall {
  QString url;
  QString time;
};

// Services over the fakes; the article window and the URL handler record.
struct Fakes {
  FakeFlashes flashes;
  FakeEssence essence;
  FakeStockNews news;
  FakeAnnouncements announcements;
  FakeTrading trading;
  FakeCurrentStock current;
  FakeQuotes quotes;
  FakeEvents events;
  int today = 20261217;
  std::vector<ArticleCall> articles;
  std::vector<QUrl> opened;

  // Each callable captures this, so the result may be copied but the Fakes object must stay where
  // it is.
  stock::InfoServices Services() {
    stock::InfoServices s;
    s.flashes = [this] { return static_cast<ITelegraphPublisher*>(&flashes); };
    s.essence = [this] { return static_cast<IInformationEssence*>(&essence); };
    s.stockNews = [this] { return static_cast<IStockNews*>(&news); };
    s.announcements = [this] { return static_cast<IStockAnnouncement*>(&announcements); };
    s.unusualTrading = [this] { return static_cast<IStockUnusualTrading*>(&trading); };
    s.currentStock = [this] { return static_cast<ICurrentStock*>(&current); };
    s.quotes = [this] { return static_cast<ISingleStockMarket*>(&quotes); };
    s.unusualEvents = [this] { return static_cast<IStockUnusualEvent*>(&events); };
    // Reads the field on each call, so a test can change today after the services were handed out.
    s.today = [this] { return today; };
    // Keeps the address and time only; the widget argument is dropped and no window opens.
    s.openArticle = [this](const QString& url, const QString& time, QWidget*) { articles.push_back({url, time}); };
    s.openUrl = [this](const QUrl& url) { opened.push_back(url); };
    return s;
  }
};

}  // namespace tiletest
