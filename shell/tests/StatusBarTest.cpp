// The status bar: its geometry, the index items and their ticker, fed by a
// fake index subject, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QParallelAnimationGroup>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>

#include <new>

#include "ShellTestSupport.h"
#include "testsupport/HostileMarkup.h"
#include "testsupport/ScopedSkin.h"
#include "statusbar/WindowStateBar.h"

using namespace shelltest;

namespace {

// Parses the label's rich text and keeps only the characters, so a figure can be compared without
// the colour markup around it.
QString Plain(QLabel* label) { return QTextDocumentFragment::fromHtml(label->text()).toPlainText(); }

// Each test gets its own fake subject and an initialised but unshown bar; a test sizes and shows
// the bar itself, because showing is what resumes the observer.
class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    // Set before the bar is built from these services, so the bar finds the fixture's fake subject
    // and no real one.
    services.indexMarket = [this] { return &market; };
    bar.reset(new CWindowStateBar(services));
    bar->InitializePlugin();
  }
  void TearDown() override {
    // Destroys the bar while the subject and the services still exist. It does nothing for a test
    // that has already dropped the bar.
    bar.reset();
  }
  // Delivers and waits until the bar has taken the list in.
  void Deliver(const IndexMarketSummaries& list, const QString& code) {
    market.Deliver(list);
    // Delivery is queued, so the items do not exist when Deliver returns from the subject. Callers
    // pass the code of the list's last record.
    ASSERT_TRUE(WaitGui([&] { return bar->Item(code) != nullptr; }));
    QApplication::processEvents();
  }

  // Declared ahead of the bar: members are destroyed in reverse order, so the subject outlives a
  // bar that still observes it.
  FakeIndexMarket market;
  shell::Services services;
  std::unique_ptr<CWindowStateBar> bar;
};

TEST_F(StatusBarTest, BarGeometryAndAPausedObserverAfterInitialisation) {
  EXPECT_EQ(quorvane::MODULE_STATE_BAR, bar->GetDescriptor());
  EXPECT_EQ(bar.get(), bar->PluginWidget());
  EXPECT_EQ(30, bar->height());
  EXPECT_EQ("WindowStateBar", bar->objectName());
  EXPECT_EQ(QSize(30, 30), bar->SearchButton()->size());
  EXPECT_TRUE(market.IsPaused(bar.get()));

  bar->resize(1000, 30);
  bar->show();
  EXPECT_FALSE(market.IsPaused(bar.get()));
  EXPECT_EQ(1, market.fetches);  // nothing cached: the subject fetches at once
  // The button keeps to the right edge: 1000 - 30 = 970.
  EXPECT_EQ(QRect(970, 0, 30, 30), bar->SearchButton()->geometry());
  // No list has arrived yet, so the pixel at half height, well left of the button, shows the bar's
  // bare background.
  const QImage image = bar->grab().toImage();
  EXPECT_EQ(QColor(35, 39, 45), image.pixelColor(200, 15));

  QSignalSpy search(bar.get(), &CWindowStateBar::LanuchGlobalSearch);
  QTest::mouseClick(bar->SearchButton(), Qt::LeftButton);
  EXPECT_EQ(1, search.count());

  bar->hide();
  EXPECT_TRUE(market.IsPaused(bar.get()));
  // A paused bar still shows what the subject fetches for others.
  Deliver({Summary(L"sh000001", L"上证指数", 3234.5, -0.42)}, "sh000001");
}

