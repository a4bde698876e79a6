// The internal-reference page, its category bar and card lists, offscreen.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QWheelEvent>

#include "ReferenceFakes.h"
#include "ShellTestSupport.h"
#include "shell/FrameWork.h"
#include "news/reference/IRModel.h"
#include "news/reference/IntRefSubjectList.h"
#include "news/reference/InternalReferenceWidget.h"

using namespace shelltest;

namespace {

// Gives each test its own fake services and a freshly built, visible page. The column and
// selection models are reached through Instance() and outlive the page, so their state carries
// over between tests unless it is reset.
class ReferencePageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The looks the client gets from its skin (the cards' click buttons are transparent there).
    const QString skin = ClientSkin();
    ASSERT_FALSE(skin.isEmpty());
    // The style sheet belongs to the whole application, so it is set once for the suite and
    // cleared afterwards to keep it from reaching other suites.
    qApp->setStyleSheet(skin);
  }
  static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }
  void SetUp() override {
    InitGuiThread();
    // Done before the page is built, so that it does not start from the column and row the
    // previous test selected.
    IRSelectionModel::Instance()->setCurrent(0, 0);
    page.reset(new InternalReferenceWidget(services.Over(shell::FactoryServices()), nullptr));
    page->InitializePlugin();
    page->resize(900, 600);
    page->show();
  }
  void TearDown() override { page.reset(); }

  // The page shown with these columns; column 0's first page answered.
  void Show(std::list<ExclusiveColumn> columns, std::list<ExclusiveColumnArticle> first) {
    page->OnPageShow(true);
    ASSERT_FALSE(services.exclusive.columnRequests.empty());
    // Taken now so the wait below compares against the number of columns sent.
    const int n = static_cast<int>(columns.size());
    services.exclusive.AnswerColumns(columns);
    ASSERT_TRUE(WaitGui([&] { return IRModel::Instance()->columnCount() == n; }));
    // With no articles the page request stays unanswered and the last wait ends at once.
    if (!first.empty()) {
      ASSERT_FALSE(services.exclusive.pages.empty());
      services.exclusive.AnswerPage(first);
    }
    const int rows = static_cast<int>(first.size());
    ASSERT_TRUE(WaitGui([&] {
      // At least, not exactly, this many cards: they are made ten at a time and the surplus stays
      // hidden, so the last wanted card must also be unhidden.
      return rows == 0 || (page->Lists()->CurrentList() && page->Lists()->CurrentList()->ItemCount() >= rows &&
                           !page->Lists()->CurrentList()->ItemAt(rows - 1)->isHidden());
    }));
  }
  // Looked up at each call, because choosing another column makes another list current.
  IntRefSubjectList* List() { return page->Lists()->CurrentList(); }
  // A click where the user clicks: the card's own button lies on top.
  void Click(int card) {
    // The point lies well inside a card of 285 by 140 pixels, at half its height.
    QTest::mouseClick(List()->ItemAt(card)->findChild<QPushButton*>("IntRefSubjectItem_ItemButton"), Qt::LeftButton,
                      Qt::NoModifier, QPoint(100, 70));
  }

  // Declared before the page so that it is destroyed after it; the page's services point into this
  // object.
  ReferenceServices services;
  std::unique_ptr<InternalReferenceWidget> page;
};

// Builds articles newest first, one hour apart, with read counts rising from 100. Articles(600,
// 10, 2000000000) ends with id 609, time 1999967600 and 109 reads.
std::list<ExclusiveColumnArticle> Articles(unsigned long firstId, int count, uint64_t newest) {
  std::list<ExclusiveColumnArticle> articles;
  for (int i = 0; i < count; ++i) articles.push_back(Article(firstId + i, newest - 3600 * i, 100 + i));
  return articles;
}

