// The announcement tab and the announcement window, offscreen, on fake services.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "TileFakes.h"
#include "marketviews/tiles/StockAnnouncementDetail.h"
#include "marketviews/tiles/StockAnnouncementTab.h"
#include "widgets/controls/LabelLink.h"
#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "testsupport/HostileMarkup.h"
#include "testsupport/QtWait.h"
#include "testsupport/ScopedSkin.h"
#include "testsupport/TestEnv.h"
#include "../MarkupPicture.h"

using namespace tiletest;

namespace {

using charvellatest::RedPictureMarkup;
using charvellatest::ShowsRed;

// An omitted or zero time becomes 2026-12-17 09:30 in China, and an empty title becomes one built
// from the id, so a test that needs an empty title has to clear it afterwards. Title, brief and
// address all carry the id yet differ in wording: for id b the brief is "摘要 b" and the address
// ends in /notice/b.pdf, which lets a check tell which field and which announcement a label shows.
StockAnnouncementEntry Notice(const std::wstring& id, unsigned long long time = 0, const std::wstring& title = L"") {
  StockAnnouncementEntry e;
  e.hashid = id;
  e.title = title.empty() ? L"公告 " + id : title;
  e.brief = L"摘要 " + id;
  e.url = L"http://127.0.0.1:1/notice/" + id + L".pdf";
  e.publish_time = time ? time : China(2026, 12, 17, 9, 30);
  return e;
}

// Keeps the order of the ids, which the tests treat as the order of the server's answer, newest
// first.
std::list<StockAnnouncementEntry> Notices(std::initializer_list<const wchar_t*> ids) {
  std::list<StockAnnouncementEntry> list;
  for (const wchar_t* id : ids) list.push_back(Notice(id));
  return list;
}

// Reads the ids back from the row widgets, not from the list's stored data, so it proves what is
// laid out. Each row gives its left id and then its right one; an empty right id is a blank half
// and is left out.
std::vector<std::wstring> Shown(CStockAnnouncementList* list) {
  std::vector<std::wstring> ids;
  for (int i = 0; i < list->RowCount(); ++i) {
    CStockAnnouncementItem* row = list->RowAt(i);
    // isVisibleTo asks whether the row would show if the list did, so rows hidden on purpose are
    // passed over whatever the state of the window around them.
    if (!row->isVisibleTo(list)) continue;
    ids.push_back(row->LeftHashId());
    if (!row->RightHashId().empty()) ids.push_back(row->RightHashId());
  }
  return ids;
}

// The title and date labels of the shown announcements, in their order.
std::vector<std::pair<QLabel*, QLabel*>> ShownLabels(CStockAnnouncementList* list) {
  std::vector<std::pair<QLabel*, QLabel*>> labels;
  for (int i = 0; i < list->RowCount(); ++i) {
    CStockAnnouncementItem* row = list->RowAt(i);
    if (!row->isVisibleTo(list)) continue;
    labels.emplace_back(row->LeftTitleLabel(), row->LeftDateLabel());
    // A row in its one-announcement form gives just the left pair, since its right labels are
    // hidden.
    if (!row->Single() && !row->RightHashId().empty())
      labels.emplace_back(row->RightTitleLabel(), row->RightDateLabel());
  }
  return labels;
}

// Each test gets a fresh tab on its own fakes. Tests drive it by setting the current stock or
// turning the wheel, look at the request this leaves in the fake, and then hand over an answer
// with Deliver.
class AnnouncementTab : public ::testing::Test {
 protected:
  void SetUp() override {
    tab.reset(new CStockAnnouncementWidget(nullptr, fakes.Services()));
    tab->resize(1000, 200);  // room for two a row
    tab->show();
    // The list belongs to the tab. A test that replaces the tab must fetch this pointer again, or
    // it points at a destroyed widget.
    list = tab->List();
  }
  // One notch is 120: a positive dy scrolls up and asks for the newest page, a negative one
  // scrolls down and asks for what follows the last shown. sendEvent handles the event before it
  // returns, so the request can be checked on the next line.
  void Wheel(int dy) {
    QWheelEvent event(QPointF(10, 10), list->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &event);
  }
  // Declared before the tab because members are destroyed in reverse order: the tab goes first,
  // while the services it was given still exist.
  Fakes fakes;
  std::unique_ptr<CStockAnnouncementWidget> tab;
  CStockAnnouncementList* list = nullptr;
};

}  // namespace