TEST_F(StatusBarTest, FirstRecordsMakeItemsInListOrderWithNamesTextsAndArrows) {
  // Room for the four items at their full gaps and tickers.
  bar->resize(1400, 30);
  bar->show();
  // An empty list is taken in and makes no item; the first real records after it still have to.
  market.Deliver({});
  QApplication::processEvents();
  EXPECT_EQ(nullptr, bar->Item("sh000001"));

  // One record for each arrow case: a fall, a rise, a change of zero, and a change flagged as
  // missing (the last argument, 2).
  Deliver({Summary(L"sh000001", L"上证指数", 3234.5, -0.42), Summary(L"sz399001", L"深证成指", 10500.126, 1.5),
           Summary(L"sz399006", L"创业板指", 2100, 0), Summary(L"sh000300", L"沪深300", 3900, 0.1, 2)},
          "sh000300");
  CBarItem* sh = bar->Item("sh000001");
  EXPECT_EQ("shangzheng", sh->objectName());
  EXPECT_EQ("shengzheng", bar->Item("sz399001")->objectName());
  EXPECT_EQ("chuangye", bar->Item("sz399006")->objectName());
  EXPECT_TRUE(bar->Item("sh000300")->objectName().isEmpty());
  EXPECT_EQ("WordsLab", sh->NameLabel()->objectName());
  EXPECT_EQ("上证指数", sh->NameLabel()->text());
  EXPECT_EQ("sh000001", sh->Code());

  // Shown at once, without a roll, and fully inside the ticker.
  IndexPanel* panel = sh->Ticker()->Panel(0);
  EXPECT_FALSE(sh->Ticker()->IsRolling());
  EXPECT_EQ("3234.50(-0.42%)", Plain(panel->TextLabel()));
  EXPECT_TRUE(panel->TextLabel()->text().contains("#08f3b3"));
  EXPECT_EQ(QPoint(0, 0), panel->pos());
  EXPECT_LE(QFontMetrics(panel->TextLabel()->font()).horizontalAdvance("3234.50(-0.42%)"), sh->Ticker()->width());
  EXPECT_GE(sh->Ticker()->width(), 160);
  // The second panel is parked one panel height above the visible one, ready to roll in.
  EXPECT_EQ(-panel->height(), sh->Ticker()->Panel(1)->y());

  EXPECT_TRUE(sh->ArrowLabel()->isVisible());
  EXPECT_FALSE(bar->Item("sz399006")->ArrowLabel()->isVisible());  // change 0
  EXPECT_FALSE(bar->Item("sh000300")->ArrowLabel()->isVisible());  // change missing
  EXPECT_TRUE(bar->Item("sz399001")->ArrowLabel()->isVisible());
  // Pixmaps have no comparison by content, so both are turned into images first.
  EXPECT_EQ(QPixmap(":/statebar/Resources/statebar/circle_up.png").toImage(),
            bar->Item("sz399001")->ArrowLabel()->pixmap(Qt::ReturnByValue).toImage());

  // Items sit left to right in list order, 68 px apart, and do not overlap
  // the search button.
  const QRect a = sh->geometry(), b = bar->Item("sz399001")->geometry();
  EXPECT_EQ(68, a.x());
  // QRect::right() is the last column inside the rectangle, so right() + 1 is the first free one
  // and the gap is counted from there.
  EXPECT_EQ(a.right() + 1 + 68, b.x());
  // Maps the column just past the last item into bar coordinates; it may touch the button's left
  // edge but not pass it.
  EXPECT_LT(bar->Item("sh000300")->mapTo(bar.get(), QPoint(bar->Item("sh000300")->width(), 0)).x(),
            bar->SearchButton()->x() + 1);
}

// Short of room the bar shares it out: with room, the items stand 68 px
// apart with 160 px tickers; narrower, the gaps and the tickers' spare room
// go, and at the bar's least width the names are elided.  A figure is
// whole at every width.
TEST_F(StatusBarTest, ShortOfRoomTheGapsGoFirstThenTheNamesNeverAFigure) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  bar->resize(1100, 30);
  bar->show();
  const struct {
    const wchar_t* code;
    const wchar_t* name;
  } indexes[] = {{L"sh000001", L"上证指数"}, {L"sz399001", L"深证成指"}, {L"sz399006", L"创业板指"}};
  // Five-digit values with a change of -10 make long figures, such as 13234.50(-10.00%), so the
  // squeeze is tested with wide text.
  Deliver({Summary(indexes[0].code, indexes[0].name, 13234.5, -10), Summary(indexes[1].code, indexes[1].name, 10500.13, -10),
           Summary(indexes[2].code, indexes[2].name, 12100, -10)},
          "sz399006");
  const struct {
    int width;
    bool full;   // 68 px gaps and 160 px tickers
    bool cut;    // some name elided
  } cases[] = {{1100, true, false}, {700, false, false}, {bar->minimumWidth(), false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    bar->resize(c.width, 30);
    QCoreApplication::processEvents();
    ASSERT_EQ(c.width, bar->width());
    // Starting at -1 makes the first gap the distance from the bar's left edge: an item at x = 68
    // gives 68 - (-1) - 1 = 68.
    int right = -1;
    bool cut = false;
    for (const auto& index : indexes) {
      SCOPED_TRACE(QString::fromWCharArray(index.code).toStdString());
      CBarItem* item = bar->Item(QString::fromWCharArray(index.code));
      RollIndexWidget* ticker = item->Ticker();
      QLabel* figures = ticker->Panel(ticker->VisibleIndex())->TextLabel();
      // Measured in bold, so that the width check also covers figures drawn in bold.
      QFont bold = figures->font();
      bold.setBold(true);
      const int advance = QFontMetrics(bold).horizontalAdvance(Plain(figures));
      EXPECT_LE(advance, ticker->width());
      // Checks where the text itself ends, in bar coordinates: a ticker can be wide enough and
      // still lie partly under the button.
      EXPECT_LE(ticker->mapTo(bar.get(), QPoint(advance, 0)).x(), bar->SearchButton()->x());
      const QString name = Plain(item->NameLabel());
      const QString full = QString::fromWCharArray(index.name);
      // An elided name ends in the ellipsis character U+2026, and what stands before it must be
      // the beginning of the full name.
      EXPECT_TRUE(name == full || (name.endsWith(QChar(0x2026)) && full.startsWith(name.chopped(1))))
          << name.toStdString();
      cut = cut || name != full;
      const int gap = item->x() - right - 1;
      // An equality, so it binds both ways: at 1100 each item has the full gap and ticker, and at
      // the narrower widths each item must have given up at least one of them.
      EXPECT_EQ(c.full, gap == 68 && ticker->width() >= 160) << gap << " " << ticker->width();
      EXPECT_GE(gap, 14);
      right = item->geometry().right();
    }
    // Compared after the loop because one elided name is enough; at the two wider sizes no name
    // may be cut.
    EXPECT_EQ(c.cut, cut);
    EXPECT_LT(right, bar->SearchButton()->x());
  }
}

