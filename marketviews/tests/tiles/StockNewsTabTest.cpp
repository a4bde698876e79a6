// The stock-detail page's news tab, offscreen, on fake services.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QWheelEvent>

#include <memory>

#include "TileFakes.h"
#include "marketviews/tiles/StockNewsTab.h"

using namespace tiletest;

namespace {

// One op value serves as creation time, operation time and the tail of the URL, so a test can tell
// from the opened address which entry was used: op 2000 gives an address ending in 2000.
StockNewsEntry Entry(int type, int column, unsigned long long op, const std::wstring& title = L"title",
                     const std::wstring& brief = L"brief") {
  StockNewsEntry e;
  e.type = type;
  e.column_id = column;
  e.title = title;
  e.brief = brief;
  e.ctime = op;
  e.operation_time = op;
  e.showurl = L"http://127.0.0.1/news/" + std::to_wstring(op);
  return e;
}

// The key names the stock or plate that the page answers for. The tab tells a late page from a
// current one by it.
StockNewsInfo NewsPage(const std::wstring& key, std::list<StockNewsEntry> entries) { return StockNewsInfo{key, entries}; }

// Each test starts with a shown tab of 400 by 300, since a hidden tab leaves its list empty until
// the next showing. The small height also lets twenty entries overflow, which the scrolling test
// needs.
class NewsTab : public ::testing::Test {
 protected:
  void SetUp() override {
    tab.reset(new CStockNewsWidget(nullptr, fakes.Services()));
    tab->resize(400, 300);
    tab->show();
    list = tab->List();
  }
  // Members are destroyed in reverse order of declaration, so this must stay above tab: the
  // callables from Services() hold a pointer to it.
  Fakes fakes;  // outlives the tab, which leaves the fakes when it goes
  std::unique_ptr<CStockNewsWidget> tab;
  CStockNewsList* list = nullptr;
};

}  // namespace

TEST_F(NewsTab, FollowsTheCurrentStockOrPlateAndDropsLateAnswers) {
  EXPECT_TRUE(list->NoticeShown());
  EXPECT_EQ(list->findChild<QLabel*>("CStockNewsList_NoticeLabel")->text(), QString::fromUtf8("暂无资讯"));
  fakes.current.Set(L"sz000001");
  fakes.current.Set(L"bk0475");
  // Each Set notifies the tab before it returns, so both requests are already recorded here.
  ASSERT_EQ(fakes.news.requests.size(), 2u);
  EXPECT_EQ(fakes.news.requests[0], (NewsRequest{1, L"sz000001", 0, 0, 20}));
  // A plate is asked for with type 2 and a stock with type 1. A first page carries cursor 0 and
  // refresh type 0, while following pages carry the last entry's cursor and refresh type 1.
  EXPECT_EQ(fakes.news.requests[1], (NewsRequest{2, L"bk0475", 0, 0, 20}));
  EXPECT_TRUE(list->NoticeShown());

  fakes.news.Deliver(NewsPage(L"sz000001", {Entry(-1, 0, 500)}));  // the previous stock's
  EXPECT_TRUE(list->NoticeShown());
  EXPECT_EQ(list->ItemCount(), 0);
  fakes.news.Deliver(NewsPage(L"bk0475", {Entry(-1, 0, 400)}));
  EXPECT_FALSE(list->NoticeShown());
  EXPECT_EQ(list->ItemCount(), 1);
}