TEST_F(AnnouncementTab, TwoToARowAndTheOddOneLeavesTheRightHalfBlank) {
  fakes.current.Set(L"sz000001");
  // The notice stands in for the rows from the moment the stock is set until its answer arrives.
  EXPECT_TRUE(list->NoticeShown());
  ASSERT_EQ(fakes.announcements.requests.size(), 1u);
  // The request holds the stock, the position to start from and the number wanted: a new stock
  // starts at 0 and asks for 20.
  EXPECT_EQ(fakes.announcements.requests[0], std::make_tuple(std::wstring(L"sz000001"), 0, 20));
  fakes.announcements.Deliver({L"sz000001", Notices({L"a", L"b", L"c", L"d", L"e"})});
  EXPECT_FALSE(list->NoticeShown());
  EXPECT_EQ(Shown(list), (std::vector<std::wstring>{L"a", L"b", L"c", L"d", L"e"}));
  // Five announcements at two a row take (5 + 1) / 2 = 3 rows: a and b, c and d, then e beside a
  // blank half.
  ASSERT_EQ(list->RowCount(), 3);
  CStockAnnouncementItem* last = list->RowAt(2);
  EXPECT_EQ(last->RightTitleLabel()->text(), "");
  EXPECT_EQ(last->RightDateLabel()->text(), "");
  EXPECT_EQ(list->RowAt(0)->LeftDateLabel()->text(), "2026-12-17");

  // A double click picks the half it lands in: x = 0 and the split line pick the right.
  struct Click {
    // An x of -1 stands for a point 5 px inside the row's right edge, because the row's width is
    // known only once it is laid out.
    int row, x;
    const wchar_t* id;  // empty: nothing opens
  } clicks[] = {{0, 5, L"a"}, {0, 0, L"b"}, {0, 0, L"b"}, {1, -1, L"d"}, {2, -1, L""}};
  for (const Click& c : clicks) {
    CStockAnnouncementItem* row = list->RowAt(c.row);
    // In row 2 this point falls in the blank half, where the double click must leave got empty.
    const int x = c.x >= 0 ? c.x : row->width() - 5;
    std::wstring got;
    // Connected for this click only: `got` ends with the iteration.
    const QMetaObject::Connection picked = QObject::connect(
        row, &CStockAnnouncementItem::StockAnnouncementItemDoubleClicked, row, [&got](std::wstring id) { got = id; });
    QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
    QObject::disconnect(picked);
    EXPECT_EQ(got, std::wstring(c.id)) << c.row << " " << x;
  }
  // The split line follows from the row's width: a row 982 px wide would have it at (982 - 2) / 2
  // = 490. A double click exactly there must give b, the right half, so the boundary belongs to
  // the right.
  const int split = (list->RowAt(0)->width() - 2) / 2;
  std::wstring got;
  const QMetaObject::Connection picked = QObject::connect(
      list->RowAt(0), &CStockAnnouncementItem::StockAnnouncementItemDoubleClicked, list,
      [&got](std::wstring id) { got = id; });
  QTest::mouseDClick(list->RowAt(0), Qt::LeftButton, Qt::NoModifier, QPoint(split, 10));
  QObject::disconnect(picked);
  EXPECT_EQ(got, L"b");
}

// Titles are the server's text: each half shows its title as it reads.
TEST_F(AnnouncementTab, TitlesShowAsTheyReadAndReadNoFile) {
  testsupport::HostileMarkup hostile;
  tab->resize(1800, 200);  // room for most titles uncut
  fakes.current.Set(L"sz000001");
  std::list<StockAnnouncementEntry> notices;
  const std::vector<testsupport::HostileText> texts = hostile.Texts();
  for (std::size_t i = 0; i < texts.size(); ++i)
    notices.push_back(Notice(std::to_wstring(i), 0, texts[i].text.toStdWString()));
  fakes.announcements.Deliver({L"sz000001", notices});
  // Two titles share a row, rounded up, so an odd number still gives the last title a row. Title i
  // is then in row i / 2, on the left when i is even: title 3 is on the right of row 1.
  ASSERT_EQ(list->RowCount(), static_cast<int>((texts.size() + 1) / 2));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].what);
    CStockAnnouncementItem* row = list->RowAt(static_cast<int>(i / 2));
    QLabel* title = i % 2 == 0 ? row->LeftTitleLabel() : row->RightTitleLabel();
    EXPECT_TRUE(testsupport::ShowsAsText(title, texts[i].text)) << testsupport::ShownText(title).toStdString();
  }
  EXPECT_TRUE(fuzz::WidgetsClean(tab.get(), {}));
  // Looks at the painted pixels of the whole tab, since a picture loaded from markup would show
  // there even if the label's text reads correctly.
  EXPECT_FALSE(testsupport::ShowsRed(tab.get()));
}

