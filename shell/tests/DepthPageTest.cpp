// The depth page against the local service's pages, with a signed-in user and
// a fake depth publisher, offscreen.
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebView>
#include <gtest/gtest.h>

#include "DepthTestSupport.h"
#include "ShellTestSupport.h"
#include "base/TestHooks.h"
#include "shell/FrameWork.h"
#include "base/TaskManager.h"
#include "common/SerializeManager.h"
#include "newscenter/NewsCenter.h"
#include "news/depth/DepthMainWidget.h"
#include "news/depth/DepthNormalWidget.h"
#include "news/depth/PictureCarousel.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestEnv.h"
#include "testsupport/UserSession.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/ElidedLabel.h"
#include "widgets/web/WebWidget.h"
#include "base/ServiceRegistry.h"

using namespace depthtest;
using namespace shelltest;
using testsupport::ServiceEnvironment;

namespace {

// Drives a DepthMainWidget against the local test service and reads the outcome from its list, its
// web view, the service's record of requests and the persistent store. The fixture signs a user
// in, then builds the page over a fake publisher and a vector that collects the addresses meant
// for the outside browser. A test hands in a ResponseDepthData, waits until the page has caught
// up, and then checks. One test replaces the page with one on the factory's own services, and the
// last does without the fixture.
QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);
constexpr uint32_t kDepthUser = 100002;

// Articles under this address are expected to load in the page's own view, while the same paths
// under Outside() go to services.openUrl.
QString Base() { return QString::fromStdString(ServiceEnvironment::Service().BaseUrl()); }
// The same service under another origin: not one of the service's hosts.
QString Outside() { return QString("http://localhost:%1").arg(ServiceEnvironment::Service().Port()); }

// DepthArticle() fills in a fixed address on port 9; this replaces it with one the test chooses.
// The score decides the row: 100 comes before 90.
DepthArticleItem Page(unsigned long id, uint64_t score, const QString& url) {
  DepthArticleItem article = DepthArticle(id, score);
  article.showurl = url.toStdWString();
  return article;
}

class DepthPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    // A failed ASSERT leaves SetUp early. The test body is then skipped but TearDown still runs,
    // with page still null, which reset() accepts.
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    ASSERT_TRUE(testsupport::SignIn(kDepthUser));
    token = QString::fromStdWString(GetUserCenter()->GetToken());
    shell::Services services = shell::FactoryServices();
    services.depthArticles = [this] { return &publisher; };
    // Both lambdas capture the fixture, so the page must be gone before the fixture is; TearDown
    // resets it first.
    services.openUrl = [this](const QUrl& url) { opened.push_back(url); };
    page.reset(new DepthMainWidget(services, nullptr));
    page->resize(1200, 800);
    page->InitializePlugin();
    page->show();
  }
  void TearDown() override {
    // The order runs from user to used: the page goes while its publisher still exists, then the
    // outstanding tasks, then the user center.
    page.reset();
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
  }
  // Calls OnUpdate directly on the test's thread. The count check catches a page that did not
  // subscribe, or did so twice; when it fails, ASSERT leaves just this helper and the calling test
  // goes on.
  void Deliver(const ResponseDepthData& data) {
    ASSERT_EQ(publisher.subscribers.size(), 1u);
    publisher.subscribers.front()->OnUpdate(0, &data);
  }
  DepthNormalWidget* List() { return page->News()->List(); }
  QString Loaded() { return page->Web()->View()->Url(); }
  // What a script evaluates to in the page's frame, as the page's own scripts see it.
  QVariant OnPage(const QString& script) {
    return page->Web()->View()->findChild<QWebView*>()->page()->mainFrame()->evaluateJavaScript(script);
  }
  QString BridgeType() { return OnPage("typeof window.QuorvaneBridge").toString(); }
  bool WaitPage(const QString& url) {
    // The address must match and the document must hold its "kind" element. The match is by
    // prefix, so /article/1 would also accept /article/11: keep the ids within a test from being
    // prefixes of one another.
    return WaitGui([&] {
      return Loaded().startsWith(url) &&
             OnPage("document.getElementById('kind') ? 1 : 0").toInt() == 1;
    });
  }

  // Declared before page, so it is destroyed after it and a page that still holds a subscription
  // has something to unsubscribe from.
  FakeDepthPublisher publisher;
  std::vector<QUrl> opened;
  std::unique_ptr<DepthMainWidget> page;
  QString token;
};