TEST_F(ReferencePageTest, CategoryButtonsFollowTheColumns) {
  // Must match the buttons' own family and pixel size, or the widths measured here would not agree
  // with their minimum widths.
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(18);
  const QFontMetrics metrics(font);
  std::list<ExclusiveColumn> many;
  for (unsigned int i = 0; i < 35; ++i) many.push_back(Column(1000 + i, L"栏目" + std::to_wstring(i)));
  Show(many, {});
  // Called directly so that the bar takes over the new columns before its buttons are inspected.
  page->TitleBar()->updateView();
  int shown = 0;
  for (int i = 0; i < IntRefTitleBar::kButtons; ++i) {
    IntRefTitleButton* button = page->TitleBar()->Button(i);
    shown += button->isHidden() ? 0 : 1;
    EXPECT_GE(button->height(), 29);
    EXPECT_EQ(metrics.horizontalAdvance(button->text()) + 10, button->minimumWidth());
  }
  // Five of the 35 columns get no button, since the bar shows 30 at most.
  EXPECT_EQ(30, shown);
  EXPECT_TRUE(page->TitleBar()->Button(0)->isChecked());

  // A shorter list must also hide the buttons left over from the longer one and leave none of them
  // checked.
  page->OnPageShow(true);
  services.exclusive.AnswerColumns({Column(1, L"早报"), Column(2, L"涨停分析"), Column(3, L"环球市场")});
  ASSERT_TRUE(WaitGui([&] { return IRModel::Instance()->columnCount() == 3; }));
  page->TitleBar()->updateView();
  QApplication::processEvents();
  shown = 0;
  for (int i = 0; i < IntRefTitleBar::kButtons; ++i) {
    IntRefTitleButton* button = page->TitleBar()->Button(i);
    if (!button->isHidden()) ++shown;
    if (i >= 3) {
      EXPECT_FALSE(button->isChecked());
    }
  }
  EXPECT_EQ(3, shown);
  EXPECT_EQ(QString::fromUtf8("涨停分析"), page->TitleBar()->Button(1)->text());
  EXPECT_EQ(metrics.horizontalAdvance(QString::fromUtf8("涨停分析")) + 10,
            page->TitleBar()->Button(1)->minimumWidth());
  // The actual width is known only after the layout has run, hence the processEvents call above.
  EXPECT_GE(page->TitleBar()->Button(1)->width(), page->TitleBar()->Button(1)->minimumWidth());
}

TEST_F(ReferencePageTest, CardsInBatchesOfTenWithTheirTexts) {
  const uint64_t december = China(2018, 12, 5, 9, 30);
  Show({Column(21, L"a")}, Articles(300, 15, december));
  // Fifteen articles take two batches of ten, so 20 cards exist and the last five stay hidden.
  EXPECT_EQ(20, List()->ItemCount());
  int shown = 0;
  for (int i = 0; i < List()->ItemCount(); ++i) shown += List()->ItemAt(i)->isHidden() ? 0 : 1;
  EXPECT_EQ(15, shown);
  IntRefSubjectItem* card = List()->ItemAt(0);
  EXPECT_EQ(QSize(285, 140), card->size());
  EXPECT_EQ("Dec.", card->MonthLabel()->text());
  EXPECT_EQ("05", card->DayLabel()->text());
  EXPECT_EQ("2018-12-05", card->DateLabel()->text());
  EXPECT_EQ(QString::fromUtf8("星期三"), card->WeekLabel()->text());
  EXPECT_EQ("09:30", card->TimeLabel()->text());
  EXPECT_EQ(QString::fromUtf8("阅：100"), card->ReadCountLabel()->text());
  // The icon follows the column's position in the list, not its id 21.
  EXPECT_EQ(0, card->IconIndex());
  // No banner yet: the column's default picture.
  EXPECT_EQ(IntRefSubjectItem::DefaultPicture(21), card->PictureUrl());
  EXPECT_TRUE(card->PictureUrl().endsWith("all_default.png"));

  // This year's date leaves the year out.
  const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(8 * 3600);
  const uint64_t thisYear = China(now.date().year(), 1, 1, 12, 0);
  card->SetTime(thisYear);
  EXPECT_EQ("01-01", card->DateLabel()->text());
  EXPECT_EQ("Jan.", card->MonthLabel()->text());
}

