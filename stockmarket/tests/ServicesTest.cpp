// The service table behind the factories: one instance per slot or ranking
// key, the teardown order, and nothing made after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Services.h"
#include "base/ServiceRegistry.h"
#include "base/TestHooks.h"

namespace {

// The log of destroyed names is shared by all tests in this process, which is why the fixture
// empties it before each one.
std::vector<std::string>& Deleted() {
  static std::vector<std::string> deleted;
  return deleted;
}

// Its destructor writes its name to the log, making both the fact and the order of deletion
// visible after the object is gone.
struct Named {
  explicit Named(std::string n) : name(std::move(n)) {}
  ~Named() { Deleted().push_back(name); }
  std::string name;
};

// The factory runs only when the slot is empty, so the name on the returned object reveals which
// call made it. The lone slots all use type 0.
Named* InSlot(stock::ServiceSlot slot, const std::string& name) {
  return stock::Services().Acquire<Named>(slot, 0, [name] { return new Named(name); });
}

// Rankings use the same table, but the family slot and the type together form the key.
Named* Ranking(stock::ServiceSlot family, int type, const std::string& name) {
  return stock::Services().Acquire<Named>(family, type, [name] { return new Named(name); });
}

// Besides deleting the instances, this closes the table: Acquire answers null until the registries
// are reopened.
void DestroyServices() { stock::Services().TearDown(); }

class ServiceTable : public ::testing::Test {
 protected:
  // The teardown comes first to remove instances left by earlier tests, and the reopening undoes
  // the closing it causes. The log is cleared last because that teardown may itself add names to
  // it.
  void SetUp() override {
    DestroyServices();
    base::testing::ReopenServiceRegistries();
    Deleted().clear();
  }
  void TearDown() override {
    DestroyServices();
    base::testing::ReopenServiceRegistries();
  }
};

TEST_F(ServiceTable, OneInstancePerSlotUntilTheTeardown) {
  Named* first = InSlot(stock::ServiceSlot::IndexMarket, "index");
  EXPECT_EQ(first, InSlot(stock::ServiceSlot::IndexMarket, "second"));
  EXPECT_EQ("index", first->name);
  DestroyServices();
  EXPECT_EQ(std::vector<std::string>{"index"}, Deleted());
  // Null here means the factory was not run, so a late caller cannot bring a service back once the
  // teardown is over.
  EXPECT_EQ(nullptr, InSlot(stock::ServiceSlot::IndexMarket, "again"));
  base::testing::ReopenServiceRegistries();
  EXPECT_EQ("again", InSlot(stock::ServiceSlot::IndexMarket, "again")->name);
}

TEST_F(ServiceTable, AFactoryThatMakesNothingLeavesTheSlotEmpty) {
  // A null result is handed to the caller but not remembered, so the next Acquire tries its own
  // factory instead of finding the slot taken.
  EXPECT_EQ(nullptr, stock::Services().Acquire<Named>(stock::ServiceSlot::StockCommon, 0, [] { return nullptr; }));
  EXPECT_EQ("made", InSlot(stock::ServiceSlot::StockCommon, "made")->name);
}

TEST_F(ServiceTable, RankingsAreKeptPerTypeAndFlags) {
  using stock::PlateRankingSlot;
  using stock::StockRankingSlot;
  Named* plain = Ranking(StockRankingSlot(false, false), 1, "plain 1");
  EXPECT_EQ(plain, Ranking(StockRankingSlot(false, false), 1, "other"));
  Named* pool = Ranking(StockRankingSlot(false, true), 1, "pool 1");
  Named* five = Ranking(StockRankingSlot(true, false), 1, "five 1");
  EXPECT_NE(plain, pool);
  EXPECT_NE(plain, five);
  EXPECT_NE(pool, five);
  EXPECT_NE(plain, Ranking(StockRankingSlot(false, false), 2, "plain 2"));
  EXPECT_NE(Ranking(PlateRankingSlot(false), 1, "plate 1"), Ranking(PlateRankingSlot(true), 1, "plate pool 1"));
  // Asking again after the other families were filled shows that none of them displaced the
  // earlier instance.
  EXPECT_EQ(pool, Ranking(StockRankingSlot(false, true), 1, "x"));
}

TEST_F(ServiceTable, TeardownDeletesInItsFixedOrder) {
  const std::vector<std::pair<stock::ServiceSlot, const char*>> order = {
      {stock::ServiceSlot::MoneyEffect, "money effect"},
      {stock::ServiceSlot::StockKLine, "kline"},
      {stock::ServiceSlot::StockCommon, "reference"},
      {stock::ServiceSlot::IndexMarket, "index"},
      {stock::ServiceSlot::PlateMarket, "plates"},
      {stock::ServiceSlot::PlateStockMarket, "plate members"},
      {stock::ServiceSlot::StockMarket, "stocks"},
      {stock::ServiceSlot::OptionalStockMarket, "watch list"},
      {stock::ServiceSlot::SingleStockMarket, "single"},
      {stock::ServiceSlot::StockMLine, "minutes"},
      {stock::ServiceSlot::StockUnusualEvent, "events"},
      {stock::ServiceSlot::StockPurchase, "new shares"},
      {stock::ServiceSlot::MarginTrade, "margin"},
      {stock::ServiceSlot::StockInOut, "in out"},
      {stock::ServiceSlot::StrengthRating, "strength"},
      {stock::ServiceSlot::StockDistribution, "distribution"},
  };
  // The slots are filled in an order that differs from the expected deletion: money effect and
  // kline are made before reference but deleted after it. A teardown that simply followed or
  // reversed creation would fail.
  for (const auto& slot : order) InSlot(slot.first, slot.second);
  // Made out of order on purpose.
  Ranking(stock::PlateRankingSlot(true), 2, "plate pool 2");
  Ranking(stock::StockRankingSlot(true, true), 1, "stock pool five 1");
  Ranking(stock::StockRankingSlot(false, true), 1, "stock pool 1");
  Ranking(stock::PlateRankingSlot(false), 2, "plate 2");
  Ranking(stock::PlateRankingSlot(false), 1, "plate 1");
  Ranking(stock::StockRankingSlot(true, false), 4, "stock five 4");
  Ranking(stock::StockRankingSlot(false, false), 5, "stock 5");
  Ranking(stock::StockRankingSlot(false, false), 1, "stock 1");

  DestroyServices();
  // The lone slots go first, then the rankings family by family, with rising type inside each:
  // "stock 1" precedes "stock 5" although it was made later. Families without the pool flag all
  // come before those with it.
  const std::vector<std::string> expected = {
      "reference", "index", "plates", "plate members", "stocks", "watch list", "single", "minutes", "kline",
      "events", "new shares", "margin", "in out", "strength", "distribution", "money effect",
      "stock 1", "stock 5", "stock five 4", "plate 1", "plate 2", "stock pool 1", "stock pool five 1",
      "plate pool 2"};
  EXPECT_EQ(expected, Deleted());

  // Nothing is made afterwards until a test opens the table again.
  EXPECT_EQ(nullptr, InSlot(stock::ServiceSlot::StockKLine, "new"));
  EXPECT_EQ(nullptr, Ranking(stock::StockRankingSlot(false, false), 1, "new ranking"));
  base::testing::ReopenServiceRegistries();
  EXPECT_EQ("new", InSlot(stock::ServiceSlot::StockKLine, "new")->name);
  EXPECT_EQ("new ranking", Ranking(stock::StockRankingSlot(false, false), 1, "new ranking")->name);
}

// A polling ranking made with its arguments; deleted by the teardown with
// its worker stopped first.
class RankingProbe : public ITimerSubject<IUpdate1<int>, int, int> {
 public:
  RankingProbe(int type, bool five) : type(type), five(five) {}
  ~RankingProbe() override { Deleted().push_back("ranking " + std::to_string(type) + (five ? " five" : "")); }
  int GetInterval() override { return 3600; }
  const int type;
  const bool five;
};

TEST_F(ServiceTable, RankingInstancesAreMadeWithTheirArguments) {
  // The first 3 is the type in the key; the arguments after it go to the constructor. Key and
  // constructor arguments are independent, so callers have to pass matching values themselves.
  RankingProbe* five = stock::RankingInstance<RankingProbe>(stock::StockRankingSlot(true, true), 3, 3, true);
  // The key is already taken, so 9 and false are ignored and the existing object is returned with
  // its type still 3.
  EXPECT_EQ(five, stock::RankingInstance<RankingProbe>(stock::StockRankingSlot(true, true), 3, 9, false));
  EXPECT_EQ(3, five->type);
  EXPECT_TRUE(five->five);
  RankingProbe* plain = stock::RankingInstance<RankingProbe>(stock::StockRankingSlot(false, false), 3, 3, false);
  EXPECT_NE(five, plain);
  DestroyServices();
  // The plain ranking was made second but is deleted first, because the family order decides and
  // not the order of creation.
  EXPECT_EQ((std::vector<std::string>{"ranking 3", "ranking 3 five"}), Deleted());
}

// A destructor that asks the factories during the teardown (a worker
// finishing a pass) does not deadlock it: its own slot is already empty and
// answers null; a slot not yet torn down still answers its object.
struct AsksAgain {
  ~AsksAgain() {
    own = InSlot(stock::ServiceSlot::IndexMarket, "made during teardown");
    later = InSlot(stock::ServiceSlot::MoneyEffect, "not made");
  }
  // The answers are kept in statics because the object that asked is gone by the time the test
  // looks at them.
  static inline Named* own = nullptr;
  static inline Named* later = nullptr;
};

TEST_F(ServiceTable, ADestructorMayCallTheFactoriesDuringTheTeardown) {
  Named* money = InSlot(stock::ServiceSlot::MoneyEffect, "money effect");
  // IndexMarket is torn down before MoneyEffect, and the test depends on that: when this
  // destructor runs, its own slot is already empty while the money effect object is still in
  // place.
  stock::Services().Acquire<AsksAgain>(stock::ServiceSlot::IndexMarket, 0, [] { return new AsksAgain; });
  DestroyServices();
  EXPECT_EQ(nullptr, AsksAgain::own);
  EXPECT_EQ(money, AsksAgain::later);
  // A single entry shows that neither factory in the destructor ran, since an object made there
  // and later deleted would have added its name.
  EXPECT_EQ(std::vector<std::string>{"money effect"}, Deleted());
}

}  // namespace