TEST_F(DepthPageTest, LayoutAndRefreshOnEveryShow) {
  QSplitter* splitter = page->findChild<QSplitter*>("DepthMainSplitter");
  ASSERT_NE(splitter, nullptr);
  // The column starts at 450 (its carousel's width, plus the 1 px border line).
  ASSERT_TRUE(WaitGui([&] { return splitter->sizes().size() == 2 && splitter->sizes()[1] > 0; }));
  EXPECT_LE(splitter->sizes()[0], 451) << splitter->sizes()[0];
  EXPECT_GE(splitter->sizes()[0], 450);
  EXPECT_GE(splitter->sizes()[1], 200);
  EXPECT_EQ(splitter->widget(0), page->News());
  EXPECT_EQ(splitter->widget(1), page->Web());
  // handle(1) lies between widgets 0 and 1. Disabled, it cannot be dragged, so the user cannot
  // change the column's width.
  EXPECT_FALSE(splitter->handle(1)->isEnabled());
  EXPECT_EQ(page->Web()->minimumWidth(), 200);
  EXPECT_EQ(page->GetDescriptor(), quorvane::MODULE_DEPTH);

  // Showing the widget in SetUp asks for nothing. Of the three OnPageShow calls below two pass
  // true, hence 2.
  EXPECT_EQ(publisher.refreshes, 0);
  page->OnPageShow(true);
  page->OnPageShow(false);
  page->OnPageShow(true);
  EXPECT_EQ(publisher.refreshes, 2);
}