TEST_F(ReferencePageTest, ReadCountTexts) {
  // The cases sit on the edges of the format. Counts below one million are written out; from there
  // on they are cut down to units of ten thousand, so 23456789 becomes 2345, and the figure stops
  // at 9999. The last case is the largest 32-bit unsigned value.
  const std::pair<unsigned int, const char*> cases[] = {
      {0, "阅：0"},           {999999, "阅：999999"},       {1000000, "阅：100w+"},
      {23456789, "阅：2345w+"}, {99999999, "阅：9999w+"},     {100000000, "阅：9999w+"},
      {4294967295u, "阅：9999w+"}};
  for (const auto& c : cases) EXPECT_EQ(QString::fromUtf8(c.second), IntRefSubjectItem::ReadCountText(c.first));
}

TEST_F(ReferencePageTest, DefaultPicturesByColumnId) {
  // Ids 1 and 11 have pictures of their own, while their outer neighbours 0 and 12 fall back to
  // the common one.
  EXPECT_TRUE(IntRefSubjectItem::DefaultPicture(1).endsWith("/column_1_default.png"));
  EXPECT_TRUE(IntRefSubjectItem::DefaultPicture(11).endsWith("/column_11_default.png"));
  EXPECT_TRUE(IntRefSubjectItem::DefaultPicture(12).endsWith("/all_default.png"));
  EXPECT_TRUE(IntRefSubjectItem::DefaultPicture(0).endsWith("/all_default.png"));
  // A QPixmap is null when its path cannot be loaded, so this checks that the resources are really
  // built in, not just that the names are well formed.
  for (unsigned int id : {1u, 2u, 11u, 12u}) EXPECT_FALSE(QPixmap(IntRefSubjectItem::DefaultPicture(id)).isNull());
  for (int i = 0; i <= 10; ++i) {
    EXPECT_FALSE(QPixmap(QString(":/internalreference/Resources/internalreference/column_%1.png").arg(i)).isNull());
  }
}

TEST_F(ReferencePageTest, ColumnOneShowsArticlePicturesAndBannersReplaceDefaults) {
  ExclusiveColumnArticle noPicture = Article(402, 50);
  // Without a picture of its own, an article in column 1 falls back to that column's default.
  noPicture.neican_img.clear();
  Show({Column(1, L"own"), Column(2, L"banner", L"http://127.0.0.1:1/b2.png")}, {Article(401, 60), noPicture});
  EXPECT_EQ("http://127.0.0.1:1/img/401.png", List()->ItemAt(0)->PictureUrl());
  EXPECT_TRUE(List()->ItemAt(1)->PictureUrl().endsWith("column_1_default.png"));
  // Column 2: default until its banner is there.
  page->TitleBar()->Button(1)->click();
  // Goes to the page request that the click on column 2 has just made.
  services.exclusive.AnswerPage({Article(410, 70)});
  // List() may still be null here, so it is tested before it is used.
  ASSERT_TRUE(WaitGui([&] { return List() && List()->ItemCount() > 0 && !List()->ItemAt(0)->isHidden(); }));
  // Two lists now exist, one for each column visited.
  EXPECT_EQ(1, page->Lists()->ListCount() - 1);
  EXPECT_TRUE(List()->ItemAt(0)->PictureUrl().endsWith("column_2_default.png"));
  EXPECT_EQ(1, List()->ItemAt(0)->IconIndex());
  // The one recorded load is column 2's banner; the pictures of column 1's articles were not asked
  // for through this service.
  ASSERT_EQ(1u, services.images.size());
  // Until this answer the card keeps its default; afterwards it shows the loaded file's path
  // instead of the banner's URL.
  services.images[0].callback(true, "/tmp/banner-two.png", services.images[0].info);
  ASSERT_TRUE(WaitGui([&] { return List()->ItemAt(0)->PictureUrl() == "/tmp/banner-two.png"; }));
}

