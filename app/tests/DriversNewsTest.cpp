// The news driver in the test's own process against the local service: the
// depth callback writes an earlier page's titles as they stand.
#include <gtest/gtest.h>

#include <atomic>

#include "NewsTestSupport.h"
#include "TestDrivers.h"
#include "newscenter/DepthTypes.h"
#include "testsupport/TestEnvironment.h"

using namespace newstest;

namespace {

QUORVANE_TEST_ENVIRONMENT(new testsupport::ServiceEnvironment);
const wchar_t kSeparator[] = L"-------------------------------------------------";

class PageLoaded : public DepthNewsSubscriber {
 public:
  void OnUpdate(int, const ResponseDepthData*) override { ++updates; }
  std::atomic<int> updates{0};
};

QJsonObject Article(int id, const char* title, qint64 score) {
  return QJsonObject{{"type", 2}, {"id", id}, {"title", QString::fromUtf8(title)}, {"sort_score", score}};
}

class DriversNewsTest : public NewsTest {};

}  // namespace

// With a page loaded, the driver's call asks for the one before it; titles
// with percent signs come out unchanged, in the page's order, after the
// separator.
TEST_F(DriversNewsTest, AnEarlierDepthPageIsWrittenTitleByTitleAsText) {
  PageLoaded loaded;
  GetDepthPublisher()->Subscribe(&loaded);
  GetDepthPublisher()->Refresh();
  ASSERT_TRUE(testsupport::WaitFor([&] { return loaded.updates > 0; }));
  const std::wstring titles[] = {L"涨幅 100% 的 %s 与 %n", L"%d%%%ls"};
  const QJsonArray page{Article(990001, "涨幅 100% 的 %s 与 %n", 50), Article(990002, "%d%%%ls", 40)};
  ASSERT_TRUE(ReplyWith(kDepth, Answer(QJsonObject{{"list", page}})));
  const int before = CountInLog(kSeparator);

  test::TestNewsCenter();
  ASSERT_TRUE(testsupport::WaitFor([&] { return CountInLog(L":: " + titles[1] + L"\r\n") == 1; }));
  const std::wstring log = LogText();
  EXPECT_EQ(before + 1, testsupport::CountOf(log, kSeparator));
  size_t at = log.rfind(kSeparator);
  for (const std::wstring& title : titles) {
    const size_t found = log.find(L":: " + title + L"\r\n", at);
    ASSERT_NE(std::wstring::npos, found) << QString::fromStdWString(title).toStdString();
    at = found;
  }
  GetDepthPublisher()->Unsubscribe(&loaded);
}