TEST_F(DepthPageTest, PickingArticlesMarksTheLeftOneReadAndLoadsTheNext) {
  // An update with banners alone must not use up the first load, or the articles delivered next
  // would not open their top entry.
  ResponseDepthData banners;
  banners.banners.push_back(DepthBannerItem{L"Banner", L"", (Base() + "/banner/1").toStdWString()});
  Deliver(banners);
  ASSERT_TRUE(WaitGui([&] { return page->News()->Top()->Carousel()->Pages().size() == 1; }));
  EXPECT_TRUE(page->News()->IsFirstLoad()) << "only banners: nothing opens";

  ResponseDepthData first;
  first.added = {Page(11, 100, Base() + "/article/11"), Page(12, 90, Base() + "/article/12")};
  Deliver(first);
  ASSERT_TRUE(WaitGui([&] { return List()->Items().size() == 2; }));
  DepthNormaItem* a = List()->Items()[0];
  DepthNormaItem* b = List()->Items()[1];
  EXPECT_EQ(List()->SelectedItem(), a) << "item 0 is highlighted at once";
  EXPECT_EQ(a->State(), QString("click"));
  EXPECT_TRUE(Loaded().isEmpty()) << "and opened only 200 ms later";
  ASSERT_TRUE(WaitPage(Base() + "/article/11"));
  // The token goes in a header, never in the address the page hands on.
  EXPECT_FALSE(Loaded().contains(token)) << Loaded().toStdString();
  // The service records the headers as JSON, so the name and the value are searched for together
  // with their quotes.
  EXPECT_NE(ServiceEnvironment::Service().Requests("/article/11").find("\"X-Token\":\"" + token.toStdString() + "\""),
            std::string::npos);
  EXPECT_EQ(BridgeType(), "object");

  // Read marks are kept per user: for 100002 the table is "100002ReadCatch", the key is the
  // article's id and the value "1" means read.
  const std::wstring table = std::to_wstring(kDepthUser) + L"ReadCatch";
  // A press without a release is enough to pick an article.
  QTest::mousePress(b->Text(), Qt::LeftButton);
  ASSERT_TRUE(WaitPage(Base() + "/article/12"));
  EXPECT_EQ(List()->SelectedItem(), b);
  EXPECT_EQ(common::SinglePersistentInstance().GetValue(table, L"11", L""), L"1");
  EXPECT_EQ(a->Text()->Title()->property("ReadingState").toString(), QString("true"));
  // A row that loses the selection does not get the same state everywhere: row 0 becomes "top"
  // here, row 1 becomes "unclick" further down.
  EXPECT_EQ(a->State(), QString("top"));
  EXPECT_EQ(b->State(), QString("click"));

  // A banner click leaves no entry highlighted and loads the banner's page.
  QTest::mouseClick(page->News()->Top()->Carousel()->Pages()[0], Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  ASSERT_TRUE(WaitPage(Base() + "/banner/1"));
  EXPECT_EQ(List()->SelectedItem(), nullptr);
  EXPECT_EQ(b->State(), QString("unclick"));
  // Article 12 gets its mark by being left for the banner, just as 11 did by being left for 12.
  EXPECT_EQ(common::SinglePersistentInstance().GetValue(table, L"12", L""), L"1");
}

// An outside article opens in the desktop's browser: the view keeps its
// page and never asks for the outside one.
TEST_F(DepthPageTest, OutsideAddressesOpenInTheDesktopsBrowser) {
  ResponseDepthData first;
  // Both articles lie on the same service and differ in the host part, so it is the origin that
  // decides where they open.
  first.added = {Page(21, 100, Base() + "/article/21"), Page(22, 90, Outside() + "/article/22")};
  Deliver(first);
  ASSERT_TRUE(WaitPage(Base() + "/article/21"));
  QTest::mousePress(List()->Items()[1]->Text(), Qt::LeftButton);
  ASSERT_TRUE(WaitGui([&] { return !opened.empty(); }));
  // Comparing the whole vector also proves that the address was opened once.
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl(Outside() + "/article/22")});
  EXPECT_TRUE(Loaded().startsWith(Base() + "/article/21"));
  EXPECT_EQ(BridgeType(), "object");
  // Outside() leads to the same service, so a request by the view for this article would show up
  // in the record.
  EXPECT_EQ(ServiceEnvironment::Service().Requests("/article/22").find("/article/22"), std::string::npos);
}

// The first load picks the top article without the user: an outside one
// opens nothing by itself; its pane shows a notice whose link the user
// clicks to open it, once.
TEST_F(DepthPageTest, AnOutsideTopArticleOpensNothingByItself) {
  ResponseDepthData first;
  first.added = {Page(41, 100, Outside() + "/article/41"), Page(42, 90, Base() + "/article/42")};
  Deliver(first);
  ASSERT_TRUE(WaitGui([&] { return List()->Items().size() == 2; }));
  EXPECT_EQ(List()->SelectedItem(), List()->Items()[0]);
  // findChild also returns hidden widgets, so the notice can be fetched first and its visibility
  // waited for afterwards.
  QWidget* notice = page->Web()->View()->findChild<QWidget*>("OutsideNotice");
  QPushButton* link = page->Web()->View()->findChild<QPushButton*>("OutsideNoticeLink");
  ASSERT_NE(notice, nullptr);
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(WaitGui([&] { return notice->isVisible(); }));
  EXPECT_EQ(link->text(), Outside() + "/article/41");
  EXPECT_TRUE(opened.empty());
  QTest::mouseClick(link, Qt::LeftButton);
  // There is no wait here: the click has to reach openUrl before it returns.
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl(Outside() + "/article/41")});

  // The user's pick of a page of ours replaces the notice.
  QTest::mousePress(List()->Items()[1]->Text(), Qt::LeftButton);
  ASSERT_TRUE(WaitPage(Base() + "/article/42"));
  EXPECT_FALSE(notice->isVisible());
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(ServiceEnvironment::Service().Requests("/article/41").find("/article/41"), std::string::npos);
}

