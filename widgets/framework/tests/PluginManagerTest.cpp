/*
 * Checks how a plug-in manager records pages, builds an id at most once and passes commands on to
 * its pages. The test pages register themselves while they are constructed: they reach the manager
 * through the UIContextManager singleton and the main frame it holds, so the frame has to be set
 * before a page is created. InitializePlugin on the manager then ends in the page's own
 * InitializePlugin, which only counts the call. Pages belong to the test bodies, so they
 * unregister in their destructors before TearDown takes the frame away.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <vector>

#include "widgets/framework/IFrameWork.h"
#include "widgets/framework/PluginManager.h"
#include "widgets/framework/UIContextManager.h"

namespace {

using quorvane::EModuleCommand;

// A main frame that hands out its own plug-in manager (or none).
class Frame : public IFrameWork {
 public:
  explicit Frame(quorvane::IPluginManager* manager) : manager_(manager) {}
  quorvane::IPluginManager* GetPluginManager() const override { return manager_; }
  WId GetMainWindowID() const override { return 0; }

 private:
  quorvane::IPluginManager* manager_;
};

// A page that counts how often it was built and which commands reached it.
class Page : public QWidget, public quorvane::UIPluginBase {
 public:
  // Registers in the body, after id_ is set, so GetDescriptor already answers with the right id at
  // that moment.
  explicit Page(EModuleCommand id) : id_(id) { RegisterPluginManager(); }
  ~Page() override { UnregisterPluginManager(); }

  EModuleCommand GetDescriptor() override { return id_; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override { ++built; }
  quorvane::IPluginManager* Manager() const { return m_pPluginManager; }

  int built = 0;

 private:
  EModuleCommand id_;
};

class PluginManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { UIContextManager::getInstance().SetMainFrame(&frame_); }
  // The singleton outlives the fixture; without this it would keep a pointer to a destroyed
  // frame_.
  void TearDown() override { UIContextManager::getInstance().SetMainFrame(nullptr); }

  PluginManager manager_;
  // Declared after manager_, whose address it takes, and therefore destroyed before it.
  Frame frame_{&manager_};
};

TEST_F(PluginManagerTest, UnknownIdIsNotRecordedSoALaterPageIsBuiltOnce) {
  // No page has this id yet. Were the id marked as built here, the calls below would skip depth
  // and its count would stay 0.
  manager_.InitializePlugin(quorvane::MODULE_DEPTH);
  Page depth(quorvane::MODULE_DEPTH);
  EXPECT_EQ(depth.built, 0);
  manager_.InitializePlugin(quorvane::MODULE_DEPTH);
  manager_.InitializePlugin(quorvane::MODULE_DEPTH);
  EXPECT_EQ(depth.built, 1);
}

TEST_F(PluginManagerTest, OfTwoPagesWithOneIdOnlyTheFirstIsBuilt) {
  Page first(quorvane::MODULE_QUOTATION);
  Page second(quorvane::MODULE_QUOTATION);
  Page other(quorvane::MODULE_TELEGRAPH);
  manager_.InitializePlugin(quorvane::MODULE_QUOTATION);
  EXPECT_EQ(first.built, 1);
  EXPECT_EQ(second.built, 0);
  EXPECT_EQ(other.built, 0);
}

TEST_F(PluginManagerTest, AnIdIsBuiltOnceForTheManagersLifeEvenAfterItsPageIsGone) {
  auto page = std::make_unique<Page>(quorvane::MODULE_MESSAGE);
  manager_.InitializePlugin(quorvane::MODULE_MESSAGE);
  EXPECT_EQ(page->built, 1);
  // The page unregisters itself as it dies, but the manager's record of the built id stays, so the
  // successor with the same id is skipped.
  page.reset();
  Page successor(quorvane::MODULE_MESSAGE);
  manager_.InitializePlugin(quorvane::MODULE_MESSAGE);
  EXPECT_EQ(successor.built, 0);
}

TEST_F(PluginManagerTest, UnregisteredPagesAreNotBuiltAndRegisteringTwiceKeepsOneEntry) {
  Page page(quorvane::MODULE_TIME_AXIS);
  page.RegisterPluginManager();  // a second time: still one entry
  page.UnregisterPluginManager();
  EXPECT_EQ(page.Manager(), nullptr);
  page.UnregisterPluginManager();  // nothing left to do
  // Goes past the page straight to the manager: removing a page that is not in the list must do no
  // harm.
  manager_.UnregisterPlugin(&page);
  manager_.InitializePlugin(quorvane::MODULE_TIME_AXIS);
  EXPECT_EQ(page.built, 0);
  // Registered again it is there exactly once: unregistering once removes it.
  page.RegisterPluginManager();
  page.RegisterPluginManager();
  manager_.UnregisterPlugin(&page);
  // The earlier call for this id found no page and so did not record it as built. A leftover
  // second entry would therefore be built here and raise the count to 1.
  manager_.InitializePlugin(quorvane::MODULE_TIME_AXIS);
  EXPECT_EQ(page.built, 0);
}

TEST_F(PluginManagerTest, PagesWithoutFrameOrManagerStayUnregisteredSilently) {
  UIContextManager::getInstance().SetMainFrame(nullptr);
  Page early(quorvane::MODULE_STATE_BAR);
  EXPECT_EQ(early.Manager(), nullptr);

  // The other way to have no manager: a frame is set, but it hands out null.
  Frame empty(nullptr);
  UIContextManager::getInstance().SetMainFrame(&empty);
  Page orphan(quorvane::MODULE_STATE_BAR);
  EXPECT_EQ(orphan.Manager(), nullptr);

  UIContextManager::getInstance().SetMainFrame(&frame_);
  manager_.InitializePlugin(quorvane::MODULE_STATE_BAR);
  // Counts only go up from 0, so a sum of 0 means that neither page was built.
  EXPECT_EQ(early.built + orphan.built, 0);
}

TEST_F(PluginManagerTest, MainWindowStartOrderBuildsTheRegisteredPagesOfEachId) {
  std::vector<std::unique_ptr<Page>> pages;
  // Walks the ids as consecutive numbers, so a page's index is its id minus MODULE_TELEGRAPH.
  for (int id = quorvane::MODULE_TELEGRAPH; id <= quorvane::MODULE_STATE_BAR; ++id) {
    pages.push_back(std::make_unique<Page>(static_cast<EModuleCommand>(id)));
  }
  for (EModuleCommand id : {quorvane::MODULE_TELEGRAPH, quorvane::MODULE_STATE_BAR, quorvane::MODULE_MESSAGE}) {
    manager_.InitializePlugin(id);
  }
  std::vector<int> built;
  for (const auto& page : pages) built.push_back(page->built);
  // TELEGRAPH is index 0, MESSAGE index 6 and STATE_BAR, the end of the loop, index 7; the five
  // pages between were registered but not asked for.
  EXPECT_EQ(built, (std::vector<int>{1, 0, 0, 0, 0, 0, 1, 1}));
}

// A page that overrides OnCommand records what reached it.
class ListeningPage : public Page {
 public:
  using Page::Page;
  bool OnCommand(quorvane::EModuleMessage message, void* payload) override {
    seen.push_back({message, payload});
    return true;
  }
  std::vector<std::pair<quorvane::EModuleMessage, void*>> seen;
};

TEST_F(PluginManagerTest, SendCommandReachesEveryPageInOrderAndBaseAnswersFalse) {
  manager_.SendCommand(quorvane::MODULE_MESSAGE_NONE, nullptr);  // nobody there
  Page plain(quorvane::MODULE_DEPTH);
  ListeningPage first(quorvane::MODULE_TELEGRAPH);
  ListeningPage second(quorvane::MODULE_QUOTATION);
  int payload = 7;
  // The first listener answers true and the second still gets the command, so an answer of true
  // does not end the delivery.
  manager_.SendCommand(quorvane::MODULE_MESSAGE_NONE, &payload);
  ASSERT_EQ(first.seen.size(), 1u);
  ASSERT_EQ(second.seen.size(), 1u);
  EXPECT_EQ(first.seen[0].second, &payload);
  EXPECT_FALSE(plain.OnCommand(quorvane::MODULE_MESSAGE_NONE, &payload));
  // Commands reach pages that were never initialized, and sending one does not build them.
  EXPECT_EQ(plain.built + first.built + second.built, 0);
}

TEST(UIContextManagerTest, OneInstanceHoldsTheFrameItIsGiven) {
  PluginManager manager;
  Frame frame(&manager);
  UIContextManager& context = UIContextManager::getInstance();
  EXPECT_EQ(&context, &UIContextManager::getInstance());
  context.SetMainFrame(&frame);
  EXPECT_EQ(UIContextManager::getInstance().GetMainFrame(), &frame);
  // The frame is a local, so the singleton must let go of it before the test ends.
  context.SetMainFrame(nullptr);
  EXPECT_EQ(context.GetMainFrame(), nullptr);
}

}  // namespace

namespace {

// A copy carries both lists: its pages and the ids already built.
TEST_F(PluginManagerTest, ACopyKnowsThePagesAndTheIdsAlreadyBuilt) {
  Page telegraph(quorvane::MODULE_TELEGRAPH);
  Page depth(quorvane::MODULE_DEPTH);
  manager_.InitializePlugin(quorvane::MODULE_TELEGRAPH);

  auto* copy = new PluginManager(manager_);  // the frame news and deletes its manager
  copy->InitializePlugin(quorvane::MODULE_TELEGRAPH);
  // DEPTH was not built when the copy was made, so the copy builds it now, while TELEGRAPH,
  // already recorded, stays at 1.
  copy->InitializePlugin(quorvane::MODULE_DEPTH);
  EXPECT_EQ(telegraph.built, 1);
  EXPECT_EQ(depth.built, 1);

  PluginManager assigned;
  assigned = manager_;
  assigned.InitializePlugin(quorvane::MODULE_TELEGRAPH);
  EXPECT_EQ(telegraph.built, 1);
  // The pages registered with manager_, the frame's manager, and not with the copy, so the copy
  // can go before they do.
  delete copy;
}

}  // namespace