// At the size the client gives the tab (its default window, one a row),
// maximised (two a row) and after resizes, a title uses the room its half
// leaves beside the date: whole when it fits, elided to its label's width
// when not, never overlapping the date.
TEST_F(AnnouncementTab, TitlesUseTheRoomBesideTheirDates) {
  // The skin holds for the life of this object. SetUp made its tab before the skin was there, so
  // the test builds another.
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  // Made under the client's look, as in the client.
  tab.reset(new CStockAnnouncementWidget(nullptr, fakes.Services()));
  tab->show();
  // The reset destroyed the list that SetUp found, so the pointer is taken from the new tab.
  list = tab->List();
  std::vector<QString> titles;
  std::list<StockAnnouncementEntry> notices;
  for (int i = 0; i < 4; ++i) {
    // The set mixes a long title, one short enough to fit whole and two of middle length, so both
    // the elided and the uncut case come up.
    const std::wstring title = i == 0   ? L"sh600000 关于召开2026年第一次临时股东大会的通知"
                               : i == 1 ? L"sh600000 年报"
                                        : L"sh600000 关于公司董事会决议的公告之" + std::to_wstring(i);
    titles.push_back(QString::fromStdWString(title));
    notices.push_back(Notice(L"n" + std::to_wstring(i), 0, title));
  }
  fakes.current.Set(L"sh600000");
  fakes.announcements.Deliver({L"sh600000", notices});
  // The widths cross between one and two a row in both directions and end at the 400 they began
  // with, so a label that kept its room from an earlier width would be found out.
  const struct {
    int width;
    bool single;
  } sizes[] = {{400, true}, {1380, false}, {640, true}, {330, true}, {1000, false}, {400, true}};
  for (const auto& size : sizes) {
    tab->resize(size.width, 230);
    QStringList wrong;
    // Run again and again until it passes or the wait ends, because rows are laid out while events
    // run. The list of mismatches is emptied on each run, so a failure reports the last state and
    // not the passing ones before it.
    auto check = [&] {
      wrong.clear();
      const auto labels = ShownLabels(list);
      // Returns before the loop when the counts differ, since the loop uses the position of a
      // label to index the titles.
      if (list->OnePerRow() != size.single || labels.size() != titles.size()) {
        wrong << QString("%1 shown, one a row: %2").arg(labels.size()).arg(list->OnePerRow());
        return false;
      }
      for (std::size_t i = 0; i < labels.size(); ++i) {
        QLabel* title = labels[i].first;
        QLabel* date = labels[i].second;
        // elidedText returns the title unchanged when it fits, so one comparison covers both the
        // whole and the cut case. It uses the label's own font and present width, which means a
        // text cut for an older width does not match.
        const QString want = title->fontMetrics().elidedText(titles[i], Qt::ElideRight, title->width());
        // The text check alone would accept a label squeezed to a few pixels with a fitting
        // ellipsis. The label must therefore also end left of the date and take at least a third
        // of its half: 130 px in a half of 390.
        if (title->text() != want || title->geometry().right() >= date->geometry().left() ||
            title->width() < title->parentWidget()->width() / 3)
          wrong << QString("%1: '%2' (want '%7') in %3 px at %4, date at %5, half %6")
                       .arg(i)
                       .arg(title->text())
                       .arg(title->width())
                       .arg(title->x())
                       .arg(date->x())
                       .arg(title->parentWidget()->width())
                       .arg(want);
      }
      return wrong.isEmpty();
    };
    EXPECT_TRUE(testsupport::QtWaitFor(check)) << size.width << ": " << wrong.join(" | ").toStdString();
    EXPECT_EQ(Shown(list), (std::vector<std::wstring>{L"n0", L"n1", L"n2", L"n3"})) << size.width;
  }
}

// At the size the client gives the tab in its default window, titles of
// one stock that start alike show enough of their own words to tell the
// rows apart: the painted titles differ from row to row.
TEST_F(AnnouncementTab, AtTheDefaultSizeEachRowShowsItsOwnWords) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  tab.reset(new CStockAnnouncementWidget(nullptr, fakes.Services()));
  tab->resize(400, 230);
  tab->show();
  list = tab->List();
  const std::wstring titles[] = {
      L"sh600040 公告 1", L"sh600040 公告 2", L"sh600040 关于召开2026年第一次临时股东大会的通知",
      L"sh600040 关于公司董事会决议的公告", L"sh600040 2026年第三季度报告",
  };
  std::list<StockAnnouncementEntry> notices;
  for (int i = 0; i < 5; ++i) notices.push_back(Notice(L"w" + std::to_wstring(i), 0, titles[i]));
  fakes.current.Set(L"sh600040");
  fakes.announcements.Deliver({L"sh600040", notices});
  // The count is tested first, so row 0 exists by the time its width is read. A width above 300
  // shows that the rows have been stretched to the tab and are no longer at their initial size.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return ShownLabels(list).size() == 5 && list->RowAt(0)->width() > 300; }));
  // Lets the work still queued by the layout finish before the picture is taken.
  QCoreApplication::processEvents();
  const QImage shot = tab->grab().toImage();
  const auto labels = ShownLabels(list);
  ASSERT_EQ(labels.size(), 5u);
  std::vector<QImage> painted;
  for (const auto& pair : labels) {
    // The shortest titles have 13 characters, and the bound is 13 - 1 = 12, so without the
    // ellipsis at least 13 must remain. The stock code and its space take 9 of them, which leaves
    // four or more of the title's own.
    QLabel* title = pair.first;
    // Past the stock code every title shows some of its own words.
    EXPECT_GT(title->text().remove(QChar(0x2026)).trimmed().size(), QString("sh600040 公告 1").size() - 1)
        << title->text().toStdString();
    // The label's position is relative to its parent, while the picture is of the whole tab, so
    // the corner is mapped to the tab before cutting.
    const QRect at(title->mapTo(tab.get(), QPoint(0, 0)), title->size());
    painted.push_back(shot.copy(at));
  }
  // Compares each pair once, ten comparisons for five titles. Pixels are compared because two
  // texts may differ only in a part that is not painted.
  for (std::size_t i = 0; i < painted.size(); ++i)
    for (std::size_t j = i + 1; j < painted.size(); ++j)
      EXPECT_NE(painted[i], painted[j]) << i << " and " << j << " read alike: "
                                        << labels[i].first->text().toStdString();
}

