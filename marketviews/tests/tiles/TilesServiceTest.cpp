// The tiles and tabs on the news service against the local service: what the
// service names (documents, pages, pictures) is served by that service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include <memory>
#include <string>

#include "shell/ServiceFactories.h"
#include "TileFakes.h"
#include "marketviews/tiles/InformationEssenceTile.h"
#include "marketviews/tiles/PanoramaTelegraph.h"
#include "marketviews/tiles/StockAnnouncementDetail.h"
#include "marketviews/tiles/StockAnnouncementTab.h"
#include "marketviews/tiles/StockNewsTab.h"
#include "newscenter/NewsCenter.h"
#include "testsupport/ShownRows.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/LocalService.h"
#include "widgets/controls/LabelLink.h"

using namespace tiletest;

namespace {

// Holds one local service for the whole test program. googletest owns the environment object, so
// the tests reach the service through the static member and need no pointer to it.
class TilesNewsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    service_.reset(new testsupport::LocalService());
    ASSERT_TRUE(service_->Running());
    // Runs only once the service is known to be up: a failed ASSERT leaves SetUp before this line.
    service_->ApplyToEnvironment();
  }
  void TearDown() override {
    // The publishers go first, while the service still runs, so none is left holding on to a
    // service that has gone.
    DestroyAllPublisher();
    service_.reset();
  }
  static testsupport::LocalService& Service() { return *service_; }

 private:
  static inline std::unique_ptr<testsupport::LocalService> service_;
};

QUORVANE_TEST_ENVIRONMENT(new TilesNewsEnvironment);

// The service's own address, its path, and what it answers there.
struct Answer {
  int status = 0;
  std::string body;
};
// Uses EXPECT, not ASSERT, because googletest's ASSERT macros return without a value and this
// function returns an Answer. Only the path of the address is requested, so a query part would be
// dropped.
Answer Fetch(const QString& address) {
  const QUrl url(address);
  EXPECT_EQ(url.host(), "127.0.0.1");
  EXPECT_EQ(url.port(), TilesNewsEnvironment::Service().Port()) << address.toStdString();
  Answer a;
  a.status = TilesNewsEnvironment::Service().Http("GET", url.path().toStdString(), "", &a.body);
  return a;
}

// The real news services; the current stock, the article window and the
// browser are stand-ins.
struct Real {
  Fakes fakes;
  // Starts from the real factories and overwrites just the four members that would need a trading
  // frame, a window or a browser. The news members stay real, so what the tiles show comes from
  // the local service.
  stock::InfoServices Services() {
    stock::InfoServices s = stock::InfoServicesOf(shell::DataServiceFactories());
    stock::InfoServices f = fakes.Services();
    s.currentStock = f.currentStock;
    s.quotes = f.quotes;
    s.openArticle = f.openArticle;
    s.openUrl = f.openUrl;
    return s;
  }
};

}  // namespace

TEST(TilesOnTheService, ANoticeOpensItsDocumentFromTheService) {
  Real real;
  CStockAnnouncementWidget tab(nullptr, real.Services());
  tab.resize(600, 300);
  tab.show();
  CStockAnnouncementList* list = tab.List();
  real.fakes.current.Set(L"sz000001");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return list->RowCount() >= 10; }));
  QTest::mouseDClick(list->RowAt(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
  CStockAnnouncementDetailWidget* window = list->DetailWindow();
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(window->Content()->CheckLink(), Qt::LeftButton);
  // Has to be an ASSERT: the next line indexes the first element.
  ASSERT_EQ(real.fakes.opened.size(), 1u);
  const Answer pdf = Fetch(real.fakes.opened[0].toString());
  EXPECT_EQ(pdf.status, 200);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test: 0 on a match, npos otherwise.
  EXPECT_EQ(pdf.body.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.body.find("%%EOF"), std::string::npos);
  window->hide();
}

TEST(TilesOnTheService, StockNewsAndEssenceArticlesAreServed) {
  Real real;
  {
    CStockNewsWidget tab(nullptr, real.Services());
    tab.resize(400, 300);
    tab.show();
    real.fakes.current.Set(L"sh600000");
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return tab.List()->ItemCount() > 0; }));
    QTest::mouseDClick(tab.List()->ItemAt(0), Qt::LeftButton);
  }
  {
    CInformationEssenceWidget tile(nullptr, real.Services());
    tile.Construct();
    tile.resize(300, 400);
    tile.show();
    // Showing the bar is what sends the request, and it does nothing before Construct has made the
    // list.
    tile.OnBarShow(true);
    // The first row is null until an update has arrived, and rows are made hidden, so both are
    // checked before the click.
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return tile.List()->ItemAt(0) && tile.List()->ItemAt(0)->isVisible(); }));
    QTest::mouseDClick(tile.List()->ItemAt(0), Qt::LeftButton);
  }
  // One article from each block above. The fakes were declared outside the blocks, so the calls
  // outlast the two widgets that made them.
  ASSERT_EQ(real.fakes.articles.size(), 2u);
  for (const ArticleCall& call : real.fakes.articles) {
    SCOPED_TRACE(call.url.toStdString());
    const Answer page = Fetch(call.url);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<h1 id=\"heading\">"), std::string::npos);
  }
}

TEST(TilesOnTheService, EssencePicturesAreServed) {
  struct Observer : IInformationEssenceObserve {
    void OnUpdate(const std::list<InformationEssence>& list) override {
      // The update may come on another thread while the wait below reads the same string, so both
      // take the lock.
      std::lock_guard<std::mutex> lock(mutex);
      // Keeps the first picture address seen; later updates leave it alone.
      if (!list.empty() && img.isEmpty()) img = QString::fromStdWString(list.front().img);
    }
    std::mutex mutex;
    QString img;
  } observer;
  IInformationEssence* essence = GetInformationEssence();
  essence->Attach(&observer);
  essence->FetchInformationEssence(0, 0, 50);
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    std::lock_guard<std::mutex> lock(observer.mutex);
    return !observer.img.isEmpty();
  }));
  essence->Detach(&observer);
  const Answer picture = Fetch(observer.img);
  EXPECT_EQ(picture.status, 200);
  // The hex escape ends after 89 because P is no hex digit, so the four bytes compared are 0x89,
  // P, N and G.
  EXPECT_EQ(picture.body.rfind("\x89PNG", 0), 0u);
}

TEST(TilesOnTheService, TheFlashTileFillsFromThePublisher) {
  Real real;
  CPanoramaTelegraphWidget tile(nullptr, real.Services());
  tile.resize(320, 400);
  tile.show();
  CPanoramaTelegraphItem* row = nullptr;
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    // The rows are gathered anew at each poll, so the pointer clicked below comes from the last
    // look at the view.
    const auto rows = testsupport::RowsInView<CPanoramaTelegraphItem>(tile.List()->ScrollArea());
    row = rows.empty() ? nullptr : rows.front();
    return row != nullptr;
  }));
  QTest::mouseDClick(row, Qt::LeftButton);
  ASSERT_EQ(real.fakes.articles.size(), 1u);
  EXPECT_EQ(Fetch(real.fakes.articles[0].url).status, 200);
}
