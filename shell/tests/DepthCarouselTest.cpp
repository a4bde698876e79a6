// The banner carousel, offscreen (the 7 s rotation runs under QUORVANE_TIME_SCALE).
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "news/depth/PictureCarousel.h"

using namespace shelltest;

namespace {

// Feeds banners to a carousel of 450 x 300 pixels and reads back the order and x of its pages, the
// lit dot and the current index. Banners() builds numbered entries ("B0", "B1" and so on), so
// titles tell the pages apart, and another tag tells a new set from the old one. Slides are
// animated and run on the event loop: a test starts one by arrow or timer, waits with WaitIdleAt()
// and only then checks the resting positions. The rotation timer would disturb some checks, so
// those tests block its signals or stretch its interval.
std::list<DepthBannerItem> Banners(int n, const std::wstring& tag = L"B") {
  std::list<DepthBannerItem> banners;
  for (int i = 0; i < n; ++i) {
    DepthBannerItem banner;
    banner.title = tag + std::to_wstring(i);
    banner.jump = L"http://127.0.0.1:9/banner/" + tag + std::to_wstring(i);
    banners.push_back(banner);
  }
  return banners;
}

class CarouselTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    carousel.reset(new PictureCarousel(nullptr));
    // A hidden carousel stops its rotation, so the timer tests depend on it being shown.
    carousel->show();
  }
  // The page titles in sliding order and the x of each.
  std::vector<std::pair<QString, int>> Pages() const {
    std::vector<std::pair<QString, int>> pages;
    for (CarouselBackImage* page : carousel->Pages()) pages.emplace_back(page->GetTitle(), page->x());
    return pages;
  }
  // Finds the lit dot by the end of its image name and returns its id, or -1 when none is lit. A
  // second lit dot fails the test inside the loop.
  int LitDot() const {
    int lit = -1;
    for (CarouseSwitch* dot : carousel->Switches()) {
      if (dot->Image().endsWith("/carouse_button.png")) {
        EXPECT_EQ(lit, -1) << "one dot lit";
        lit = dot->Id();
      }
    }
    return lit;
  }
  bool WaitIdleAt(int current) {
    // Being idle is not enough, since the carousel is also idle before a slide starts; the index
    // tells that the right slide has ended. Page positions are settled only when all three hold.
    return WaitGui([&] { return carousel->IsIdle() && CarouselSlideIdle() && carousel->Current() == current; });
  }

  std::unique_ptr<PictureCarousel> carousel;
};

TEST_F(CarouselTest, Geometry) {
  EXPECT_EQ(carousel->size(), QSize(450, 300));
  EXPECT_EQ(carousel->LeftButton()->geometry(), QRect(5, 127, 38, 46));
  // The arrows mirror each other: 450 - 38 - 5 gives x 407, and (300 - 46) / 2 gives y 127 for
  // both. The strip ends at the lower edge, 212 + 88 = 300.
  EXPECT_EQ(carousel->RightButton()->geometry(), QRect(407, 127, 38, 46));
  EXPECT_EQ(carousel->Strip()->geometry(), QRect(0, 212, 450, 88));
  EXPECT_EQ(carousel->Caption()->size(), QSize(422, 54));
  EXPECT_EQ(carousel->Timer()->interval(), 70);  // 7000 ms scaled by 0.01
}

TEST_F(CarouselTest, OneBannerNeverMoves) {
  carousel->SetData(Banners(1));
  EXPECT_EQ(LitDot(), 0);
  EXPECT_EQ(carousel->Caption()->text(), QString("B0"));
  carousel->RightClickSlots(true);
  carousel->LeftClickSlots(true);
  // Calls the timer's slot directly, so the test need not wait for a turn. Neither arrow nor the
  // timer may start a slide with a single page.
  carousel->CarouseTimerSlots();
  EXPECT_EQ(Pages(), (std::vector<std::pair<QString, int>>{{"B0", 0}}));
  EXPECT_TRUE(carousel->IsIdle());
}