// Across the width where two a row leave too little room, the rows change
// form and keep the order; a double click anywhere on a one-announcement
// row opens that announcement.
TEST_F(AnnouncementTab, RowsTakeOneOrTwoAnnouncementsByTheirWidth) {
  fakes.current.Set(L"sz000001");
  fakes.announcements.Deliver({L"sz000001", Notices({L"a", L"b", L"c"})});
  ASSERT_FALSE(list->OnePerRow());
  const std::vector<std::wstring> all{L"a", L"b", L"c"};
  EXPECT_EQ(Shown(list), all);
  tab->resize(400, 200);
  // The change of form may come after resize returns, so the test waits for it before it reads the
  // rows.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return list->OnePerRow(); }));
  EXPECT_EQ(Shown(list), all);
  // RowCount also counts hidden rows, so it may exceed the three that Shown reports. What matters
  // here is that RowAt is valid for 0 to 2.
  ASSERT_GE(list->RowCount(), 3);
  for (int k = 0; k < 3; ++k) {
    CStockAnnouncementItem* row = list->RowAt(k);
    EXPECT_TRUE(row->Single());
    EXPECT_FALSE(row->RightTitleLabel()->isVisibleTo(row));
    // The point near the right edge would pick the other announcement in a two-a-row layout. Here
    // both ends must give the same id.
    for (int x : {5, row->width() - 5}) {
      std::wstring got;
      const auto c = QObject::connect(row, &CStockAnnouncementItem::StockAnnouncementItemDoubleClicked, row,
                                      [&got](std::wstring id) { got = id; });
      QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
      QObject::disconnect(c);
      EXPECT_EQ(got, all[k]) << k << " at " << x;
    }
  }
  tab->resize(1000, 200);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !list->OnePerRow(); }));
  EXPECT_EQ(Shown(list), all);
  EXPECT_TRUE(list->RowAt(0)->RightTitleLabel()->isVisibleTo(list->RowAt(0)));
}

// A title cut to its room shows whole on hover, as it reads, markup
// included, one or two a row.
TEST_F(AnnouncementTab, EachTitleShowsWholeOnHover) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  testsupport::HostileMarkup hostile;
  // The first title is too long for its room in either layout and the last is a single character.
  // A tooltip is expected for both, so it does not depend on the title being cut.
  const QString titles[] = {
      QString::fromUtf8("sh600040 关于召开2026年第一次临时股东大会暨2026年度第三次债券持有人会议的通知"),
      QString::fromUtf8("sh600040 关于公司董事会决议的公告"),
      QString::fromUtf8("sh600040 公告 3"),
      QString::fromUtf8("sh600040 <b>年报</b> ") + hostile.Texts()[1].text,
      QString::fromUtf8("短"),
  };
  std::list<StockAnnouncementEntry> notices;
  for (int i = 0; i < 5; ++i) notices.push_back(Notice(L"t" + std::to_wstring(i), 0, titles[i].toStdWString()));
  for (const bool single : {true, false}) {
    SCOPED_TRACE(single);
    tab.reset(new CStockAnnouncementWidget(nullptr, fakes.Services()));
    tab->resize(single ? 400 : 1000, 230);
    tab->show();
    list = tab->List();
    fakes.current.Set(L"sh600040");
    fakes.announcements.Deliver({L"sh600040", notices});
    // Waits until the first title's text differs from its tooltip, which is the sign that it has
    // been cut. Earlier the label could still hold the whole title and the check would prove
    // nothing.
    ASSERT_TRUE(testsupport::QtWaitFor([&] {
      const auto labels = ShownLabels(list);
      return list->OnePerRow() == single && labels.size() == 5 && labels[0].first->width() > 0 &&
             labels[0].first->text() != labels[0].first->toolTip();
    }));
    const auto labels = ShownLabels(list);
    for (int i = 0; i < 5; ++i) {
      QLabel* title = labels[i].first;
      EXPECT_EQ(testsupport::ShownToolTip(title), titles[i]) << i;
      EXPECT_TRUE(fuzz::ForeignResources(title->toolTip()).isEmpty()) << i;
    }
    // The blank half of the odd row, or the hidden one, offers nothing.
    CStockAnnouncementItem* last = list->RowAt(single ? 4 : 2);
    // With one a row the fifth title is alone in row 4. With two a row the rows hold 0 and 1, 2
    // and 3, then 4 beside a blank, so row 2 is the last.
    EXPECT_EQ(last->RightTitleLabel()->toolTip(), QString());
    EXPECT_TRUE(fuzz::WidgetsClean(tab.get(), {}));
  }
}