// Index names come from the service.
TEST_F(StatusBarTest, IndexNamesShowAsTheyReadAndReadNoFile) {
  testsupport::HostileMarkup hostile;
  bar->resize(1200, 30);
  bar->show();
  const std::vector<testsupport::HostileText> texts = hostile.Texts();
  std::vector<std::wstring> codes, names;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The index is appended to the prefix, giving sh000900, sh000901 and so on, so each text has
    // an item of its own.
    codes.push_back(L"sh00090" + std::to_wstring(i));
    names.push_back(texts[i].text.toStdWString());
  }
  IndexMarketSummaries list;
  // A separate loop, run once both vectors have stopped growing, so the c_str() pointers refer to
  // strings that no longer move.
  for (std::size_t i = 0; i < texts.size(); ++i) list.push_back(Summary(codes[i].c_str(), names[i].c_str(), 1000, 0.1));
  Deliver(list, QString::fromStdWString(codes.back()));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].what);
    CBarItem* item = bar->Item(QString::fromStdWString(codes[i]));
    ASSERT_NE(nullptr, item);
    EXPECT_TRUE(testsupport::ShowsAsText(item->NameLabel(), texts[i].text));
  }
  EXPECT_TRUE(fuzz::WidgetsClean(bar.get(), {}));
  EXPECT_FALSE(testsupport::ShowsRed(bar.get()));
}

TEST(IndexPanelText, ValueChangeAndColour) {
  struct Case {
    float last, change;
    unsigned short flags;
    const char* text;
    const char* colour;
  } cases[] = {
      {3234.5f, -0.42f, 0, "3234.50(-0.42%)", "#08f3b3"},
      {10500.126f, 1.5f, 0, "10500.13(1.50%)", "#ff3758"},
      {2100, 0, 0, "2100.00(0.00%)", "#a2a2a2"},
      {3000.5f, 0, 2, "3000.50(--%)", "#a2a2a2"},
      {0, 0.3f, 1, "----.--(0.30%)", "#ff3758"},
      {0, 0, 7, "----.--(--%)", "#a2a2a2"},
  };
  for (const Case& c : cases) {
    const QString html = IndexPanel::Text(c.last, c.change, c.flags);
    EXPECT_EQ(c.text, QTextDocumentFragment::fromHtml(html).toPlainText()) << c.text;
    EXPECT_TRUE(html.contains(QString("color:%1;").arg(c.colour))) << c.text;
  }
}