TEST_F(CarouselTest, TimerWalksRoundInSlowSlides) {
  carousel->SetData(Banners(3));
  EXPECT_EQ(Pages(), (std::vector<std::pair<QString, int>>{{"B0", 0}, {"B1", 450}, {"B2", 900}}));
  for (int expected : {1, 2, 0}) {
    // Waits for the slide to start before asking for its duration; the rotation pauses for 70 ms
    // between slides that last only 8 ms.
    ASSERT_TRUE(WaitGui([&] { return !carousel->IsIdle(); })) << expected;
    EXPECT_EQ(carousel->SlideDuration(), 8);  // 800 ms scaled by 0.01
    EXPECT_FALSE(CarouselSlideIdle());
    ASSERT_TRUE(WaitIdleAt(expected));
    EXPECT_EQ(LitDot(), expected);
    EXPECT_EQ(carousel->Caption()->text(), QString("B%1").arg(expected));
  }
  // After the wrap the pages are in their first order again.
  EXPECT_EQ(Pages(), (std::vector<std::pair<QString, int>>{{"B0", 0}, {"B1", 450}, {"B2", 900}}));
}

// Hidden (its page or the window), it stops turning at the next turn and
// goes on once shown again.
TEST_F(CarouselTest, HiddenItStopsTurningAndGoesOnWhenShown) {
  carousel->SetData(Banners(3));
  carousel->hide();
  // Hiding does not stop the timer at once. It stops when it next fires and finds the carousel
  // hidden, which is why this is a wait.
  ASSERT_TRUE(WaitGui([&] { return !carousel->Timer()->isActive(); }));
  EXPECT_EQ(carousel->Current(), 0);
  EXPECT_TRUE(carousel->IsIdle());
  carousel->show();
  // Showing starts the timer again immediately, so there is no wait here. The next picture is 1:
  // the place was kept while hidden.
  EXPECT_TRUE(carousel->Timer()->isActive());
  ASSERT_TRUE(WaitIdleAt(1));
}

TEST_F(CarouselTest, ArrowsSlideFastAndDotsJump) {
  // Only the arrows move it here: every rebuild and slide restarts the
  // rotation, which on a loaded machine could slide on before a check.
  const QSignalBlocker noRotation(carousel->Timer());
  carousel->SetData(Banners(3));
  carousel->LeftClickSlots(true);  // the last picture comes in from the left
  EXPECT_EQ(carousel->SlideDuration(), 2);  // 200 ms scaled by 0.01
  ASSERT_TRUE(WaitIdleAt(2));
  // At rest each page lies at (its index - current) * 450, so with picture 2 current B0 is at (0 -
  // 2) * 450 = -900.
  EXPECT_EQ(Pages(), (std::vector<std::pair<QString, int>>{{"B0", -900}, {"B1", -450}, {"B2", 0}}));
  EXPECT_EQ(LitDot(), 2);

  // A dot click during a slide does nothing.
  QTest::mouseClick(carousel->RightButton(), Qt::LeftButton);
  ASSERT_FALSE(carousel->IsIdle());
  QTest::mousePress(carousel->Switches()[1], Qt::LeftButton);
  // Ends at 0, where the right arrow leads from 2. Had the press on dot 1 counted, the index would
  // be 1.
  ASSERT_TRUE(WaitIdleAt(0));
  EXPECT_EQ(Pages(), (std::vector<std::pair<QString, int>>{{"B0", 0}, {"B1", 450}, {"B2", 900}}));

  // Idle: dot 2 shows picture 2 at once; a left click then brings picture 1.
  QTest::mousePress(carousel->Switches()[2], Qt::LeftButton);
  // Dots act on the mouse press and without a slide, so the result is checked with no wait.
  EXPECT_EQ(carousel->Current(), 2);
  EXPECT_EQ(Pages(), (std::vector<std::pair<QString, int>>{{"B0", -900}, {"B1", -450}, {"B2", 0}}));
  EXPECT_EQ(LitDot(), 2);
  carousel->LeftClickSlots(true);
  ASSERT_TRUE(WaitIdleAt(1));
  EXPECT_EQ(Pages(), (std::vector<std::pair<QString, int>>{{"B0", -450}, {"B1", 0}, {"B2", 450}}));
}