TEST_F(AnnouncementTab, PagesMergeAtEitherEnd) {
  fakes.current.Set(L"sz000001");
  fakes.announcements.Deliver({L"sz000001", Notices({L"c", L"d", L"e"})});
  // The steps build on each other: each starts from what the one before left shown. The page is
  // the position asked for, equal to the number of announcements already shown when paging down (3
  // for c, d, e, then 5 once f and g are added) and 0 for the newest page.
  struct Step {
    bool head;
    std::list<StockAnnouncementEntry> answer;
    std::vector<std::wstring> shown;
    int page;
  } steps[] = {
      // The next page repeats the end of the list: only what follows is added.
      {false, Notices({L"d", L"e", L"f", L"g"}), {L"c", L"d", L"e", L"f", L"g"}, 3},
      // Nothing new after the last one.
      {false, Notices({L"f", L"g"}), {L"c", L"d", L"e", L"f", L"g"}, 5},
      // The newest page: what stands before the first shown goes in front.
      {true, Notices({L"a", L"b", L"c", L"d"}), {L"a", L"b", L"c", L"d", L"e", L"f", L"g"}, 0},
      // A head refresh that starts with the first shown changes nothing.
      {true, Notices({L"a", L"b"}), {L"a", L"b", L"c", L"d", L"e", L"f", L"g"}, 0},
      // None of the shown ids: the whole page goes in front.
      {true, Notices({L"x", L"y"}), {L"x", L"y", L"a", L"b", L"c", L"d", L"e", L"f", L"g"}, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.shown.size());
    // A wheel turn sends nothing while a request is open, so each step must start with the
    // previous answer dealt with.
    ASSERT_FALSE(list->RequestInFlight());
    Wheel(s.head ? 120 : -120);
    ASSERT_TRUE(list->RequestInFlight());
    EXPECT_EQ(std::get<1>(fakes.announcements.requests.back()), s.page);
    fakes.announcements.Deliver({L"sz000001", s.answer});
    EXPECT_EQ(Shown(list), s.shown);
    // The mark of a head refresh must go with its answer, even when the answer added nothing.
    EXPECT_FALSE(list->HeadRefresh());
  }
}

TEST_F(AnnouncementTab, ScrollBarNearTheTopAsksOnlyTheNewestPage) {
  fakes.current.Set(L"sz000001");
  std::list<StockAnnouncementEntry> many;
  for (int i = 0; i < 20; ++i) many.push_back(Notice(L"n" + std::to_wstring(i)));
  fakes.announcements.Deliver({L"sz000001", many});
  // Twenty announcements do not fit in the tab's height; the wait lets the layout turn that into a
  // real scroll range.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return list->ScrollBar()->maximum() > 10; }));
  // With a range of 0 to 3, the value 1 is close to the top and to the bottom at once, so both
  // ends have reason to ask. Exactly one request may go out, and it must be for position 0.
  list->ScrollBar()->setMaximum(3);
  // Counted after the range was changed, so a request caused by that change would not be mistaken
  // for one caused by the move.
  const size_t before = fakes.announcements.requests.size();
  list->ScrollBar()->setValue(1);
  ASSERT_EQ(fakes.announcements.requests.size(), before + 1);
  EXPECT_EQ(std::get<1>(fakes.announcements.requests.back()), 0);
  EXPECT_TRUE(list->HeadRefresh());
}

TEST_F(AnnouncementTab, RemembersTwentyStocksAndEvictsTheElevenOldest) {
  // The 21st stock takes the memory past twenty and drops the eleven oldest at once: sz100001 to
  // sz100011 go, and 21 - 11 = 10 remain, sz100012 at the front and sz100021 at the back.
  for (int i = 1; i <= 21; ++i) {
    const std::wstring code = L"sz" + std::to_wstring(100000 + i);
    fakes.current.Set(code);
    fakes.announcements.Deliver({code, Notices({L"a"})});
  }
  ASSERT_EQ(list->Cache().size(), 10u);
  EXPECT_EQ(list->Cache().front().first, L"sz100012");
  EXPECT_EQ(list->Cache().back().first, L"sz100021");

  // A remembered stock shows at once without a request; a forgotten one asks.
  const size_t before = fakes.announcements.requests.size();
  fakes.current.Set(L"sz100015");
  EXPECT_EQ(fakes.announcements.requests.size(), before);
  EXPECT_FALSE(list->NoticeShown());
  EXPECT_EQ(Shown(list), std::vector<std::wstring>{L"a"});
  fakes.current.Set(L"sz100003");
  EXPECT_EQ(fakes.announcements.requests.size(), before + 1);
  EXPECT_TRUE(list->NoticeShown());
}

