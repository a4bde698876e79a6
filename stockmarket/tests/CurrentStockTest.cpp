// The current-stock switcher over a small fixed set of reference lists.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CurrentStockImpl.h"
#include "MarketTestSupport.h"

using markettest::CountInLog;
using markettest::Recorder;

namespace {

std::vector<BaseInfoItem> Items(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries) {
  std::vector<BaseInfoItem> items;
  for (const auto& e : entries) {
    BaseInfoItem item;
    item.code = e.first;
    item.name = e.second;
    items.push_back(item);
  }
  return items;
}

// Reference data whose lists hold the same stocks in different orders, so the symbol after a
// switch shows which list the switcher is using.
class FixedReference : public IStockCommon {
 public:
  // Calls back before it returns, so a test need not wait for the reference data.
  void Init(boost::function<void(bool)> done) override { done(true); }
  std::vector<BaseInfoItem> GetStocks(stock::StockType type) override {
    switch (type) {
      case stock::kShanghaiAShares: return Items({{L"sh600000", L"浦发"}, {L"sh600001", L"邯钢"}});
      case stock::kShenzhenAShares:
        return Items({{L"sz300001", L"特锐"}, {L"sz000001", L"平安"}, {L"sz002001", L"新和"}});
      case stock::kGrowthBoard: return Items({{L"sz300001", L"特锐"}});
      case stock::kSmeBoard: return Items({{L"sz002001", L"新和"}});
      // Any other type gets this list, the all-A type included. sh600999 is in no other list.
      default:
        return Items({{L"sz000001", L"平安"}, {L"sh600000", L"浦发"}, {L"sz300001", L"特锐"},
                      {L"sz002001", L"新和"}, {L"sh600001", L"邯钢"}, {L"sh600999", L"只在全部"}});
    }
  }
  std::vector<BaseInfoItem> GetPlates(stock::PlateType type) override {
    if (type == stock::kConceptPlate) return Items({{L"BK300001", L"芯片"}, {L"BK300002", L"光伏"}});
    return Items({{L"BK100001", L"银行"}, {L"BK100002", L"证券"}});
  }
  std::vector<BaseInfoItem> GetIndexes(stock::IndexType type) override {
    if (type == stock::kShenzhenIndex) return Items({{L"sz399001", L"深证成指"}, {L"sz399006", L"创业板指"}});
    return Items({{L"sh000001", L"上证指数"}, {L"sh000300", L"沪深300"}});
  }
  KLinePackageInfo GetKLinePackageInfo(const wchar_t*, int, int) override { return {}; }
};

class CurrentStockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"markettest");
    // Attached before any selection, so its count starts with the first change.
    current.Attach(&seen);
  }
  void TearDown() override { CloseProgramLog(); }
  std::wstring Symbol() { return current.GetCurrentItem().symbol; }
  // Moves the switcher as well as reading it, so each call in a test continues from the one
  // before.
  std::wstring Next() {
    current.SwitchNext();
    return Symbol();
  }

  FixedReference reference;
  // The callable returns the address of reference, which is declared first and therefore destroyed
  // after the switcher.
  CCurrentStock current{[this] { return static_cast<IStockCommon*>(&reference); }};
  Recorder<CurrentStockItem> seen;
};

enum Setter { kIndex, kStock, kPlate };

// One selection with its expected result. The type is a list number of the setter's own kind, and
// 0 leaves the choice of list to the search.
struct PickCase {
  Setter setter;
  const wchar_t* symbol;
  int type;
  const wchar_t* picked;
  const wchar_t* next;  // tells which list was chosen
};

class CurrentStockPick : public CurrentStockTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(CurrentStockPick, ChoosesTheNamedListOrSearchesInOrder) {
  const PickCase& c = GetParam();
  if (c.setter == kIndex) current.SetCurrentIndex(c.symbol, c.type);
  if (c.setter == kStock) current.SetCurrentStock(c.symbol, c.type);
  if (c.setter == kPlate) current.SetCurrentPlate(c.symbol, c.type);
  EXPECT_EQ(c.picked, Symbol());
  // A selection gives one notice, and it carries the list's own spelling: SZ000001 is announced as
  // sz000001.
  ASSERT_EQ(1u, seen.Count());
  EXPECT_EQ(c.picked, seen.Last().symbol);
  EXPECT_FALSE(seen.Last().name.empty());
  // sz000001 is followed by sz002001 in the Shenzhen list but by sh600000 in the all-A list, so
  // the next symbol tells the two apart.
  EXPECT_EQ(c.next, Next());
}

