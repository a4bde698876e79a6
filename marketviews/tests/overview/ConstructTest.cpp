/*
 * Checks when a tile behind a tool bar tab gets built and what it hears about its tab.
 * RecordingTile logs the calls the bar makes, and TwoTabs supplies a bar whose checked tab is
 * another page, so a test registers a tile with AddCallbackPage, clicks tabs and compares the log.
 * A delayed tile is built at its first check, before it is told of that check; one that is not
 * delayed is built at registration. The last test runs the same path with a real tile, whose fake
 * subject counts fetches.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <qcustomplot.h>

#include <functional>

#include "OverviewFakes.h"
#include "marketviews/chartside/BarWidgetCallback.h"
#include "marketviews/tiles/ProfitableEffect.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "testsupport/QtWait.h"

namespace {

using overviewtest::FakeMoneyEffect;

// A tile that writes what the tool bar asks of it into a log.
class RecordingTile : public QWidget, public ConstructBase {
 public:
  RecordingTile(bool delay, QStringList* log) : delay_(delay), log_(log) {}
  void OnBarShow(bool shown) override { *log_ << QString("show %1").arg(shown); }
  bool IsDelay() override { return delay_; }
  std::function<void()> during_build;

 protected:
  // Runs the hook inside the build, so a test can call back into Construct before the first build
  // has returned.
  void DoConstruct() override {
    *log_ << "build";
    if (during_build) during_build();
  }

 private:
  bool delay_;
  QStringList* log_;
};

// A tool bar with an "other" tab (checked) and the tile's tab.
struct TwoTabs {
  explicit TwoTabs(QWidget* tile) {
    other = bar.AddButton("other", 1);
    bar.AddPage(&otherPage);
    mine = bar.AddButton("tile", 2);
    bar.AddPage(tile);
    // Checked before any tile is registered, so this click leaves no entry in a tile's log.
    other->click();
  }
  void Click(const QString& clicks) {
    for (QChar c : clicks) (c == 'T' ? mine : other)->click();
  }
  ToolbarWidget bar;
  // Destroyed before bar, as members go in reverse order; a bar that had become its parent must
  // not delete a member.
  QLabel otherPage;
  ToolBarButton* other;
  ToolBarButton* mine;
};

struct ConstructCase {
  const char* name;
  bool delay;
  const char* clicks;  // T the tile's tab, O the other tab
  QStringList log;     // from registration on
};

class DelayedConstruction : public ::testing::TestWithParam<ConstructCase> {};

TEST_P(DelayedConstruction, TheToolBarBuildsOnceAndReportsEveryCheck) {
  const ConstructCase& c = GetParam();
  QStringList log;
  auto* tile = new RecordingTile(c.delay, &log);
  TwoTabs tabs(tile);
  EXPECT_EQ(tile->IsConstructed(), !c.delay) << "a tile built at once counts as built from its creation";
  tabs.bar.AddCallbackPage(tile);
  tabs.Click(QString::fromLatin1(c.clicks));
  EXPECT_EQ(log, c.log);
  EXPECT_EQ(tile->IsConstructed(), log.contains("build"));
}

// TOT gives build and show 1, then show 0, then only show 1, since the second check finds the tile
// built.
INSTANTIATE_TEST_SUITE_P(
    Tabs, DelayedConstruction,
    ::testing::Values(ConstructCase{"NeverChecked", true, "OO", {}},
                      ConstructCase{"CheckedTwice", true, "TOT", {"build", "show 1", "show 0", "show 1"}},
                      ConstructCase{"NotDelayed", false, "", {"build"}},
                      ConstructCase{"NotDelayedChecked", false, "TOT", {"build", "show 1", "show 0", "show 1"}}),
    [](const ::testing::TestParamInfo<ConstructCase>& info) { return std::string(info.param.name); });

// Three calls reach Construct: the outer one, the nested one from the hook and one afterwards. The
// nested call must already see the build as started, or it would recurse without end.
TEST(DelayedConstructionTest, ABuilderThatLeadsBackBuildsOnce) {
  QStringList log;
  RecordingTile tile(true, &log);
  tile.during_build = [&tile] { tile.Construct(); };
  tile.Construct();
  tile.Construct();
  EXPECT_EQ(log, QStringList{"build"});
}

TEST(DelayedConstructionTest, ASecondRegistrationForTheTabChangesNothing) {
  QStringList log, other_log;
  auto* tile = new RecordingTile(true, &log);
  // Not delayed, so an accepted registration would log a build at once; that makes an empty log
  // proof of the refusal.
  RecordingTile latecomer(false, &other_log);
  TwoTabs tabs(tile);
  tabs.bar.AddCallbackPage(tile);
  tabs.bar.AddCallbackPage(&latecomer, tabs.mine);
  tabs.Click("T");
  EXPECT_EQ(log, (QStringList{"build", "show 1"}));
  EXPECT_TRUE(other_log.isEmpty()) << "neither built at registration nor told of the check";
}

// The money-effect tile before its tab was opened: answers are dropped and
// nothing is built; the first check builds it and asks for the day.
TEST(DelayedConstructionTest, AnUnopenedTileDropsAnswersUntilItsTabIsChecked) {
  FakeMoneyEffect subject;
  auto* tile = new ProfitableEffect(&subject, nullptr);
  TwoTabs tabs(tile);
  tabs.bar.AddCallbackPage(tile);
  tabs.bar.resize(400, 300);
  tabs.bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs.bar));
  EXPECT_TRUE(subject.IsPaused(tile)) << "a hidden page is paused";

  tile->OnUpdate({{930, 1.0}, {1000, 2.0}});
  overviewtest::RunOverviewPosts();
  EXPECT_EQ(tile->Plot(), nullptr);
  EXPECT_FALSE(tile->IsConstructed());

  // Read just before the click, so that only fetches caused by the check count.
  const int before = subject.fetches;
  tabs.Click("T");
  ASSERT_NE(tile->Plot(), nullptr);
  EXPECT_FALSE(subject.IsPaused(tile));
  EXPECT_GT(subject.fetches, before) << "shown again: resumed with a refresh";
  EXPECT_TRUE(tile->Graph()->data()->isEmpty()) << "what came before the build stays dropped";

  tabs.Click("O");
  EXPECT_TRUE(subject.IsPaused(tile));
  const int hidden = subject.fetches;
  tabs.Click("T");
  EXPECT_FALSE(subject.IsPaused(tile));
  EXPECT_GT(subject.fetches, hidden);
}

}  // namespace