TEST_F(AnnouncementTab, ALostFirstAnswerBlocksPagingOnlyForTheGuard) {
  // Straight to the list, with no events run between the checks: the guard is
  // short at the test's time scale and may pass inside any event loop.
  list->SetSymbol(L"sz000001");
  ASSERT_TRUE(list->RequestInFlight());
  Wheel(-120);
  // Still the single request for the stock itself: the wheel turn was dropped because that one has
  // no answer yet.
  EXPECT_EQ(fakes.announcements.requests.size(), 1u);
  // No answer is delivered here, so the flag can clear only by the guard running out.
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return !list->RequestInFlight(); }));
  // An answer for another stock is ignored but frees paging too.
  Wheel(-120);
  ASSERT_TRUE(list->RequestInFlight());
  fakes.announcements.Deliver({L"sh600000", Notices({L"z"})});
  EXPECT_FALSE(list->RequestInFlight());
  // The other stock's announcements were not taken over, so the list still has nothing to show but
  // the notice.
  EXPECT_TRUE(list->NoticeShown());
}

TEST_F(AnnouncementTab, DoubleClickOpensTheWindowOnTheAnnouncement) {
  fakes.current.Set(L"sz000001");
  fakes.announcements.Deliver({L"sz000001", Notices({L"a", L"b", L"c"})});
  // Ten pixels from the right edge lies in the right half of the first row, which holds b; the
  // window must therefore open on index 1.
  QTest::mouseDClick(list->RowAt(0), Qt::LeftButton, Qt::NoModifier, QPoint(list->RowAt(0)->width() - 10, 10));
  CStockAnnouncementDetailWidget* window = list->DetailWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(500, 575));
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("个股公告"));
  // No quote has arrived, so the name before the bracket is empty and the header has just the
  // stock code, in upper case.
  EXPECT_EQ(window->TitleLabel()->text(), QString::fromUtf8("个股公告-(SZ000001)"));
  EXPECT_EQ(window->Content()->OpenedHashId(), L"b");
  EXPECT_EQ(window->Content()->ListView()->currentIndex().row(), 1);
  // A new stock hides it; it is kept for the next use.
  fakes.current.Set(L"sz000002");
  EXPECT_FALSE(window->isVisible());
}

// ---- the window ----

namespace {

// Tests the window without the tab: each test calls ShowAnnouncements itself, and quotes come
// through the fake, addressed to the content widget that asked for them. The fakes stand before
// the window so that they outlive it.
class AnnouncementWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window.reset(new CStockAnnouncementDetailWidget(nullptr, fakes.Services()));
    window->SetTitle(QString::fromUtf8("个股公告"));
    window->resize(500, 575);
    window->show();
    content = window->Content();
  }
  // The change is a percentage: the window prints it with two decimals and a percent sign.
  StockMarketItem Quote(const std::wstring& code, const std::wstring& name, double last, double change) {
    StockMarketItem q;
    q.symbol = code;
    q.name = name;
    q.last.Set(last);
    q.change.Set(change);
    return q;
  }
  Fakes fakes;
  std::unique_ptr<CStockAnnouncementDetailWidget> window;
  CStockAnouncementContentWidget* content = nullptr;
};

}  // namespace