TEST_F(DepthPageTest, RemovingTheOpenArticleEmptiesTheView) {
  ResponseDepthData first;
  first.added = {Page(31, 100, Base() + "/article/31")};
  Deliver(first);
  ASSERT_TRUE(WaitPage(Base() + "/article/31"));
  ResponseDepthData removed;
  removed.removed = {31};
  Deliver(removed);
  // List and view may empty at different moments, so one wait covers both. An empty address and
  // about:blank both count as an emptied view.
  ASSERT_TRUE(WaitGui([&] { return List()->Items().isEmpty() && (Loaded().isEmpty() || Loaded() == "about:blank"); }))
      << Loaded().toStdString();
}

TEST_F(DepthPageTest, TheServiceWorldShowsItsBannersArticlesAndPictures) {
  // Emptied first, because reset(new ...) alone would build the second page while the first still
  // lives and is subscribed.
  page.reset();
  page.reset(new DepthMainWidget(shell::FactoryServices(), nullptr));  // the news service's own publisher
  page->resize(1200, 800);
  page->InitializePlugin();
  page->show();
  page->OnPageShow(true);  // as the main window does: the publisher fetches on Refresh
  PictureCarousel* carousel = page->News()->Top()->Carousel();
  ASSERT_TRUE(WaitGui([&] { return carousel->Pages().size() == 3 && !List()->Items().isEmpty(); }));
  for (CarouselBackImage* banner : carousel->Pages()) {
    EXPECT_TRUE(banner->GetUrl().startsWith(Base() + "/banner/")) << banner->GetUrl().toStdString();
  }
  const QString first = List()->Items()[0]->Text()->GetUrl();
  EXPECT_TRUE(first.startsWith(Base() + "/article/")) << first.toStdString();
  ASSERT_TRUE(WaitPage(first));
  // The pictures come from the service too: the placeholders give way.
  const QRgb placeholder = QPixmap(":/depth/Resources/depth/DethPictureAccount.png").toImage().pixel(10, 10);
  // One pixel at (10, 10) tells the pictures apart, so the service's picture must differ from the
  // placeholder there. The null check comes first, as a null image has no such pixel.
  ASSERT_TRUE(WaitGui([&] {
    const QPixmap shown = carousel->Pages()[0]->Picture()->pixmap(Qt::ReturnByValue);
    return !shown.isNull() && shown.toImage().pixel(10, 10) != placeholder;
  }));
  // The page goes before the publishers it uses; TearDown's own reset() then meets a null pointer.
  page.reset();
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
}

// Font, palette, style and enabled changes still reach QWidget: a font
// change makes the page ask its parent for a new layout.
TEST(DepthPageChanges, FontChangesReachTheWidget) {
  InitGuiThread();
  QWidget parent;
  QVBoxLayout* layout = new QVBoxLayout(&parent);
  DepthMainWidget* depth = new DepthMainWidget(shell::FactoryServices(), &parent);
  layout->addWidget(depth);
  parent.show();
  ASSERT_TRUE(WaitGui([&] { return depth->isVisible(); }));
  // Flushes the events left over from the first show, so that the counter does not take an early
  // LayoutRequest for an effect of the font.
  QCoreApplication::sendPostedEvents();
  struct Counter : QObject {
    int requests = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::LayoutRequest) ++requests;
      // Returning false lets the event go on to the parent; the filter just counts.
      return false;
    }
  } counter;
  parent.installEventFilter(&counter);
  QFont font = depth->font();
  font.setPixelSize(31);
  depth->setFont(font);
  ASSERT_TRUE(WaitGui([&] { return counter.requests > 0; }));
  depth->setEnabled(false);
  EXPECT_FALSE(depth->isEnabled());
}

}  // namespace
