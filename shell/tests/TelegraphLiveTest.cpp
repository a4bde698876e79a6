// The telegraph page on the news service's real publisher against the local
// service: the first poll fills it, a flash the service adds appears with the
// next poll, and a flash it deletes goes; a flash's comment count is the
// comments the client reads and its page shows.  Polls run 50 times faster.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWebFrame>
#include <QWebView>

#include <memory>
#include <mutex>

#include "ShellTestSupport.h"
#include "base/TestHooks.h"
#include "newscenter/NewsCenter.h"
#include "shell/FrameWork.h"
#include "shell/TelegraphRows.h"
#include "shell/TelegraphWidget.h"
#include "shell/TelegraphItems.h"
#include "testsupport/ShownRows.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/LocalService.h"
#include "testsupport/UserSession.h"
#include "usercenter/UserComment.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/web/CWebLocalView.h"
#include "widgets/web/WebWidget.h"
#include "base/ServiceRegistry.h"

using namespace shelltest;
using testsupport::ServiceEnvironment;

namespace {

QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);
constexpr uint32_t kTelegraphUser = 100002;

// The row in the page's view whose text holds `text` (the newest flashes lie
// in the view), or null.
CTelegraphWidgetItem* RowShowing(CTelegraphWidget& page, const QString& text) {
  for (CTelegraphWidgetItem* row : testsupport::RowsInView<CTelegraphWidgetItem>(page.ScrollArea())) {
    if (row->Text()->toPlainText().contains(text)) return row;
  }
  return nullptr;
}

bool Shows(CTelegraphWidget& page, const QString& text) { return RowShowing(page, text) != nullptr; }

int Rows(CTelegraphWidget& page) {
  int n = 0;
  for (int i = 0; i < page.DayCount(); ++i) n += page.DayAt(i)->count;
  return n;
}

// Every comment of an article as the client's comment service reads them,
// page by page; -1 when a page fails.
int CommentsRead(unsigned long article) {
  int count = 0;
  unsigned long maxId = 0;
  for (;;) {
    struct Page {
      std::mutex lock;
      bool done = false;
      int code = -1;
      std::vector<ArticleComment> pinned, list;
    };
    auto page = std::make_shared<Page>();
    typedef std::vector<ArticleComment> Comments;
    GetUserComment()->GetList(article, maxId, [page](AccessError e, Comments pinned, Comments list) {
      std::lock_guard<std::mutex> guard(page->lock);
      page->code = e.code;
      page->pinned = std::move(pinned);
      page->list = std::move(list);
      page->done = true;
    });
    if (!WaitGui([&] {
          std::lock_guard<std::mutex> guard(page->lock);
          return page->done;
        }))
      return -1;
    std::lock_guard<std::mutex> guard(page->lock);
    if (page->code != 0) return -1;
    count += static_cast<int>((maxId == 0 ? page->pinned.size() : 0) + page->list.size());
    if (page->list.empty()) return count;
    maxId = static_cast<unsigned long>(page->list.back().id);
  }
}

// The newest flashes shown, at most `n`.
std::vector<CTelegraphWidgetItem*> FirstRows(CTelegraphWidget& page, int n) {
  std::vector<CTelegraphWidgetItem*> rows = testsupport::RowsInView<CTelegraphWidgetItem>(page.ScrollArea());
  if (static_cast<int>(rows.size()) > n) rows.resize(static_cast<size_t>(n));
  return rows;
}

CWebLocalView* ArticleWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* view = qobject_cast<CWebLocalView*>(w)) return view;
  }
  return nullptr;
}

}  // namespace

TEST(TelegraphLive, FlashesOfTheServiceAppearWithinAPoll) {
  InitGuiThread();
  testsupport::LocalService service;
  ASSERT_TRUE(service.Running());
  service.ApplyToEnvironment();
  std::string body;
  // Only the flashes this test adds: the service's own every-period flash is off.
  ASSERT_EQ(200, service.Http("POST", "/__control/news/config", R"({"period":0})", &body));
  {
    CTelegraphWidget page(shell::FactoryServices(), nullptr);
    page.resize(800, 600);
    page.InitializePlugin();
    page.show();
    ASSERT_TRUE(WaitGui([&] { return Rows(page) > 0; }));
    const int before = Rows(page);
    ASSERT_EQ(200, service.Http("POST", "/__control/news/telegraph",
                                R"({"operation":"add","id":990001,"content":"本地服务新增的一条快讯"})", &body));
    ASSERT_TRUE(WaitGui([&] { return Shows(page, QString::fromUtf8("本地服务新增的一条快讯")); }));
    EXPECT_EQ(before + 1, Rows(page));
    ASSERT_EQ(200, service.Http("POST", "/__control/news/telegraph", R"({"operation":"del","id":990001})", &body));
    ASSERT_TRUE(WaitGui([&] { return !Shows(page, QString::fromUtf8("本地服务新增的一条快讯")); }));
    EXPECT_EQ(before, Rows(page));
  }
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
}