// One announcement needs no list. From two on the height is 20 px for each row plus 3, so 2 give
// 43 and 4 give 83; five would need 103 and are held at 100.
TEST_F(AnnouncementWindow, TheListFollowsTheNumberOfAnnouncements) {
  struct Case {
    int n;
    bool shown;
    int height;
  } cases[] = {{1, false, 0}, {2, true, 43}, {3, true, 63}, {4, true, 83}, {5, true, 100}, {6, true, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::list<StockAnnouncementEntry> list;
    for (int i = 0; i < c.n; ++i) list.push_back(Notice(std::to_wstring(i)));
    window->ShowAnnouncements(L"sz000001", L"0", list);
    EXPECT_EQ(content->ListView()->isVisible(), c.shown);
    if (c.shown) {
      EXPECT_EQ(content->ListView()->maximumHeight(), c.height);
    }
    EXPECT_EQ(content->DetailTitle()->text(), QString::fromUtf8("公告 0"));
  }
}

// The title is the server's text: markup in it shows as it is, never as a
// picture from the disk.
TEST_F(AnnouncementWindow, TheTitleShowsAsItIsNeverAsMarkup) {
  QTemporaryDir dir;
  const QString markup = RedPictureMarkup(dir);
  window->ShowAnnouncements(L"sz000001", L"a", {Notice(L"a", 0, markup.toStdWString())});
  EXPECT_EQ(content->DetailTitle()->text(), markup);
  // QLabel::text() returns the string that was set even when it is drawn as rich text, so equal
  // text alone does not show how it is painted. The pixels settle it.
  EXPECT_FALSE(ShowsRed(content->DetailTitle()));
}

// The stock's name comes with the quote: the name row and the window's
// header show it as it reads (upper case keeps entities, so no help).
TEST_F(AnnouncementWindow, TheStockNameShowsAsItReadsInTheRowAndTheHeader) {
  testsupport::HostileMarkup hostile;
  for (const testsupport::HostileText& h : hostile.Texts()) {
    SCOPED_TRACE(h.what);
    window->ShowAnnouncements(L"sz000001", L"a", Notices({L"a"}));
    fakes.quotes.Deliver(content, Quote(L"sz000001", h.text.toStdWString(), 10, 1));
    // The first call makes this the stock whose quote is accepted. The header is written when
    // announcements are shown, so a second call after the quote lets it carry the name.
    window->ShowAnnouncements(L"sz000001", L"a", Notices({L"a"}));
    EXPECT_TRUE(testsupport::ShowsAsText(content->NameLabel(), (h.text + "(sz000001)").toUpper()));
    EXPECT_TRUE(testsupport::ShowsAsText(window->TitleLabel(),
                                         QString::fromUtf8("个股公告-") + (h.text + "(sz000001)").toUpper()));
    EXPECT_TRUE(fuzz::WidgetsClean(window.get(), {}));
    EXPECT_FALSE(testsupport::ShowsRed(window.get()));
  }
}

TEST_F(AnnouncementWindow, AnUnknownIdOpensTheFirstAndNoneClears) {
  window->ShowAnnouncements(L"sz000001", L"b", Notices({L"a", L"b"}));
  EXPECT_EQ(content->OpenedUrl(), L"http://127.0.0.1:1/notice/b.pdf");
  // The id is in neither announcement, so the first one opens. Its own time, 14:05 on 1 December,
  // differs from the default, which shows that the date label comes from p and includes the
  // minutes.
  window->ShowAnnouncements(L"sz000002", L"gone", {Notice(L"p", China(2026, 12, 1, 14, 5)), Notice(L"q")});
  EXPECT_EQ(content->ListView()->currentIndex().row(), 0);
  EXPECT_EQ(content->OpenedHashId(), L"p");
  EXPECT_EQ(content->OpenedUrl(), L"http://127.0.0.1:1/notice/p.pdf");
  EXPECT_EQ(content->DetailTitle()->text(), QString::fromUtf8("公告 p"));
  EXPECT_EQ(content->DateLabel()->text(), "2026-12-01 14:05");
  // With an empty list there is nothing to fall back on, so the address and title of p must not
  // stay behind.
  window->ShowAnnouncements(L"sz000002", L"gone", {});
  EXPECT_EQ(content->OpenedUrl(), L"");
  EXPECT_EQ(content->DetailTitle()->text(), "");
}

TEST_F(AnnouncementWindow, KeysMoveTheOpenedAnnouncementWithTheRow) {
  auto list = Notices({L"a", L"b", L"c"});
  // Cleared by hand because Notice would replace an empty title with one built from the id.
  list.back().title.clear();
  window->ShowAnnouncements(L"sz000001", L"c", list);
  EXPECT_EQ(content->DetailTitle()->text(), "");  // opened as handed: no brief
  QListView* view = content->ListView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Down);  // already the last: nothing changes
  EXPECT_EQ(content->OpenedHashId(), L"c");
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(view->currentIndex().row(), 1);
  EXPECT_EQ(content->OpenedHashId(), L"b");
  // Opens the same untitled announcement as the first call did, but by way of a click, and that
  // path falls back to the brief.
  content->OnClickItem(view->model()->index(2, 0));
  EXPECT_EQ(content->DetailTitle()->text(), QString::fromUtf8("摘要 c"));  // clicked: the brief stands in
}

