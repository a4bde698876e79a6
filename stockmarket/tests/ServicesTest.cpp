// The service table behind the factories: one instance per slot or ranking
// key, the teardown order, and the objects made again afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Services.h"

namespace {

std::vector<std::string>& Deleted() {
  static std::vector<std::string> deleted;
  return deleted;
}

struct Named {
  explicit Named(std::string n) : name(std::move(n)) {}
  ~Named() { Deleted().push_back(name); }
  std::string name;
};

void DeleteNamed(void* object) { delete static_cast<Named*>(object); }

Named* InSlot(stock::ServiceSlot slot, const std::string& name) {
  return static_cast<Named*>(
      stock::AcquireService(slot, [name] { return static_cast<void*>(new Named(name)); }, &DeleteNamed));
}

Named* Ranking(stock::RankingMap map, int type, const std::string& name) {
  return static_cast<Named*>(
      stock::AcquireRanking(map, type, [name] { return static_cast<void*>(new Named(name)); }, &DeleteNamed));
}

class ServiceTable : public ::testing::Test {
 protected:
  void SetUp() override {
    stock::DestroyServices();
    Deleted().clear();
  }
  void TearDown() override { stock::DestroyServices(); }
};

TEST_F(ServiceTable, OneInstancePerSlotUntilTheTeardown) {
  Named* first = InSlot(stock::ServiceSlot::IndexMarket, "index");
  EXPECT_EQ(first, InSlot(stock::ServiceSlot::IndexMarket, "second"));
  EXPECT_EQ("index", first->name);
  stock::DestroyServices();
  EXPECT_EQ(std::vector<std::string>{"index"}, Deleted());
  EXPECT_EQ("again", InSlot(stock::ServiceSlot::IndexMarket, "again")->name);
}

TEST_F(ServiceTable, AFactoryThatMakesNothingLeavesTheSlotEmpty) {
  EXPECT_EQ(nullptr, stock::AcquireService(stock::ServiceSlot::StockCommon, [] { return nullptr; }, &DeleteNamed));
  EXPECT_EQ("made", InSlot(stock::ServiceSlot::StockCommon, "made")->name);
}

TEST_F(ServiceTable, RankingsAreKeptPerTypeAndFlags) {
  using stock::PlateRankingMap;
  using stock::StockRankingMap;
  Named* plain = Ranking(StockRankingMap(false, false), 1, "plain 1");
  EXPECT_EQ(plain, Ranking(StockRankingMap(false, false), 1, "other"));
  Named* pool = Ranking(StockRankingMap(false, true), 1, "pool 1");
  Named* five = Ranking(StockRankingMap(true, false), 1, "five 1");
  EXPECT_NE(plain, pool);
  EXPECT_NE(plain, five);
  EXPECT_NE(pool, five);
  EXPECT_NE(plain, Ranking(StockRankingMap(false, false), 2, "plain 2"));
  EXPECT_NE(Ranking(PlateRankingMap(false), 1, "plate 1"), Ranking(PlateRankingMap(true), 1, "plate pool 1"));
  EXPECT_EQ(pool, Ranking(StockRankingMap(false, true), 1, "x"));
}

TEST_F(ServiceTable, TeardownDeletesInItsFixedOrder) {
  const std::vector<std::pair<stock::ServiceSlot, const char*>> slots = {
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
  for (const auto& slot : slots) InSlot(slot.first, slot.second);
  // Made out of order on purpose.
  Ranking(stock::PlateRankingMap(true), 2, "plate pool 2");
  Ranking(stock::StockRankingMap(true, true), 1, "stock pool five 1");
  Ranking(stock::StockRankingMap(false, true), 1, "stock pool 1");
  Ranking(stock::PlateRankingMap(false), 2, "plate 2");
  Ranking(stock::PlateRankingMap(false), 1, "plate 1");
  Ranking(stock::StockRankingMap(true, false), 4, "stock five 4");
  Ranking(stock::StockRankingMap(false, false), 5, "stock 5");
  Ranking(stock::StockRankingMap(false, false), 1, "stock 1");

  stock::DestroyServices();
  const std::vector<std::string> expected = {
      "reference", "index", "plates", "plate members", "stocks", "watch list", "single", "minutes", "kline",
      "events", "new shares", "margin", "in out", "strength", "distribution", "money effect",
      "stock 1", "stock 5", "stock five 4", "plate 1", "plate 2", "stock pool 1", "stock pool five 1",
      "plate pool 2"};
  EXPECT_EQ(expected, Deleted());

  // Everything is made afresh afterwards.
  EXPECT_EQ("new", InSlot(stock::ServiceSlot::StockKLine, "new")->name);
  EXPECT_EQ("new ranking", Ranking(stock::StockRankingMap(false, false), 1, "new ranking")->name);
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
  RankingProbe* five = stock::RankingInstance<RankingProbe>(stock::StockRankingMap(true, true), 3, 3, true);
  EXPECT_EQ(five, stock::RankingInstance<RankingProbe>(stock::StockRankingMap(true, true), 3, 9, false));
  EXPECT_EQ(3, five->type);
  EXPECT_TRUE(five->five);
  RankingProbe* plain = stock::RankingInstance<RankingProbe>(stock::StockRankingMap(false, false), 3, 3, false);
  EXPECT_NE(five, plain);
  stock::DestroyServices();
  EXPECT_EQ((std::vector<std::string>{"ranking 3", "ranking 3 five"}), Deleted());
}

// A destructor that asks its own slot again (a worker finishing a pass)
// must not deadlock the teardown: the slot is already empty then.
struct AsksAgain {
  ~AsksAgain() { again = InSlot(stock::ServiceSlot::IndexMarket, "made during teardown"); }
  static inline Named* again = nullptr;
};

TEST_F(ServiceTable, ADestructorMayCallTheFactoriesDuringTheTeardown) {
  stock::AcquireService(stock::ServiceSlot::IndexMarket, [] { return static_cast<void*>(new AsksAgain); },
                        [](void* object) { delete static_cast<AsksAgain*>(object); });
  stock::DestroyServices();
  ASSERT_NE(nullptr, AsksAgain::again);
  EXPECT_EQ("made during teardown", AsksAgain::again->name);
}

}  // namespace