// The page on the program's shared service, with the news world as generated
// (no flash of the period) and its newest flashes shown.
class TelegraphComments : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    testsupport::LocalService& service = ServiceEnvironment::Service();
    service.ApplyToEnvironment();
    ASSERT_TRUE(service.Reset());
    std::string body;
    ASSERT_EQ(200, service.Http("POST", "/__control/news/config", R"({"period":0})", &body));
    page.reset(new CTelegraphWidget(shell::FactoryServices(), nullptr));
    page->resize(800, 600);
    page->InitializePlugin();
    page->show();
    ASSERT_TRUE(WaitGui([&] { return FirstRows(*page, 4).size() == 4; }));
  }
  void TearDown() override {
    page.reset();
    DestroyAllPublisher();
    base::testing::ReopenServiceRegistries();
  }

  std::unique_ptr<CTelegraphWidget> page;
};

// The count a row shows, from the roll and from the counts the publisher asks
// for, is the number of comments the client's comment service lists for the
// flash; one the signed-in user writes raises both by one.
TEST_F(TelegraphComments, ACountIsTheCommentsTheClientReads) {
  int commented = 0;
  for (CTelegraphWidgetItem* row : FirstRows(*page, 4)) {
    SCOPED_TRACE(row->Data().id);
    const int shown = row->CommentNumber()->text().toInt();
    EXPECT_EQ(shown, CommentsRead(static_cast<unsigned long>(row->Data().id)));
    commented += shown > 0;
  }
  EXPECT_GT(commented, 0);

  ASSERT_TRUE(testsupport::SignIn(kTelegraphUser));
  CTelegraphWidgetItem* row = FirstRows(*page, 1).front();
  const int id = row->Data().id;
  const int before = CommentsRead(static_cast<unsigned long>(id));
  auto written = std::make_shared<std::pair<std::mutex, int>>();
  written->second = -1;
  CommentCreateRequest request;
  request.articleid = static_cast<uint32_t>(id);
  request.content = L"这条快讯说得对";
  GetUserComment()->Create(request, [written](AccessError e, ArticleComment) {
    std::lock_guard<std::mutex> guard(written->first);
    written->second = e.code;
  });
  int code = -1;
  ASSERT_TRUE(WaitGui([&] {
    std::lock_guard<std::mutex> guard(written->first);
    code = written->second;
    return code != -1;
  }));
  ASSERT_EQ(0, code);
  // The next poll's counts carry it.
  EXPECT_TRUE(WaitGui([&] { return row->CommentNumber()->text() == QString::number(before + 1); }))
      << row->CommentNumber()->text().toStdString();
  EXPECT_EQ(before + 1, CommentsRead(static_cast<unsigned long>(id)));
}

// A row's read count is the same figure from the roll and from the counts
// the publisher asks for after it: it does not jump at the first answer.
TEST_F(TelegraphComments, AReadCountStaysWhenTheCountsAnswer) {
  testsupport::LocalService& service = ServiceEnvironment::Service();
  std::string body;
  ASSERT_EQ(200, service.Http("POST", "/__control/news/telegraph",
                              R"({"operation":"add","id":799001,"content":"阅读数不跳的快讯"})", &body));
  const QString content = QString::fromUtf8("阅读数不跳的快讯");
  auto row = [&] { return RowShowing(*page, content); };
  ASSERT_TRUE(WaitGui([&] { return row() != nullptr; }));
  const QString shown = row()->ReadNumber()->text();
  const int asked = service.RequestCount("/pc/information/get_count_by_ids");
  // A poll asks again only after the answer before it was taken.
  ASSERT_TRUE(WaitGui([&] { return service.RequestCount("/pc/information/get_count_by_ids") >= asked + 2; }));
  ASSERT_NE(nullptr, row());
  EXPECT_EQ(shown.toStdString(), row()->ReadNumber()->text().toStdString());
}

// A click on a row's comment count opens the flash's page in the article
// window; the page lists as many comments as the row counts.
TEST_F(TelegraphComments, ACountOpensAPageWithThoseComments) {
  int commented = 0;
  for (CTelegraphWidgetItem* row : FirstRows(*page, 3)) {
    SCOPED_TRACE(row->Data().id);
    const QString shown = row->CommentNumber()->text();
    emit row->CommentNumber()->ClickLabel();
    CWebLocalView* view = ArticleWindow();
    ASSERT_NE(nullptr, view);
    WebWidget* web = view->findChild<WebWidget*>();
    ASSERT_NE(nullptr, web);
    const std::string heading = QString::fromUtf8("电报 %1").arg(row->Data().id).toStdString();
    auto onPage = [&](const char* script) {
      QWebFrame* frame = web->findChild<QWebView*>()->page()->mainFrame();
      return frame->evaluateJavaScript(QString::fromUtf8(script)).toString().toStdString();
    };
    ASSERT_TRUE(WaitGui([&] { return onPage("document.getElementById('heading').textContent") == heading; }))
        << web->Url().toStdString();
    EXPECT_EQ(shown.toStdString(), onPage("document.getElementById('comment-count').textContent"));
    EXPECT_EQ(shown.toStdString(), onPage("String(document.querySelectorAll('#comments li.comment').length)"));
    commented += shown.toInt() > 0;
  }
  EXPECT_GT(commented, 0);
}