TEST_F(CarouselTest, NewBannersDuringASlideApplyAfterIt) {
  // Applying the new banners restarts the rotation; it must not slide on
  // before the check.
  const QSignalBlocker noRotation(carousel->Timer());
  carousel->SetData(Banners(3));
  carousel->RightClickSlots(true);
  carousel->SetData(Banners(2, L"N"));
  EXPECT_TRUE(carousel->HasPending());
  // The three old pages stay until their slide has ended; replacing them earlier would pull them
  // out from under the animation.
  EXPECT_EQ(carousel->Pages().size(), 3u);
  // Asks for the page count as well, because the carousel may be idle for a moment before the new
  // set is in place.
  ASSERT_TRUE(WaitGui([&] { return carousel->IsIdle() && carousel->Pages().size() == 2; }));
  EXPECT_EQ(Pages(), (std::vector<std::pair<QString, int>>{{"N0", 0}, {"N1", 450}}));
  // The interrupted slide was heading for picture 1, yet a new set starts from its first picture.
  EXPECT_EQ(carousel->Current(), 0);
  EXPECT_EQ(LitDot(), 0);
  EXPECT_EQ(carousel->Switches().size(), 2);
  EXPECT_FALSE(carousel->HasPending());
}

TEST_F(CarouselTest, ClickOnAPictureReportsItsAddress) {
  std::list<DepthBannerItem> banners = Banners(2);
  banners.back().jump.clear();
  // An hour between turns keeps the first page in place during the clicks. It is set before
  // SetData(), which starts the rotation.
  carousel->Timer()->setInterval(3600000);
  carousel->SetData(banners);
  QSignalSpy spy(carousel.get(), &PictureCarousel::ClickPicture);
  // The point (100, 100) is clear of the arrows, which begin at y 127, and of the strip at y 212,
  // so the click belongs to the picture.
  QTest::mouseClick(carousel->Pages()[0], Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy[0][0].toString(), QString("http://127.0.0.1:9/banner/B0"));
  QTest::mouseClick(carousel->Pages()[1], Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(spy.size(), 1) << "no address: no click";
}

TEST_F(CarouselTest, CaptionShowsTheServerTitleAsText) {
  const QString markup = "<img src=x>";
  // ElideCaption() also sets the caption's format and alignment. A text that fits comes back
  // unchanged and is shown as plain text, so its markup is not interpreted.
  EXPECT_EQ(carousel->ElideCaption(markup), markup);
  EXPECT_EQ(carousel->Caption()->textFormat(), Qt::PlainText);
  EXPECT_EQ(carousel->Caption()->alignment(), Qt::AlignHCenter | Qt::AlignBottom);

  QFont font("微软雅黑");
  font.setPixelSize(20);
  const QFontMetrics metrics(font);
  // Grown beyond 900 pixels, so it must be cut to the 824 allowed for two lines, 20 less than
  // twice the caption's width of 422. The leading tag shows whether the rich text form escapes the
  // title.
  QString longTitle = "<b>";
  while (metrics.horizontalAdvance(longTitle) <= 900) longTitle += QString::fromUtf8("深度文章标题");
  const QString shown = carousel->ElideCaption(longTitle);
  EXPECT_EQ(carousel->Caption()->textFormat(), Qt::RichText);
  EXPECT_EQ(carousel->Caption()->alignment(), Qt::AlignCenter);
  ASSERT_TRUE(shown.startsWith("<p style='line-height:26px'>&lt;b&gt;")) << shown.toStdString();
  // The title is cut first and escaped afterwards. The other way round, the width would count the
  // letters of "&lt;" and the cut could fall inside it.
  const QString elided = metrics.elidedText(longTitle, Qt::ElideRight, 824);
  EXPECT_EQ(shown, QString("<p style='line-height:26px'>%1</p>").arg(elided.toHtmlEscaped()));
  EXPECT_LE(metrics.horizontalAdvance(elided), 824);
}

}  // namespace
