// The announcement marks on the news service against the local service: the
// notices of the shown stock become diamonds, and the pages they name are
// served by that service.
#include <gtest/gtest.h>

#include <QUrl>

#include <memory>
#include <string>

#include "HostFakes.h"
#include "marketviews/hosts/InformationMime.h"
#include "newscenter/NewsCenter.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/LocalService.h"

using namespace hosttest;

namespace {

// Runs one local service for the whole test program; googletest calls SetUp before the first test
// and TearDown after the last.
class NewsServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    service_.reset(new testsupport::LocalService());
    ASSERT_TRUE(service_->Running());
    service_->ApplyToEnvironment();
  }
  void TearDown() override {
    // The publishers go first, while the service they talk to is still running.
    DestroyAllPublisher();
    service_.reset();
  }
  static testsupport::LocalService& Service() { return *service_; }

 private:
  // Static because googletest owns the environment object and tests reach the service through the
  // class.
  static inline std::unique_ptr<testsupport::LocalService> service_;
};

QUORVANE_TEST_ENVIRONMENT(new NewsServiceEnvironment);

TEST(HostsOnTheService, NoticesShowAsDiamondsAndTheirPagesAreServed) {
  // Key 0 of the fixture's 360 bars is 2017-02-23.
  struct RealMines : KHost {
    // This function runs inside KHost's constructor, so the real news service is in place before
    // the widget is built. The other services stay fakes.
    RealMines() : KHost(360, 880, [](HostsFakes& f) {
      stock::ChartHostServices s = f.Services();
      s.landMines = [] { return GetStockLandMine(); };
      // Moves the latest trading day to the newest bar, so the notices asked for overlap the bars
      // shown.
      f.latest = 20170223;
      return s;
    }) {}
  } h;
  // Waiting for a non-empty list also keeps the loop below from passing with nothing to check.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !h.widget->Marks()->LandMines().list.empty(); }));
  h.plot->replot();
  EXPECT_FALSE(h.widget->Marks()->Marks().isEmpty());
  const StockLandMine& record = h.widget->Marks()->LandMines();
  EXPECT_EQ(L"sh600000", record.stock);
  for (const StockLandMineEntry& e : record.list) {
    const QUrl url(QString::fromStdWString(e.url));
    SCOPED_TRACE(url.toString().toStdString());
    ASSERT_EQ("127.0.0.1", url.host());
    ASSERT_EQ(NewsServiceEnvironment::Service().Port(), url.port());
    std::string body;
    EXPECT_EQ(200, NewsServiceEnvironment::Service().Http("GET", url.path().toStdString(), "", &body));
    EXPECT_NE(std::string::npos, body.find("风险提示 " + QString::fromStdWString(e.id).toStdString()));
  }
}

}  // namespace