// Clicking the column that is already current requests its changes and fresh read counts. Once the
// changes are answered, the list scrolls to the top and selects card 0, and the detail view
// follows.
TEST_F(ReferencePageTest, ReclickedColumnAsksForChangesThenResetsToTheTopWithCardZeroFramed) {
  Show({Column(31, L"a"), Column(32, L"b")}, Articles(500, 14, 2000000000));
  // Scroll down and pick card 3.
  List()->ScrollArea()->verticalScrollBar()->setValue(200);
  Click(3);
  EXPECT_EQ(3, IRSelectionModel::Instance()->currentRow());
  ASSERT_TRUE(WaitGui([&] { return page->Detail()->CurrentUrl() == "http://127.0.0.1:1/article/503"; }));
  // Counted beforehand, since showing the page may already have made such requests.
  size_t operations = services.exclusive.operations.size();
  page->TitleBar()->Button(0)->click();
  ASSERT_EQ(operations + 1, services.exclusive.operations.size());
  ASSERT_FALSE(services.counts.requests.empty());
  // Counts are asked for ten articles, not for all 14 in the list.
  EXPECT_EQ(10u, services.counts.requests.back().size());
  // An empty operation changes no article, yet the reset to the top still has to follow.
  services.exclusive.AnswerOperation({});
  ASSERT_TRUE(WaitGui([&] { return List()->SelectedItem() == List()->ItemAt(0); }));
  EXPECT_EQ(0, List()->ScrollArea()->verticalScrollBar()->value());
  EXPECT_EQ(0, IRSelectionModel::Instance()->currentRow());
  ASSERT_TRUE(WaitGui([&] { return page->Detail()->CurrentUrl() == "http://127.0.0.1:1/article/500"; }));
  // The frame: 2 px of #012E98 round card 0, card 1 framed in the list's colour.
  const QImage framed = List()->ItemAt(0)->grab().toImage();
  // Samples the left edge at half height and then the top edge at half width, both inside the
  // frame; the point five pixels down lies past it and must have another colour.
  EXPECT_EQ(QColor("#012E98"), framed.pixelColor(1, 70));
  EXPECT_EQ(QColor("#012E98"), framed.pixelColor(142, 1));
  EXPECT_NE(QColor("#012E98"), framed.pixelColor(142, 5));
  EXPECT_EQ(QColor("#1c1e22"), List()->ItemAt(1)->grab().toImage().pixelColor(1, 70));
}

TEST_F(ReferencePageTest, ScrollingNearTheEndAsksOnceUntilAnswered) {
  Show({Column(41, L"a")}, Articles(600, 10, 2000000000));
  QScrollBar* bar = List()->ScrollArea()->verticalScrollBar();
  // The range is known only after layout; it must be large enough for the positions 20 and 5
  // pixels before the end to be distinct from the top.
  ASSERT_TRUE(WaitGui([&] { return bar->maximum() > 100; }));
  const size_t before = services.exclusive.pages.size();
  // Twenty pixels before the end is still too far away to trigger a request.
  bar->setValue(bar->maximum() - 20);
  EXPECT_EQ(before, services.exclusive.pages.size());
  // Three moves within the trigger distance may cause just one request while it is unanswered.
  bar->setValue(bar->maximum() - 5);
  bar->setValue(bar->maximum() - 1);
  bar->setValue(bar->maximum());
  ASSERT_EQ(before + 1, services.exclusive.pages.size());
  EXPECT_TRUE(services.exclusive.pages.back().older);
  // The cursor is the time of the oldest article held: the tenth, nine hours before the newest.
  EXPECT_EQ(2000000000u - 9 * 3600, services.exclusive.pages.back().lastTime);
  const int shortMaximum = bar->maximum();
  // These times are far older than the cursor, so the new articles belong after the ten already
  // shown.
  services.exclusive.AnswerPage(Articles(700, 10, 1000000000));
  ASSERT_TRUE(WaitGui([&] { return List()->ItemCount() == 20 && bar->maximum() > shortMaximum; }));
  EXPECT_EQ(20, List()->ItemCount());
  // The answer has cleared the way, so reaching the new end asks once more.
  bar->setValue(bar->maximum());
  EXPECT_EQ(before + 2, services.exclusive.pages.size());
}