INSTANTIATE_TEST_SUITE_P(
    Market, CurrentStockPick,
    ::testing::Values(
        // Type 0: Shanghai A before all A.
        PickCase{kStock, L"sh600000", 0, L"sh600000", L"sh600001"},
        // Shenzhen A, found whatever the letter case.
        PickCase{kStock, L"SZ000001", 0, L"sz000001", L"sz002001"},
        // Only in the all-A list; the switch wraps to its first entry.
        PickCase{kStock, L"sh600999", 0, L"sh600999", L"sz000001"},
        // The named list: all A (type 1).
        PickCase{kStock, L"sz300001", 1, L"sz300001", L"sz002001"},
        // Growth board (type 4): switching there jumps to the Shanghai A list.
        PickCase{kStock, L"sz300001", 4, L"sz300001", L"sh600000"},
        PickCase{kPlate, L"BK300002", 0, L"BK300002", L"BK300001"},
        PickCase{kPlate, L"bk100001", 1, L"BK100001", L"BK100002"},
        PickCase{kIndex, L"sz399006", 0, L"sz399006", L"sz399001"},
        // Not in the named Shenzhen list: searched, and found among Shanghai's.
        PickCase{kIndex, L"sh000001", 2, L"sh000001", L"sh000300"},
        // A stock setter finds an index by the search.
        PickCase{kStock, L"sh000001", 1, L"sh000001", L"sh000300"}));

// One failing call for each setter. The symbol, the observer's count and the list for switching
// must all survive: sh600001 follows sh600000 in the Shanghai A list, while the all-A list would
// give sz300001.
TEST_F(CurrentStockTest, AnUnknownSymbolChangesNothing) {
  current.SetCurrentStock(L"sh600000", 2);
  current.SetCurrentStock(L"sh688888", 0);
  current.SetCurrentPlate(L"BK999999", 1);
  current.SetCurrentIndex(L"", 1);
  EXPECT_EQ(L"sh600000", Symbol());
  EXPECT_EQ(1u, seen.Count());
  EXPECT_EQ(L"sh600001", Next());
}

// Both repeated calls name another type, and one uses another setter, yet the match on the symbol
// ends them early. Had the second call taken effect, the all-A list (type 1) would make sz300001
// the next symbol.
TEST_F(CurrentStockTest, TheCurrentSymbolInAnyCaseIsNotSetAgain) {
  current.SetCurrentStock(L"sh600000", 2);
  current.SetCurrentStock(L"SH600000", 1);
  current.SetCurrentIndex(L"sh600000", 1);
  EXPECT_EQ(1u, seen.Count());
  EXPECT_EQ(L"sh600001", Next());  // still the Shanghai A list
}

// The list has two entries: next goes from 1 round to 0, previous from 0 round to 1 and then down
// to 0. The selection and the three switches make four notices.
TEST_F(CurrentStockTest, SwitchingWrapsAtBothEnds) {
  current.SetCurrentStock(L"sh600001", 2);
  EXPECT_EQ(L"sh600000", Next());
  current.SwitchPrevious();
  EXPECT_EQ(L"sh600001", Symbol());
  current.SwitchPrevious();
  EXPECT_EQ(L"sh600000", Symbol());
  EXPECT_EQ(4u, seen.Count());
}

TEST_F(CurrentStockTest, KindsWithoutAListJumpToTheFirstShanghaiStock) {
  for (int kind : {0, 8, 9, 11}) {
    // Moves away from sh600000 at the start of each round, so that the first jump back to it can
    // be seen.
    current.SetCurrentIndex(L"sz399001", 2);
    current.SetSwitchType(kind);
    current.SwitchPrevious();
    EXPECT_EQ(L"sh600000", Symbol()) << kind;
    // Set again so that switching forward starts from the same kind, whatever the switch backward
    // did to it.
    current.SetSwitchType(kind);
    current.SwitchNext();
    EXPECT_EQ(L"sh600000", Symbol()) << kind;
  }
}

// Without a selection there is no position to step back from, so the item stays without a symbol
// and nobody is told. The first notice comes when next lands on entry 0 of the list.
TEST_F(CurrentStockTest, BeforeAnySelectionPreviousEmptiesAndNextTakesTheFirst) {
  current.SetSwitchType(5);
  current.SwitchPrevious();
  EXPECT_EQ(L"", Symbol());
  EXPECT_EQ(0u, seen.Count());
  EXPECT_EQ(L"sz000001", Next());
  EXPECT_EQ(1u, seen.Count());
}

// sz000001 is at position 1 of the new list, so next gives position 2 (sh600000), then wraps to 0
// (sh600001), and previous wraps back to 2.
TEST_F(CurrentStockTest, CustomListKeepsThePositionOfTheCurrentSymbol) {
  current.SetCurrentStock(L"sz000001", 0);
  current.SetSwitchType(10);
  current.SetCustomStocks(Items({{L"sh600001", L"邯钢"}, {L"sz000001", L"平安"}, {L"sh600000", L"浦发"}}));
  EXPECT_EQ(L"sh600000", Next());
  EXPECT_EQ(L"sh600001", Next());
  current.SwitchPrevious();
  EXPECT_EQ(L"sh600000", Symbol());

  // Codes are compared exactly here: a differently written code is not found,
  // and the old position (2) stays.
  current.SetCustomStocks(Items({{L"SH600000", L"浦发"}, {L"sz000001", L"平安"}, {L"sh600001", L"邯钢"}}));
  // From position 2 of three entries next wraps to 0. Had the letter case been ignored, the
  // position would have become 0 and the next symbol sz000001.
  EXPECT_EQ(L"SH600000", Next());
}