TEST_F(NewsTab, PagesOfNothingShownChainOnUntilTheCursorStops) {
  fakes.current.Set(L"sh600000");
  // Only type-1 entries: the next page is asked at once with the last one's cursor.
  fakes.news.Deliver(NewsPage(L"sh600000", {Entry(1, 0, 900), Entry(1, 0, 800)}));
  // An ASSERT, because the next line indexes the second request and must not run without it.
  ASSERT_EQ(fakes.news.requests.size(), 2u);
  EXPECT_EQ(fakes.news.requests[1], (NewsRequest{1, L"sh600000", 800, 1, 20}));
  EXPECT_TRUE(list->NoticeShown());
  // The same cursor again, or none: the chain ends.
  fakes.news.Deliver(NewsPage(L"sh600000", {Entry(1, 0, 850), Entry(1, 0, 800)}));
  // The page before ended on 800, the cursor already asked with, and this one ends on 0. Neither
  // may add a request, so the count stays at 2 and paging is free again.
  fakes.news.Deliver(NewsPage(L"sh600000", {Entry(1, 0, 0)}));
  EXPECT_EQ(fakes.news.requests.size(), 2u);
  EXPECT_FALSE(list->RequestInFlight());
  EXPECT_TRUE(list->NoticeShown());
}

TEST_F(NewsTab, ScrollsWithinTheGuardSendOneRequest) {
  fakes.current.Set(L"sh600000");
  std::list<StockNewsEntry> page;
  // Operation times run from 1000 down to 981, so the next page must be asked for with cursor 981.
  for (int i = 0; i < 20; ++i) page.push_back(Entry(-1, 0, 1000 - i));
  fakes.news.Deliver(NewsPage(L"sh600000", page));
  // The scroll range is only known once the rows are laid out, so wait for it. A maximum above 10
  // keeps the positions used below, such as maximum - 2, well away from the top.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return list->ScrollBar()->maximum() > 10; }));
  const size_t before = fakes.news.requests.size();
  list->ScrollBar()->setValue(list->ScrollBar()->maximum() - 2);
  // Both moves land near the bottom while no answer has come, so together they may add only one
  // request.
  list->ScrollBar()->setValue(list->ScrollBar()->maximum());
  ASSERT_EQ(fakes.news.requests.size(), before + 1);
  EXPECT_EQ(fakes.news.requests.back(), (NewsRequest{1, L"sh600000", 981, 1, 20}));
  // No answer: the guard frees paging after 4000 ms (scaled).
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return !list->RequestInFlight(); }));
  // The bar already stands at its maximum, and setting an unchanged value emits no signal. Moving
  // to maximum - 1 is a real change that can start paging again.
  list->ScrollBar()->setValue(list->ScrollBar()->maximum() - 1);
  EXPECT_EQ(fakes.news.requests.size(), before + 2);

  // A further page is appended after the first.
  fakes.news.Deliver(NewsPage(L"sh600000", {Entry(2, -1, 970, L"depth article")}));
  // The first page filled rows 0 to 19, so the new entry becomes row 20. Type 2 with column -1
  // shows its title, which is why the marker text is passed as the title.
  EXPECT_EQ(list->ItemCount(), 21);
  EXPECT_TRUE(list->ItemAt(20)->ContentLabel()->text().contains("depth article"));
}

