/*
 * Drives the client's task, news, market and user services the way a caller in the client would,
 * with fixed requests whose results are mostly dropped. The observers attach to their subjects on
 * construction and detach on destruction, so their lifetime decides who is listening. The news
 * driver parks its objects in one list that ReleaseNewsDrivers empties; the market driver keeps
 * plain global pointers, which ReleaseTestStockMarket deletes in part and MarketObserversHeld
 * counts. The subjects come from factories, mostly used without a null check, so the drivers need
 * the services up.
 */
#include "TestDrivers.h"

#include <QString>

#include <atomic>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/Dispatcher.h"
#include "base/MainThread.h"
#include "base/Message.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "newscenter/DepthTypes.h"
#include "newscenter/NewsCenter.h"
#include "newscenter/TelegraphTypes.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"

// The keys, symbols, ids and dates below are those of the local service's
// generated world (plates BK100001-BK100010, shares sh600000-sh600119,
// sz000001-sz000060, sz002001-sz002050, sz300001-sz300070, articles from
// 800001, history from 2019).

namespace test {

namespace {

// Lines name an instance by a small number of its own, not by its address.
std::atomic<int> g_instanceNumbers{0};

}  // namespace

void TestBase() {
  class TestMessage : public base::Message {
   public:
    // The destructor of the class below unregisters from the dispatcher with the literal 1, so the
    // two numbers must change together.
    int GetType() override { return 1; }
    ~TestMessage() override = default;
  };

  // Inside this function the class hides the namespace of the same name: test::Task below means
  // its static method.
  class test {
   public:
    // Numbers start at 1 and are not given back: in the first call the scoped instance is 1 and
    // the heap one is 2, in a second call they are 3 and 4.
    test() : number_(++g_instanceNumbers) {
      base::MainThreadTaskManageInstance().Register(this);
      base::MainThreadMessageManageInstance().Register(
          0, [this](void*, void*) { TestMainMessage0(); }, this);
      base::MainThreadMessageManageInstance().Register(
          2, [this](void* a, void* b) { TestMainMessage2(a, b); }, this);
      base::DispatcherInstance().Register<TestMessage>(
          boost::function<void(TestMessage*)>([this](TestMessage* message) { onMessage(message); }), this);
    }
    // Undoes each registration of the constructor. The handlers capture this, so one left behind
    // would call into a dead object.
    ~test() {
      base::MainThreadTaskManageInstance().Unregister(this);
      base::MainThreadMessageManageInstance().Unregister(0, this);
      base::MainThreadMessageManageInstance().Unregister(2, this);
      base::DispatcherInstance().Unregister(1, this);
    }
    // A copy would hold no registrations under its own address, yet its destructor would try to
    // remove them.
    test(const test&) = delete;
    test& operator=(const test&) = delete;

    int Number() const { return number_; }
    void TestMainMessage0() { WriteProgramLogNoMask(L"TestMainMessage0::%d", number_); }
    void TestMainMessage2(void*, void*) { WriteProgramLogNoMask(L"TestMainMessage2::%d", number_); }
    void TestMainTask() { WriteProgramLogNoMask(L"TestMainTask::%d", number_); }
    void onMessage(TestMessage*) { WriteProgramLogNoMask(L"onMessage::%d", number_); }

    // On a worker thread.  The instance may be gone by now: its address is
    // only the owner of the closure, and the number travels by value.
    static void Task(test* instance, int number) {
      WriteProgramLogNoMask(L"test::%d", number);
      // The messages go out by id alone and name no instance, so they are not tied to the one that
      // queued the task. Ids 0 and 2 have handlers in this class; id 1 has none.
      for (int id = 0; id < 3; ++id) base::MainThreadMessageManageInstance().AsyncEmitA(id, nullptr, nullptr, false);
      // Unlike the messages, this closure dereferences the instance, so it must not run once the
      // instance has unregistered. That is why the pointer the constructor registered goes along
      // as the owner.
      base::MainThreadTaskManageInstance().AsyncEmit(instance, [instance] { instance->TestMainTask(); });
    }

   private:
    const int number_;
  };

  {
    // The instance dies at the end of this block, perhaps before the worker has started on its
    // task. The number is therefore read first and the closure captures two plain values, no
    // reference to the instance.
    test a;
    const int number = a.Number();
    test* address = &a;
    base::TaskManagerInstance().AddTask([address, number] { test::Task(address, number); });
  }
  test* b = new test;  // lives and stays registered until the process ends
  const int number = b->Number();
  base::TaskManagerInstance().AddTask([b, number] { test::Task(b, number); });
  TestMessage message;
  // The scoped instance has unregistered by now, so of this call's two instances the heap one is
  // left to hear the message.
  base::DispatcherInstance().onMessage(&message);
}

namespace {

class CTestTeleraphSubscriber : public FlashSubscriber {
 public:
  void OnUpdate(int, const ResponseTelegraphData*) override {}
  virtual ~CTestTeleraphSubscriber() {}
  // Overrides nothing: the reply closure in TestNewsCenter calls it directly, while OnUpdate is
  // the publisher's way in.
  void OnEarlierTelegraph(int, std::list<TelegraphItem>*) {}
};

// An observer attached to its subject for its whole life; the subject is
// fetched from its factory at each use, never kept.
template <class Data, class Subject, Subject* (*Factory)()>
class Attached : public IUpdate1<Data> {
 public:
  Attached() {
    // A factory that returns null leaves the observer unattached, and the destructor makes the
    // same check. As the factory is asked again there, it must still give the same subject, or
    // null, when the observer dies.
    if (Subject* subject = Factory()) subject->Attach(this);
  }
  ~Attached() override {
    if (Subject* subject = Factory()) subject->Detach(this);
  }
  // A copy would never have been attached, but its destructor would still detach it.
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
  void OnUpdate(const Data&) override {}
};

class CTestStockNewsObserver : public Attached<StockNewsInfo, IStockNews, &GetStockNews> {};
class CTestStockAnnouncementObserver : public Attached<StockAnnouncement, IStockAnnouncement, &GetStockAnnouncement> {};
class CTestStockUnusualTradingObserve
    : public Attached<StockUnusualTradingInfo, IStockUnusualTrading, &GetStockUnusualTrading> {};
class CTestStockLandMineObserve : public Attached<StockLandMine, IStockLandMine, &GetStockLandMine> {};

// What the news driver made, held until the program ends its loop (before the
// services go down, so every detach still finds its subject).
struct NewsDriverObjects {
  // A shared_ptr<void> keeps the deleter of the type it was made from, so emptying the list runs
  // each object's real destructor and with it the detach.
  std::vector<std::shared_ptr<void>> held;
  template <class T>
  T* Hold(std::shared_ptr<T> object) {
    // The list takes a share; the pointer returned is borrowed and holds no share of its own.
    held.push_back(object);
    return object.get();
  }
};
// Built on first use, so a release with no news driver run before it just clears an empty list.
NewsDriverObjects& NewsObjects() {
  static NewsDriverObjects objects;
  return objects;
}

// Serves as the reply handler of the depth request. A null list writes nothing at all, an empty
// one just the separator line.
void WriteDepthTitles(std::list<DepthArticleItem>* items) {
  if (!items) return;
  WriteProgramLogNoMask(L"%s", L"-------------------------------------------------");
  // A title is text, never a format.
  for (const DepthArticleItem& item : *items) WriteProgramLogNoMask(L"%s", item.title.c_str());
}

}  // namespace

void TestNewsCenter() {
  // The reply may come after the objects are released: it holds its own share.
  auto telegraph = std::make_shared<CTestTeleraphSubscriber>();
  NewsObjects().Hold(telegraph);
  GetTelegraphPublisher()->RequestEarlierTelegraph(
      0, [telegraph](int error, std::list<TelegraphItem>* items) { telegraph->OnEarlierTelegraph(error, items); });

  GetDepthPublisher()->RequestEarlierDepth(&WriteDepthTitles);

  // Making the observer attaches it, so it is listening before the request goes out; the observers
  // below follow the same order.
  NewsObjects().Hold(std::make_shared<CTestStockNewsObserver>());
  GetStockNews()->RequestStockNewsList(2, L"BK100009", 1757082556000ULL, 0, 3);

  NewsObjects().Hold(std::make_shared<CTestStockAnnouncementObserver>());
  GetStockAnnouncement()->RequestStockAnnouncementList(L"sh600030", 0, 50);

  NewsObjects().Hold(std::make_shared<CTestStockUnusualTradingObserve>());
  GetStockUnusualTrading()->FetchStockUnusualTrading(L"sz300017");

  ITimelinePublisher* timeline = GetTimelinePublisher();
  timeline->RequestReddot(L"20250501", L"20250531", [](std::list<TimelineReddot>*) {});
  timeline->RequestEventList(L"20250530", [](std::list<TimelineEventItem>*) {});
  timeline->RequestEventDetail(202505300, [](TimelineEventItem*) {});

  GetCommonPublisher()->RequestCountInfo({800001, 800002, 800008}, [](CountInfoMap*) {});

  NewsObjects().Hold(std::make_shared<CTestStockLandMineObserve>());
  GetStockLandMine()->RequestStockLandMineList(L"sh600076", 20251015, 20251031);
}

// Drops the list's shares, which detaches the observers. The telegraph subscriber lives on for as
// long as a pending reply closure holds its share. A second call finds nothing to do.
void ReleaseNewsDrivers() { NewsObjects().held.clear(); }

namespace {

// Attached takes a factory without parameters. This wrapper and the next fix the arguments, so
// attach, detach, SetKey and Refresh all ask for the same ranking.
IPlateRanking* IndustryRanking() { return GetPlateRanking(1, false); }
IStockRanking* ShanghaiFiveMinuteRanking() { return GetStockRanking(2, true, false); }

class CTestPlateMarketObserver : public Attached<StockMarketItems, IPlateMarket, &GetPlateMarket> {};
class CTestPlateStockMarketObserver
    : public Attached<PlateStockMarketData, IPlateStockMarket, &GetPlateStockMarket> {};
class CTestPlateRankingObserver : public Attached<PlateMarketSummaries, IPlateRanking, &IndustryRanking> {};
class CTestStockMarketObserver : public Attached<StockMarketItems, IStockMarket, &GetStockMarket> {};
class CTestStockRankingObserver
    : public Attached<StockMarketSummaries, IStockRanking, &ShanghaiFiveMinuteRanking> {};
class CTestSingleStockMarketObserver
    : public Attached<StockMarketItem, ISingleStockMarket, &GetSingleStockMarket> {};
class CTestStockMLineObserver : public Attached<StockMLineData, IStockMLine, &GetStockMLine> {};
class CTestStockKLineObserver : public Attached<StockKLineData, IStockKLine, &GetStockKLine> {};
class CTestStockUnusualEventObserver
    : public Attached<StockUnusualEventItems, IStockUnusualEvent, &GetStockUnusualEvent> {};
class CTestStockPurchaseObserve : public Attached<StockPurchaseItems, IStockPurchase, &GetStockPurchase> {};
class CTestStockInOut : public Attached<StockInOutItem, IStockInOut, &GetStockInOut> {};
class CTestStrengthRating : public Attached<StrengthRatingItems, IStrengthRating, &GetStrengthRating> {};
class CTestStockDistribution : public Attached<DistributionItem, IStockDistribution, &GetStockDistribution> {};
class CTestMoneyEffect : public Attached<MoneyEffectItems, IMoneyEffect, &GetMoneyEffect> {};
class CTestMarketState : public Attached<StockMarketState, IStockMarketState, &GetStockMarketState> {};

// The observers of the last TestStockMarket call; null until it runs.
CTestPlateMarketObserver* g_plateMarket = nullptr;
CTestPlateStockMarketObserver* g_plateStockMarket = nullptr;
CTestPlateRankingObserver* g_plateRanking = nullptr;
CTestStockMarketObserver* g_stockMarket = nullptr;
CTestStockRankingObserver* g_stockRanking = nullptr;
CTestSingleStockMarketObserver* g_singleStockMarket = nullptr;
CTestStockMLineObserver* g_mline1 = nullptr;
CTestStockMLineObserver* g_mline2 = nullptr;
CTestStockKLineObserver* g_kline = nullptr;
CTestStockUnusualEventObserver* g_unusualEvent = nullptr;
CTestStockPurchaseObserve* g_purchase = nullptr;
CTestStockInOut* g_inOut = nullptr;
CTestStrengthRating* g_strengthRating = nullptr;
CTestStockDistribution* g_distribution = nullptr;
CTestMoneyEffect* g_moneyEffect = nullptr;
CTestMarketState* g_marketState = nullptr;

template <class T>
void Release(T*& observer) {
  // Deletes through the concrete type, which detaches the observer. Null is accepted, so a release
  // before the market driver ran, or a second one, does nothing.
  delete observer;
  observer = nullptr;
}

}  // namespace

// Most blocks make an observer, file its key under the observer's pointer and then call Refresh,
// so that the key is in place by then. Afterwards all sixteen global pointers are set.
void TestStockMarket() {
  g_plateMarket = new CTestPlateMarketObserver;
  GetPlateMarket()->SetKey(g_plateMarket, PlateRangeRankingTarget{1, 12, 2, 0, 30});
  GetPlateMarket()->Refresh();

  g_plateStockMarket = new CTestPlateStockMarketObserver;
  GetPlateStockMarket()->SetKey(g_plateStockMarket, PlateStockRankingTarget{L"BK100010", 4, 2, 0, 30});
  GetPlateStockMarket()->Refresh();

  g_plateRanking = new CTestPlateRankingObserver;
  IndustryRanking()->SetKey(g_plateRanking, RankingTarget{4, 2, 10});
  IndustryRanking()->Refresh();

  g_stockMarket = new CTestStockMarketObserver;
  GetStockMarket()->SetKey(g_stockMarket, StockRangeRankingTarget{1, 12, 2, 0, 30});
  GetStockMarket()->Refresh();

  g_stockRanking = new CTestStockRankingObserver;
  ShanghaiFiveMinuteRanking()->SetKey(g_stockRanking, RankingTarget{5, 2, 10});
  ShanghaiFiveMinuteRanking()->Refresh();

  g_singleStockMarket = new CTestSingleStockMarketObserver;
  // One observer files three symbols, with a single Refresh after the last.
  for (const wchar_t* symbol : {L"sz000001", L"sh000001", L"BK100010"})
    GetSingleStockMarket()->SetKey(g_singleStockMarket, symbol);
  GetSingleStockMarket()->Refresh();

  g_mline1 = new CTestStockMLineObserver;
  // The symbols fetched directly, here and in the two FetchMLine calls below, differ from the keys
  // of both observers, sz000001 and sh000001.
  GetStockMLine()->FetchMLine(L"sz002027", 1, 0);
  GetStockMLine()->SetKey(g_mline1, L"sz000001");
  g_mline2 = new CTestStockMLineObserver;
  GetStockMLine()->SetKey(g_mline2, L"sh000001");
  GetStockMLine()->FetchMLine(L"sh600073", 4, 0);
  GetStockMLine()->FetchMLine(L"sh600073", 2, 20251204);
  GetStockMLine()->FetchMLineOfDay(L"sh000001", 20251209, [](const MLineDay&) {});

  g_kline = new CTestStockKLineObserver;
  GetStockKLine()->FetchKLine(L"sz000001", 1, 1, 100);

  // Attached without a key or a request, as is the market state observer at the end: these two
  // just listen.
  g_unusualEvent = new CTestStockUnusualEventObserver;

  g_purchase = new CTestStockPurchaseObserve;
  GetStockPurchase()->FetchPurchaseInfo();

  g_inOut = new CTestStockInOut;
  GetStockInOut()->SetKey(g_inOut, L"sz000001");
  GetStockInOut()->Refresh();

  g_strengthRating = new CTestStrengthRating;
  GetStrengthRating()->SetKey(g_strengthRating, 20251124);
  GetStrengthRating()->Refresh();

  g_distribution = new CTestStockDistribution;
  GetStockDistribution()->SetKey(g_distribution, 20251124);
  GetStockDistribution()->Refresh();

  g_moneyEffect = new CTestMoneyEffect;
  GetMoneyEffect()->SetKey(g_moneyEffect, 20251125);
  GetMoneyEffect()->Refresh();

  g_marketState = new CTestMarketState;
}

// Deletes eight of the sixteen observers. The plate, single stock, purchase, in-out, distribution
// and money effect ones stay attached, so the count after a market run goes from 16 to 8.
void ReleaseTestStockMarket() {
  Release(g_stockMarket);
  Release(g_stockRanking);
  Release(g_mline1);
  Release(g_mline2);
  Release(g_kline);
  Release(g_unusualEvent);
  Release(g_strengthRating);
  Release(g_marketState);
}

int MarketObserversHeld() {
  // Listed by hand: a new observer pointer must be added here to be counted. Release sets its
  // pointer to null, which is what takes an observer out of the count.
  const void* pointers[] = {g_plateMarket, g_plateStockMarket, g_plateRanking, g_stockMarket,
                            g_stockRanking, g_singleStockMarket, g_mline1, g_mline2,
                            g_kline, g_unusualEvent, g_purchase, g_inOut,
                            g_strengthRating, g_distribution, g_moneyEffect, g_marketState};
  int held = 0;
  for (const void* pointer : pointers) held += pointer ? 1 : 0;
  return held;
}

void TestUserCenter() {
  // Read at the call and handed on; never written anywhere by the driver.
  const char* account = std::getenv("QUORVANE_TEST_ACCOUNT");
  const char* password = std::getenv("QUORVANE_TEST_PASSWORD");
  // With either variable unset or empty no login is tried; there are no default credentials here,
  // unlike in the dialog sign-in.
  if (!account || !*account || !password || !*password) return;
  // The wide strings are temporaries that die when this statement ends, so the two pointers are
  // valid just for the duration of the Login call.
  GetUserCenter()->Login(QString::fromLocal8Bit(account).toStdWString().c_str(),
                         QString::fromLocal8Bit(password).toStdWString().c_str(), [](AccessError) {});
}

}  // namespace test