// An empty custom list behaves like a kind without a list, in both directions. The kind is set to
// 10 again before the second switch, so that this one also starts from the custom list.
TEST_F(CurrentStockTest, AnEmptyCustomListIsLoggedAndSwitchesToShanghai) {
  current.SetSwitchType(10);
  current.SetCustomStocks({});
  EXPECT_EQ(1, CountInLog(L"CCurrentStock::SetCustomStocks，待切换股票列表为空"));
  current.SwitchPrevious();
  EXPECT_EQ(L"sh600000", Symbol());
  current.SetSwitchType(10);
  EXPECT_EQ(L"sh600000", Next());
}

// The switch does take the entry, so only the notice depends on the name. A test that looked at
// the observer alone would miss the change.
TEST_F(CurrentStockTest, AnEntryWithoutNameIsKeptButNotAnnounced) {
  current.SetCustomStocks(Items({{L"sh600002", L""}}));
  current.SetSwitchType(10);
  current.SwitchNext();
  EXPECT_EQ(L"sh600002", Symbol());
  EXPECT_EQ(0u, seen.Count());
  Recorder<CurrentStockItem> late;
  // Attaching hands over the current item at once, and here a missing name does not hold it back.
  current.Attach(&late);
  ASSERT_EQ(1u, late.Count());
  EXPECT_EQ(L"sh600002", late.Last().symbol);
}

// Two entries give two calls for the selection. One detach removes one entry, so the next switch
// adds a single call, making three. After the second detach the count stays at three, while seen
// has one call for each of the three changes.
TEST_F(CurrentStockTest, ObserversAreListedAsOftenAsAttached) {
  Recorder<CurrentStockItem> twice;
  current.Attach(&twice);
  current.Attach(&twice);
  current.SetCurrentStock(L"sh600000", 2);
  EXPECT_EQ(2u, twice.Count());
  current.Detach(&twice);
  current.SwitchNext();
  EXPECT_EQ(3u, twice.Count());
  current.Detach(&twice);
  current.Detach(&twice);  // absent: nothing
  current.SwitchNext();
  EXPECT_EQ(3u, twice.Count());
  EXPECT_EQ(3u, seen.Count());
}

// An observer destroys another from inside its update: one not yet called in
// that pass is not called (ASan sees any call to it); one called before it
// was called once; the rest still hear the change.
TEST_F(CurrentStockTest, AnObserverDestroyedDuringAPassIsNotCalled) {
  // It leaves the switcher when it is destroyed, as the views do, and counts
  // its calls where the test can read them after it is gone.
  class Leaving : public IUpdate1<CurrentStockItem> {
   public:
    Leaving(CCurrentStock* current, int* calls) : current_(current), calls_(calls) { current_->Attach(this); }
    ~Leaving() override { current_->Detach(this); }
    void OnUpdate(const CurrentStockItem&) override { ++*calls_; }

   private:
    CCurrentStock* current_;
    int* calls_;
  };
  class Destroying : public IUpdate1<CurrentStockItem> {
   public:
    // Runs the victim's destructor, and with it Detach, while the switcher is still going through
    // its observers. A second update would find the pointer null and do nothing.
    void OnUpdate(const CurrentStockItem&) override { victim.reset(); }
    std::unique_ptr<Leaving> victim;
  };
  const struct {
    bool victim_first;
    int victim_calls;
  } cases[] = {{false, 0}, {true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.victim_first ? "attached before the destroyer" : "attached after the destroyer");
    CCurrentStock switcher{[this] { return static_cast<IStockCommon*>(&reference); }};
    int victim_calls = 0;
    // Declared after the switcher and so destroyed before it: a victim still alive at the end of a
    // round could detach from a living switcher.
    Destroying destroying;
    // Observers are called in the order in which they were attached, so attaching the victim
    // before or after the destroyer decides whether it gets its one call.
    if (c.victim_first) destroying.victim = std::make_unique<Leaving>(&switcher, &victim_calls);
    switcher.Attach(&destroying);
    if (!c.victim_first) destroying.victim = std::make_unique<Leaving>(&switcher, &victim_calls);
    Recorder<CurrentStockItem> last;
    // Comes behind the destroyer in both cases and shows that the pass goes on after an entry has
    // been removed.
    switcher.Attach(&last);
    switcher.SetCurrentStock(L"sh600000", 2);
    EXPECT_EQ(nullptr, destroying.victim);
    EXPECT_EQ(c.victim_calls, victim_calls);
    ASSERT_EQ(1u, last.Count());
    EXPECT_EQ(L"sh600000", last.Last().symbol);
  }
}

// The provider returns null here, so Init fails, and neither a setter nor a switch may follow that
// pointer. Both leave the item without a symbol.
TEST(CurrentStockWithoutReference, HasNoListsAndSelectsNothing) {
  CCurrentStock current([] { return static_cast<IStockCommon*>(nullptr); });
  EXPECT_FALSE(current.Init());
  current.SetCurrentStock(L"sh600000", 2);
  EXPECT_EQ(L"", current.GetCurrentItem().symbol);
  current.SetSwitchType(6);
  current.SwitchNext();
  EXPECT_EQ(L"", current.GetCurrentItem().symbol);
}

}  // namespace