TEST_F(NewsTab, EntriesShowTheirKindIconAndText) {
  struct Case {
    int type, column;
    int kind;  // 0: not shown
    // Either of Entry's default texts, which tells whether the label was filled from the brief or
    // from the title.
    const char* text;
  } cases[] = {
      {-1, 0, 1, "brief"},
      {2, -1, 2, "title"},
      {2, 7, 3, "title"},
      {3, 0, 3, "title"},
      {1, 0, 0, nullptr},
      {4, -1, 0, nullptr},
  };
  fakes.current.Set(L"sz000002");
  std::list<StockNewsEntry> page;
  unsigned long long op = 2000;
  // Operation times fall by one per entry: the first case gets 2000, the sixth 1995 and the link
  // entry after the loop 1994.
  for (const Case& c : cases) page.push_back(Entry(c.type, c.column, op--));
  page.push_back(Entry(-1, 0, op--, L"t", L"<a href=\"http://x.cn\">link</a>"));
  fakes.news.Deliver(NewsPage(L"sz000002", page));
  int row = 0;
  for (const Case& c : cases) {
    // Entries that are not shown take no row, so row moves on only for shown ones. It ends at 4,
    // the index of the link entry, which makes the count 5.
    if (!c.kind) continue;
    SCOPED_TRACE(row);
    CStockNewsItem* item = list->ItemAt(row++);
    EXPECT_EQ(item->IconKind(), c.kind);
    EXPECT_FALSE(item->IconLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(item->ContentLabel()->text(), QString::fromUtf8(c.text));
  }
  EXPECT_EQ(list->ItemCount(), row + 1);
  CStockNewsItem* last = list->ItemAt(row);
  EXPECT_EQ(last->ContentLabel()->text(), "<a href=\"http://x.cn\">link</a>");
  EXPECT_EQ(list->ItemAt(0)->DateLabel()->text(), "1970.01.01");

  QTest::mouseDClick(list->ItemAt(0), Qt::LeftButton);
  ASSERT_EQ(fakes.articles.size(), 1u);
  EXPECT_EQ(fakes.articles[0].url, "http://127.0.0.1/news/2000");
  // Time 2000 is 33 minutes 20 seconds after the epoch, which is 08:33 at UTC+8.
  EXPECT_EQ(fakes.articles[0].time, "1970-01-01  08:33");
}

TEST(NewsTabHidden, PagesThatCameWhileHiddenShowOnTheNextShowing) {
  Fakes fakes;
  CStockNewsWidget tab(nullptr, fakes.Services());
  fakes.current.Set(L"sh600000");
  // Both types are kinds the list shows, so the page must yield two rows once the tab is visible.
  fakes.news.Deliver(NewsPage(L"sh600000", {Entry(-1, 0, 5), Entry(3, 0, 4)}));
  EXPECT_EQ(tab.List()->ItemCount(), 0);
  tab.show();
  EXPECT_EQ(tab.List()->ItemCount(), 2);
}

// An entry's text is escaped before the label reads it: no spelling of an
// attribute (upper case, blanks, a bare name) makes a link, and only a plain
// web link stays one (shown; the tab opens none).
TEST(StockNewsItem, TextIsEscapedAndOnlyPlainWebLinksStay) {
  struct Case {
    const wchar_t* text;
    const char* markup;
  } cases[] = {
      {L"<a HREF=\"file:///etc/passwd\">a</a>", "&lt;a HREF=&quot;file:///etc/passwd&quot;&gt;a&lt;/a&gt;"},
      {L"<a href =\"file:///x\">b</a>", "&lt;a href =&quot;file:///x&quot;&gt;b&lt;/a&gt;"},
      {L"<a href>c</a>", "&lt;a href&gt;c&lt;/a&gt;"},
      {L"<a Href=x>d</a>", "&lt;a Href=x&gt;d&lt;/a&gt;"},
      {L"<img src=\"/usr/share/pixmaps/x.png\">", "&lt;img src=&quot;/usr/share/pixmaps/x.png&quot;&gt;"},
      {L"3<4 & 5>2", "3&lt;4 &amp; 5&gt;2"},
      {L"<a href=\"https://127.0.0.1/n\">n</a>", "<a href=\"https://127.0.0.1/n\">n</a>"},
  };
  Fakes fakes;
  CStockNewsItem item(fakes.Services(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromWCharArray(c.text).toStdString());
    item.SetText(c.text);
    QLabel* label = item.ContentLabel();
    EXPECT_EQ(label->text(), QString::fromUtf8(c.markup));
    // With plain text the label would show the escapes literally; as rich text, &lt; is drawn as a
    // less-than sign again.
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    QTextDocument document;
    // Parsing the text as HTML checks what it really turns into, beyond the string comparison: no
    // fragment may be an image, and an anchor may only carry the one allowed address.
    document.setHtml(label->text());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        EXPECT_FALSE(format.isImageFormat());
        if (format.isAnchor()) {
          EXPECT_EQ(format.anchorHref(), "https://127.0.0.1/n");
        }
      }
    }
  }
}