// One card does not fill the page, so the scroll bar cannot move and the wheel itself has to
// trigger the request.
TEST_F(ReferencePageTest, WheelAtTheBottomOfAShortListAsksForOlderArticles) {
  Show({Column(51, L"a")}, Articles(800, 1, 2000000000));
  const size_t before = services.exclusive.pages.size();
  // An angle of 120 is one notch up, which must ask for nothing; minus 120 below is one notch
  // down.
  QWheelEvent up(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  // sendEvent delivers before it returns, so the count can be checked without waiting.
  QApplication::sendEvent(List(), &up);
  EXPECT_EQ(before, services.exclusive.pages.size());
  QWheelEvent down(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(List(), &down);
  EXPECT_EQ(before + 1, services.exclusive.pages.size());
}

TEST_F(ReferencePageTest, ClickingTheSelectedCardAgainEmitsNothing) {
  Show({Column(61, L"a")}, Articles(900, 3, 2000000000));
  int clicks = 0;
  QObject::connect(List(), &IntRefSubjectList::signalNewsItemClicked, [&](const QString&) { ++clicks; });
  // Card 0 is selected from the start, so even the first click on it emits nothing.
  Click(0);
  EXPECT_EQ(0, clicks);
  Click(2);
  EXPECT_EQ(1, clicks);
  Click(2);
  EXPECT_EQ(1, clicks);
}

// The selection has to follow the column's id, not its position, when the columns come back in
// another order.
TEST_F(ReferencePageTest, ShownAgainKeepsTheColumnAndThePage) {
  Show({Column(71, L"a"), Column(72, L"b")}, Articles(1000, 2, 2000000000));
  page->TitleBar()->Button(1)->click();
  services.exclusive.AnswerPage(Articles(1100, 2, 2000000000));
  ASSERT_TRUE(WaitGui([&] { return page->Detail()->CurrentUrl() == "http://127.0.0.1:1/article/1100"; }));
  page->OnPageShow(false);
  const size_t requests = services.exclusive.columnRequests.size();
  page->OnPageShow(true);
  ASSERT_EQ(requests + 1, services.exclusive.columnRequests.size());
  // Column 72 moves from position 1 to position 0.
  services.exclusive.AnswerColumns({Column(72, L"b"), Column(71, L"a")});
  ASSERT_TRUE(WaitGui([&] { return IRSelectionModel::Instance()->currentColumn() == 0; }));
  ASSERT_FALSE(services.exclusive.operations.empty());
  // The change request names the id 72, which shows that the moved column was found again.
  EXPECT_EQ(72u, services.exclusive.operations.back().first);
  services.exclusive.AnswerOperation({});
  ASSERT_TRUE(WaitGui([&] { return page->TitleBar()->Button(0)->isChecked(); }));
  EXPECT_EQ("b", page->TitleBar()->Button(0)->text());
  // The article opened before the page was hidden is still the one in the detail view.
  EXPECT_EQ("http://127.0.0.1:1/article/1100", page->Detail()->CurrentUrl());
}

}  // namespace

namespace {

// The constructor creates no child views; InitializePlugin does, and until then TitleBar() is null
// and updateView() must cope with that.
TEST(ReferencePageBuild, BuiltOnceOnFirstOpenWithItsTimingLine) {
  InitGuiThread();
  // Opened before the page is built, so that the timing line is written to a log the test can
  // read.
  OpenLog();
  InternalReferenceWidget page(shell::FactoryServices(), nullptr);
  EXPECT_EQ(quorvane::MODULE_INTERNAL_REFERENCE, page.GetDescriptor());
  EXPECT_EQ(nullptr, page.TitleBar());
  page.updateView();  // nothing to draw into yet
  page.InitializePlugin();
  ASSERT_NE(nullptr, page.TitleBar());
  EXPECT_TRUE(LogHas(L"专栏页面构造时长:"));
  EXPECT_EQ(3, page.Splitter()->count());
  EXPECT_EQ(225, page.Lists()->minimumWidth());
  EXPECT_EQ(225, page.Detail()->minimumWidth());
  CloseLog();
}

}  // namespace