TEST_F(AnnouncementWindow, QuoteRowColoursAndHeader) {
  window->ShowAnnouncements(L"sz000001", L"a", Notices({L"a"}));
  EXPECT_EQ(window->TitleLabel()->text(), QString::fromUtf8("个股公告-(SZ000001)"));
  // The colour follows the change as printed, not its sign alone: 0.004 prints as 0.00% and stays
  // white like zero, while 0.01 is the smallest printed rise and turns red.
  struct Case {
    double change;
    const char* colour;
  } cases[] = {{-0.5, "#08f3b3"}, {0.0, "#ffffff"}, {0.004, "#ffffff"}, {0.01, "#ff3758"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    fakes.quotes.Deliver(content, Quote(L"sz000001", L"平安银行", 10.456, c.change));
    EXPECT_EQ(content->PriceLabel()->text(), "10.46");
    EXPECT_EQ(content->RiseLabel()->text(), QString::number(c.change, 'f', 2) + "%");
    EXPECT_EQ(content->PriceLabel()->styleSheet(), QString("QLabel{color:%1;}").arg(c.colour));
    EXPECT_EQ(content->RiseLabel()->styleSheet(), QString("QLabel{color:%1;}").arg(c.colour));
  }
  EXPECT_EQ(content->NameLabel()->text(), QString::fromUtf8("平安银行(SZ000001)"));
  // Another stock's quote is not this one's.
  fakes.quotes.Deliver(content, Quote(L"sh600000", L"浦发银行", 8, 1));
  EXPECT_EQ(content->NameLabel()->text(), QString::fromUtf8("平安银行(SZ000001)"));

  window->ShowAnnouncements(L"sz000001", L"a", Notices({L"a"}));
  EXPECT_EQ(window->TitleLabel()->text(), QString::fromUtf8("个股公告-平安银行(SZ000001)"));
  // A different stock must not inherit the last one's name: the header goes back to the bare code,
  // and the quote request moves to the new symbol.
  window->ShowAnnouncements(L"sh600000", L"a", Notices({L"a"}));
  EXPECT_EQ(window->TitleLabel()->text(), QString::fromUtf8("个股公告-(SH600000)"));
  std::wstring key;
  ASSERT_TRUE(fakes.quotes.GetKey(content, &key));
  EXPECT_EQ(key, L"sh600000");
}

TEST_F(AnnouncementWindow, APressOnTheStockRowMakesItCurrent) {
  // One announcement (the list hidden), then many with the detail scrolled.
  window->ShowAnnouncements(L"sz000001", L"a", Notices({L"a"}));
  QTest::mouseClick(content->StockInfoRow(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // At this height the detail does not fit, so its scroll bar has somewhere to go when it is moved
  // to its end below.
  window->resize(500, 220);
  std::list<StockAnnouncementEntry> many;
  for (int i = 0; i < 8; ++i) many.push_back(Notice(std::to_wstring(i)));
  window->ShowAnnouncements(L"sz000002", L"3", many);
  auto* area = content->findChild<QScrollArea*>("StockAnouncementContentWidget_scrollAreaDetail");
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  // The name label is a child of the stock row, so this shows that a press on what lies inside the
  // row counts as well.
  QTest::mouseClick(content->NameLabel(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  // Presses elsewhere make nothing current.
  QTest::mouseClick(content->DateLabel(), Qt::LeftButton);
  QTest::mouseClick(content, Qt::LeftButton, Qt::NoModifier, QPoint(2, content->height() - 2));
  // Exactly two calls for four presses: those on the date and in the bottom left corner added
  // none.
  ASSERT_EQ(fakes.current.calls.size(), 2u);
  EXPECT_EQ(fakes.current.calls[0], std::make_pair(std::wstring(L"sz000001"), 0));
  EXPECT_EQ(fakes.current.calls[1], std::make_pair(std::wstring(L"sz000002"), 0));
}

TEST_F(AnnouncementWindow, OnlyWebAddressesReachTheBrowser) {
  // The log has to be open before the first refused address, since the end of the test looks for
  // those addresses in it.
  InitLog(L"Hollorin", L"Quorvane", L"TilesTest");
  struct Case {
    const wchar_t* url;
    const char* opened;  // null: nothing opens
  } cases[] = {
      {L"http://127.0.0.1:8/notice/a.pdf", "http://127.0.0.1:8/notice/a.pdf"},
      {L"HTTPS://example.test/n.pdf", "https://example.test/n.pdf"},
      {L"file:///etc/passwd", nullptr},
      {L"javascript:alert(1)", nullptr},
      {L"smb://host/share", nullptr},
      {L"http://", nullptr},
      {L"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromWCharArray(c.url).toStdString());
    fakes.opened.clear();
    StockAnnouncementEntry e = Notice(L"a");
    e.url = c.url;
    window->ShowAnnouncements(L"sz000001", L"a", {e});
    QTest::mouseClick(content->CheckLink(), Qt::LeftButton);
    if (c.opened) {
      ASSERT_EQ(fakes.opened.size(), 1u);
      EXPECT_EQ(fakes.opened[0].toString(), c.opened);
    } else {
      EXPECT_TRUE(fakes.opened.empty());
    }
  }
  // What was refused is in the program log.
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
  CloseProgramLog();
  EXPECT_NE(log.find(L"file:///etc/passwd"), std::wstring::npos);
  EXPECT_NE(log.find(L"smb://host/share"), std::wstring::npos);
}

TEST_F(AnnouncementWindow, CloseOnlyHidesAndTheQuotesPauseWhileHidden) {
  window->ShowAnnouncements(L"sz000001", L"a", Notices({L"a"}));
  EXPECT_FALSE(fakes.quotes.IsPaused(content));
  // click() runs the button's handler before it returns, so the window's state can be checked at
  // once.
  window->findChild<QPushButton*>("CStockAnnouncementDetailWidget_CloseBtn")->click();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(fakes.quotes.IsPaused(content));
  // Without the attribute this window does not count when Qt decides whether the last window has
  // closed, so closing it cannot end the program.
  EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose));
}