TEST_F(StatusBarTest, LaterRecordsRollAndWaitForTheRollUnderWay) {
  bar->resize(1200, 30);
  bar->show();
  Deliver({Summary(L"sh000001", L"上证指数", 3000, 0.5)}, "sh000001");
  RollIndexWidget* ticker = bar->Item("sh000001")->Ticker();

  // Two lists back to back: the first starts a roll and the second has to wait, which is the state
  // the next line waits for.
  market.Deliver({Summary(L"sh000001", L"上证指数", 3001, 0.6)});
  market.Deliver({Summary(L"sh000001", L"上证指数", 2990, -0.2)});
  ASSERT_TRUE(WaitGui([&] { return ticker->IsRolling() && ticker->Pending() == 1; }));
  // The panels take turns: 3000 was shown in panel 0, 3001 rolls in on panel 1, and 2990 comes
  // back on panel 0.
  EXPECT_EQ(1, ticker->VisibleIndex());
  EXPECT_EQ("3001.00(0.60%)", Plain(ticker->Panel(1)->TextLabel()));

  ASSERT_TRUE(WaitGui([&] { return !ticker->IsRolling() && ticker->Pending() == 0; }));
  EXPECT_EQ(0, ticker->VisibleIndex());
  EXPECT_EQ("2990.00(-0.20%)", Plain(ticker->Panel(0)->TextLabel()));
  EXPECT_EQ(QPoint(0, 0), ticker->Panel(0)->pos());
  // After the roll the panel that left is back above the ticker, not below it, so the next roll
  // can start from there.
  EXPECT_EQ(QPoint(0, -ticker->Panel(1)->height()), ticker->Panel(1)->pos());
  EXPECT_TRUE(bar->Item("sh000001")->ArrowLabel()->isVisible());

  // The values run from 3000 to 3009; however the rolls fall, the last one delivered must be the
  // one left showing.
  for (int i = 0; i < 10; ++i) market.Deliver({Summary(L"sh000001", L"上证指数", 3000 + i, 0.1)});
  ASSERT_TRUE(WaitGui([&] { return !ticker->IsRolling() && ticker->Pending() == 0; }));
  // Objects handed to deleteLater() go only when their DeferredDelete event is delivered, so those
  // events are sent before the leftover animations are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(ticker->findChildren<QParallelAnimationGroup*>().isEmpty());
  EXPECT_EQ("3009.00(0.10%)", Plain(ticker->Panel(ticker->VisibleIndex())->TextLabel()));
}

// A list queued for a bar that is then destroyed, and a new bar made at its
// address before the list arrives: the new bar never shows it.
TEST_F(StatusBarTest, ListsQueuedForADestroyedBarNeverReachABarMadeAtItsAddress) {
  // The fixture's bar goes first, leaving the two bars built below as the only ones in this test.
  bar.reset();
  // Raw storage, aligned for the class, lets both bars be built in the same place instead of
  // hoping that the heap reuses an address.
  alignas(CWindowStateBar) unsigned char storage[sizeof(CWindowStateBar)];
  auto* old = new (storage) CWindowStateBar(services);
  old->InitializePlugin();
  market.Deliver({Summary(L"sh000001", L"上证指数", 3000, 0.5)});
  // No events are processed between the delivery and this call, so the list is still queued when
  // its bar goes. Placement new needs the explicit destructor call.
  old->~CWindowStateBar();
  // The new bar watches a subject of its own that has nothing to tell.
  FakeIndexMarket silent;
  // The lambda refers to a local subject, so the new bar has to be destroyed before this test
  // returns.
  services.indexMarket = [&] { return &silent; };
  auto* fresh = new (storage) CWindowStateBar(services);
  // Without equal addresses the test would prove nothing, so it stops here if they differ.
  ASSERT_EQ(static_cast<void*>(old), static_cast<void*>(fresh));
  fresh->InitializePlugin();
  // Pushes out what is still posted; a list matched to its receiver by address alone would reach
  // the new bar now.
  QCoreApplication::sendPostedEvents();
  QApplication::processEvents();
  EXPECT_EQ(nullptr, fresh->Item("sh000001"));
  fresh->~CWindowStateBar();
}

}  // namespace

// The skin greys the labels of the three main indexes, and no others.
TEST(StatusBarSkin, MainIndexLabelsAreGreyAndTwelvePixels) {
  const QString skin = ClientSkin();
  ASSERT_FALSE(skin.isEmpty());
  QWidget window;
  // The skin is set on the parent window, and the items pick it up as its children; the window
  // also owns and deletes them.
  window.setStyleSheet(skin);
  struct Case {
    const char* objectName;
    bool styled;
  } cases[] = {{"shangzheng", true}, {"shengzheng", true}, {"chuangye", true}, {"", false}};
  for (const Case& c : cases) {
    CBarItem* item = new CBarItem(&window);
    item->setObjectName(c.objectName);
    item->SetIndexName(QString::fromUtf8("上证指数"));
    // Style sheet rules take effect when a widget is polished, normally on first show. This window
    // is never shown, so item and label are polished by hand before palette and font are read.
    item->ensurePolished();
    item->NameLabel()->ensurePolished();
    const QColor text = item->NameLabel()->palette().color(QPalette::WindowText);
    // Comparing with the flag tests both directions: a row marked false must have neither the grey
    // nor the 12 pixel font.
    EXPECT_EQ(text == QColor("#a2a2a2"), c.styled) << c.objectName;
    EXPECT_EQ(item->NameLabel()->font().pixelSize() == 12, c.styled) << c.objectName;
  }
}
