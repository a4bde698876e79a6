// The panorama's news-flash and essence tiles, offscreen, on fake services.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>
#include <memory>

#include "TileFakes.h"
#include "marketviews/tiles/InformationEssenceTile.h"
#include "testsupport/HostileMarkup.h"
#include "testsupport/Pixels.h"
#include "testsupport/ScopedSkin.h"
#include "testsupport/ShownRows.h"
#include "testsupport/WideWords.h"
#include "marketviews/tiles/PanoramaTelegraph.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/framework/ChinaTime.h"

using namespace tiletest;

namespace {

TelegraphItem Flash(int id, uint64_t score, const std::wstring& text = L"flash") {
  TelegraphItem t;
  t.id = id;
  t.sort_score = score;
  t.content = text;
  t.showurl = L"http://127.0.0.1/telegraph/" + std::to_wstring(id);
  return t;
}

ResponseTelegraphData Added(std::list<TelegraphItem> items) {
  ResponseTelegraphData data;
  data.added = std::move(items);
  return data;
}

// Holds back the timer events of an object's own timers while it lives: the
// bar's scaled hiding delay may end inside a slow machine's layout pass, before
// a check of the bar it just raised.  Timers run on once it goes.
class HoldTimers : public QObject {
 public:
  explicit HoldTimers(QObject* owner) {
    for (QTimer* timer : owner->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
      timer->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }
};

class TelegraphTile : public ::testing::Test {
 protected:
  void SetUp() override {
    tile.reset(new CPanoramaTelegraphWidget(nullptr, fakes.Services()));
    tile->resize(320, 300);
    tile->show();
    list = tile->List();
  }
  // Every row's flash, top down, as the list shows them.
  std::vector<int> Ids() const {
    return testsupport::ReadEveryRow<CPanoramaTelegraphItem>(
        list->ScrollArea(), [](CPanoramaTelegraphItem* row) { return row->GetTelegraphId(); });
  }
  // The row at `index` of those in the view, top down.
  CPanoramaTelegraphItem* Shown(size_t index) const {
    const std::vector<CPanoramaTelegraphItem*> rows = testsupport::RowsInView<CPanoramaTelegraphItem>(list->ScrollArea());
    return index < rows.size() ? rows[index] : nullptr;
  }
  // Many flashes of one morning, newest first, so the list scrolls.
  void FillMorning(int n) {
    std::list<TelegraphItem> items;
    for (int i = 0; i < n; ++i) items.push_back(Flash(100 + i, China(2026, 12, 17, 11, 0) - 60 * i));
    fakes.flashes.Push(Added(items));
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return list->ScrollBar()->maximum() > 200; }));
  }
  void Wheel(QWidget* target, int dy) {
    QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
  }

  Fakes fakes;
  std::unique_ptr<CPanoramaTelegraphWidget> tile;
  CPanoramaTelegraphList* list = nullptr;
};

}  // namespace

TEST_F(TelegraphTile, DaysAreLabelledOnTheirFirstFlashAndEveryIdShowsOnce) {
  ASSERT_EQ(fakes.flashes.subscribers.size(), 1u);
  const uint64_t wed = China(2026, 12, 16, 9, 0);
  const uint64_t thu = China(2026, 12, 17, 10, 0);
  fakes.flashes.Push(Added({Flash(4, thu + 60), Flash(3, thu), Flash(2, wed + 60), Flash(1, wed)}));
  EXPECT_EQ(Ids(), (std::vector<int>{4, 3, 2, 1}));
  const std::vector<bool> labelled{true, false, true, false};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(Shown(i), nullptr);
    EXPECT_EQ(Shown(i)->DateLabel()->isVisibleTo(Shown(i)), labelled[i]);
  }
  EXPECT_EQ(Shown(0)->DateLabel()->text(), QString::fromUtf8("2026年12月17日 星期四"));
  EXPECT_EQ(Shown(2)->DateLabel()->text(), QString::fromUtf8("2026年12月16日 星期三"));
  EXPECT_TRUE(Shown(0)->TimeLabel()->text().contains("10:01"));

  // A flash that returns with a later time moves there, once; one that an
  // earlier page brings again is not doubled either.
  fakes.flashes.Push(Added({Flash(1, thu + 120, L"moved")}));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 4, 3, 2}));
  ASSERT_TRUE(Shown(0) && Shown(3));
  EXPECT_TRUE(Shown(0)->ContentLabel()->text().contains("moved"));
  EXPECT_TRUE(Shown(3)->DateLabel()->isVisibleTo(Shown(3)));
  list->OnEarlierTelegraph(0, {Flash(2, wed + 60), Flash(0, wed - 60)});
  EXPECT_EQ(Ids(), (std::vector<int>{1, 4, 3, 2, 0}));

  // Modified and removed ids act on their one row; unknown ids are ignored.
  ResponseTelegraphData change;
  TelegraphItem modified = Flash(3, thu, L"changed");
  modified.recommend = true;
  change.modified = {modified, Flash(77, thu)};
  change.removed = {4, 78};
  fakes.flashes.Push(change);
  Settle();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 2, 0}));
  ASSERT_NE(Shown(1), nullptr);
  EXPECT_TRUE(Shown(1)->ContentLabel()->text().contains("changed"));
  EXPECT_EQ(Shown(1)->ContentLabel()->property("contentStatus").toString(), "highlight");
}

TEST_F(TelegraphTile, TagsShowAsTextAndOnlyWebLinksStayLinks) {
  struct Case {
    const char* text;
    const char* shown;  // a piece of the label's markup
    bool link;
  } cases[] = {
      {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;", false},
      {"see <a href=\"http://a.cn/p?x=1&y=2\">here</a>", "<a href=\"http://a.cn/p?x=1&amp;y=2\">here</a>", true},
      {"<a href=\"https://a.cn\">s</a>", "<a href=\"https://a.cn\">s</a>", true},
      {"<a href=\"javascript:alert(1)\">x</a>", "&lt;a href=&quot;javascript:alert(1)&quot;&gt;", false},
      {"<a href=\"http://a.cn\" onclick=\"x()\">y</a>", "&lt;a href=", false},
      {"<a hidden>q</a>", "&lt;a hidden&gt;q&lt;/a&gt;", false},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x", false},
      {"</p><p>", "&lt;/p&gt;&lt;p&gt;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString markup = CPanoramaTelegraphItem::EscapeContent(QString::fromUtf8(c.text));
    EXPECT_TRUE(markup.contains(QString::fromUtf8(c.shown))) << markup.toStdString();
    EXPECT_EQ(markup.contains("<a "), c.link) << markup.toStdString();
    EXPECT_FALSE(markup.contains("<b>") || markup.contains("<img") || markup.contains("<p>"));
  }
}

TEST_F(TelegraphTile, NewerFlashRaisesTheBarOnlyWhenScrolledDown) {
  FillMorning(40);
  EXPECT_FALSE(list->BackBar()->isVisible());  // never on the first fill

  // At the top a newer flash only takes its place.
  fakes.flashes.Push(Added({Flash(500, China(2026, 12, 17, 11, 5))}));
  EXPECT_FALSE(list->BackBar()->isVisible());

  list->ScrollBar()->setValue(100);
  QWidget* bar = list->BackBar();
  {
    HoldTimers hold(list);
    fakes.flashes.Push(Added({Flash(501, China(2026, 12, 17, 11, 6))}));
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry(), QRect(0, 0, list->width(), 25));
    QColor red("#ab0212");
    red.setAlphaF(0.5);
    EXPECT_EQ(bar->palette().color(QPalette::Window), red);
    EXPECT_EQ(bar->findChild<QLabel*>("PanoramaTelegraphList_backLeft")->text(), QString::fromUtf8("更新一条电报"));
    EXPECT_EQ(bar->findChild<QLabel*>("PanoramaTelegraphList_backRight")->text(), QString::fromUtf8("回到顶部↑"));
  }
  // It goes by itself after 5000 ms (scaled).
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return !bar->isVisible(); }));
  EXPECT_EQ(list->ScrollBar()->value(), 100);

  // Or a click on either label takes the reader to the top.
  int minute = 0;
  for (const char* name : {"PanoramaTelegraphList_backLeft", "PanoramaTelegraphList_backRight"}) {
    SCOPED_TRACE(name);
    HoldTimers hold(list);
    list->ScrollBar()->setValue(100);
    ++minute;
    fakes.flashes.Push(Added({Flash(600 + minute, China(2026, 12, 17, 12, minute))}));
    ASSERT_TRUE(bar->isVisible());
    QTest::mouseClick(bar->findChild<LabelLink*>(name), Qt::LeftButton);
    EXPECT_EQ(list->ScrollBar()->value(), 0);
    EXPECT_FALSE(bar->isVisible());
  }
}

TEST_F(TelegraphTile, OneEarlierPageAtATime) {
  const uint64_t nine = China(2026, 12, 17, 9, 0);
  fakes.flashes.Push(Added({Flash(2, nine + 60), Flash(1, nine)}));
  ASSERT_EQ(list->ScrollBar()->maximum(), 0);  // too short to scroll
  QWidget* area = list;
  Wheel(area, -120);
  ASSERT_EQ(fakes.flashes.requests, std::vector<uint64_t>{nine});
  Wheel(area, -120);
  list->ScrollBar()->setValue(list->ScrollBar()->maximum());
  EXPECT_EQ(fakes.flashes.requests.size(), 1u);

  fakes.flashes.AnswerEarlier({Flash(0, nine - 3600)});
  EXPECT_EQ(Ids(), (std::vector<int>{2, 1, 0}));
  EXPECT_FALSE(list->EarlierRequestInFlight());
  Wheel(area, -120);
  EXPECT_EQ(fakes.flashes.requests, (std::vector<uint64_t>{nine, nine - 3600}));
  // An empty (failed) answer only frees the next request.
  fakes.flashes.AnswerEarlier({});
  EXPECT_FALSE(list->EarlierRequestInFlight());
  EXPECT_EQ(list->ItemCount(), 3);
}

// Rows are made only near the view: far below it nothing is built, and a
// scroll a screen at a time through the list (rows given back far above
// re-filled below) always finds the view covered, edge to edge, by rows that
// show their own flash.
TEST_F(TelegraphTile, RowsAreMadeOnlyNearTheViewAndScrollingShowsTheirFlashes) {
  constexpr int kFlashes = 400;
  FillMorning(kFlashes);
  const uint64_t eleven = China(2026, 12, 17, 11, 0);
  auto made = [&] {
    int n = 0;
    for (int i = 0; i < list->ItemCount(); ++i) n += list->MadeItemAt(i) != nullptr;
    return n;
  };
  Settle();
  EXPECT_LT(made(), kFlashes / 4);
  EXPECT_EQ(list->MadeItemAt(kFlashes - 1), nullptr);

  QWidget* viewport = list->ScrollArea()->viewport();
  const int view = viewport->height();
  for (int value = 0;; value += view) {
    list->ScrollBar()->setValue(value);
    SCOPED_TRACE(list->ScrollBar()->value());
    const int top = list->ScrollBar()->value();
    // The made rows in view, top down, and nothing else visible there.
    std::vector<std::pair<int, QRect>> shown;
    for (int i = 0; i < list->ItemCount(); ++i) {
      CPanoramaTelegraphItem* item = list->MadeItemAt(i);
      if (!item || item->geometry().bottom() < top || item->geometry().top() >= top + view) continue;
      ASSERT_TRUE(item->isVisibleTo(list)) << i;
      EXPECT_EQ(item->GetTelegraphId(), 100 + i);
      EXPECT_TRUE(item->TimeLabel()->text().contains(FennimorUtil::FlashTime(eleven - 60 * i).toString(">hh:mm<")))
          << i;
      EXPECT_EQ(item->DateLabel()->isVisibleTo(item), i == 0);
      shown.emplace_back(i, item->geometry());
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown.front().second.top(), top);
    for (size_t k = 1; k < shown.size(); ++k) {
      EXPECT_EQ(shown[k].first, shown[k - 1].first + 1);
      EXPECT_EQ(shown[k].second.top(), shown[k - 1].second.bottom() + 1);
    }
    if (shown.back().first != kFlashes - 1) { EXPECT_GE(shown.back().second.bottom(), top + view - 1); }
    int visible = 0;
    for (auto* item : list->ScrollArea()->widget()->findChildren<CPanoramaTelegraphItem*>(QString(), Qt::FindDirectChildrenOnly)) {
      const QRect at = item->geometry();
      visible += item->isVisibleTo(list) && at.bottom() >= top && at.top() < top + view;
    }
    EXPECT_EQ(visible, static_cast<int>(shown.size()));
    if (top >= list->ScrollBar()->maximum()) break;
  }
  // Scrolled to the end, the rows far above were given back.
  EXPECT_LT(made(), kFlashes / 2);
}

// A row is its day strip, 5 px, its text and 5 px, the text 6 px in from
// each side with the time on the same spot, and it follows every change: a
// longer text grows it, a shorter one shrinks it back, a strip that comes or
// goes moves the text, a narrower list wraps it anew.  The text's height is
// the one a plain word-wrapped label gives the same markup and font.
TEST_F(TelegraphTile, RowsFitTheirTextAfterEveryChange) {
  const uint64_t ten = China(2026, 12, 17, 10, 0);
  const std::wstring shortText = L"short";
  const std::wstring longText =
      L"央行今日开展1000亿元逆回购操作，中标利率持平；市场流动性保持合理充裕，短端利率小幅下行，债市情绪回暖。"
      L"另有消息称相关部门将出台新的支持政策，<a href=\"http://127.0.0.1/x\">详情</a>";
  auto modified = [](int id, uint64_t score, const std::wstring& text) {
    ResponseTelegraphData change;
    change.modified = {Flash(id, score, text)};
    return change;
  };
  // The row's height, after checking where its parts lie.
  auto check = [&](int index, bool strip) {
    SCOPED_TRACE(index);
    Settle();
    CPanoramaTelegraphItem* row = Shown(static_cast<size_t>(index));
    EXPECT_NE(row, nullptr);
    if (!row) return 0;
    EXPECT_EQ(row->DateLabel()->isVisibleTo(row), strip);
    if (strip) { EXPECT_EQ(row->DateLabel()->geometry(), QRect(0, 0, row->width(), 20)); }
    const int top = strip ? 20 : 0;
    QLabel* text = row->ContentLabel();
    const QRect at(text->mapTo(row, QPoint()), text->size());
    EXPECT_EQ(at, QRect(6, top + 5, row->width() - 12, row->height() - top - 10));
    EXPECT_EQ(QRect(row->TimeLabel()->mapTo(row, QPoint()), row->TimeLabel()->size()), at);
    QLabel plain;
    plain.setWordWrap(true);
    plain.setTextFormat(Qt::RichText);
    plain.setFont(text->font());
    plain.setText(text->text());
    EXPECT_EQ(at.height(), plain.heightForWidth(at.width()));
    if (index > 0) { EXPECT_EQ(row->y(), Shown(static_cast<size_t>(index - 1))->geometry().bottom() + 1); }
    return row->height();
  };

  fakes.flashes.Push(Added({Flash(2, ten + 60, shortText), Flash(1, ten, shortText)}));
  const int oneLine = check(1, false);
  EXPECT_EQ(check(0, true), oneLine + 20);

  fakes.flashes.Push(modified(1, ten, longText));
  const int wrapped = check(1, false);
  EXPECT_GE(wrapped, oneLine + 3 * 18);
  EXPECT_EQ(check(0, true), oneLine + 20);

  fakes.flashes.Push(modified(1, ten, shortText));
  EXPECT_EQ(check(1, false), oneLine);
  fakes.flashes.Push(modified(1, ten, longText));
  EXPECT_EQ(check(1, false), wrapped);

  ResponseTelegraphData removal;
  removal.removed = {2};
  fakes.flashes.Push(removal);
  EXPECT_EQ(check(0, true), wrapped + 20);

  tile->resize(220, 300);
  EXPECT_GT(check(0, true), wrapped + 20);
  tile->resize(320, 300);
  EXPECT_EQ(check(0, true), wrapped + 20);
}

// The bar is half transparent over the flashes, its own text drawn whole:
// white strokes where its labels' texts lie, and elsewhere the flashes
// under it through its red.
TEST_F(TelegraphTile, TheBarsTextIsWholeOverTheFlashesItsRedHalfTransparent) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  std::list<TelegraphItem> items;
  for (int i = 0; i < 40; ++i)
    items.push_back(Flash(100 + i, China(2026, 12, 17, 11, 0) - 60 * i, L"【快讯】" + std::wstring(40, L'\u5feb')));
  fakes.flashes.Push(Added(items));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return list->ScrollBar()->maximum() > 200; }));
  list->ScrollBar()->setValue(100);
  HoldTimers hold(list);
  fakes.flashes.Push(Added({Flash(501, China(2026, 12, 17, 11, 6))}));
  QWidget* bar = list->BackBar();
  ASSERT_TRUE(bar->isVisible());
  Settle();
  const QImage shown = list->grab(bar->geometry()).toImage();
  bar->hide();
  const QImage under = list->grab(bar->geometry()).toImage();
  bar->show();

  // Where each label's text lies, by its font's measures.
  std::vector<QRect> texts;
  for (const char* name : {"PanoramaTelegraphList_backLeft", "PanoramaTelegraphList_backRight"}) {
    SCOPED_TRACE(name);
    auto* label = bar->findChild<QLabel*>(name);
    const QFontMetrics metrics(label->font());
    const QRect room = label->geometry().adjusted(5, 5, -5, -5);
    const int width = metrics.horizontalAdvance(label->text());
    const int left = label->alignment() & Qt::AlignRight ? room.right() + 1 - width : room.left();
    const QRect text(left, room.center().y() - metrics.height() / 2, width, metrics.height());
    texts.push_back(text);
    EXPECT_NE(testsupport::CountColour(under, under.pixelColor(text.topLeft()), text), text.width() * text.height())
        << "a flash lies under the text";
    EXPECT_GT(testsupport::CountColour(shown, QColor("#ffffff"), text), 0);
  }
  // Between the two texts: the flashes under a red of half strength.
  const QRect between(texts[0].right() + 4, 0, texts[1].left() - texts[0].right() - 8, bar->height());
  ASSERT_GT(between.width(), 0);
  int checked = 0, wrong = 0;
  QString first;
  const QColor red("#ab0212");
  const auto half = [](int a, int b) { return (a + b) / 2; };
  for (int y = between.top(); y <= between.bottom(); ++y)
    for (int x = between.left(); x <= between.right(); ++x, ++checked) {
      const QColor below = under.pixelColor(x, y), seen = shown.pixelColor(x, y);
      const QColor expected(half(red.red(), below.red()), half(red.green(), below.green()),
                            half(red.blue(), below.blue()));
      if (std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
          std::abs(seen.blue() - expected.blue()) <= 2)
        continue;
      if (wrong++ == 0) first = QString("%1,%2: %3 for %4").arg(x).arg(y).arg(seen.name(), expected.name());
    }
  EXPECT_EQ(wrong, 0) << first.toStdString();
  EXPECT_GT(checked, 0);
}

// A word wider than the row (a long word, a long address) wraps anywhere:
// the text's lines hold all of it, and the row is as tall as its text.
TEST_F(TelegraphTile, AWordWiderThanItsRowWrapsAnywhereAndTheRowFollows) {
  const std::vector<testsupport::WideWord> cases = testsupport::WideWords();
  const uint64_t ten = China(2026, 12, 17, 10, 0);
  std::list<TelegraphItem> items;
  const int n = static_cast<int>(cases.size());
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) items.push_back(Flash(n - i, ten - 60 * i, cases[i].text));
  fakes.flashes.Push(Added(items));
  Settle();
  // Each row read as it shows (flash n - i holds case i).
  const std::vector<int> read = testsupport::ReadEveryRow<CPanoramaTelegraphItem>(
      list->ScrollArea(), [&](CPanoramaTelegraphItem* row) {
        const testsupport::WideWord& c = cases[static_cast<size_t>(n - row->GetTelegraphId())];
        SCOPED_TRACE(c.what);
        QLabel* text = row->ContentLabel();
        const int advance = QFontMetrics(text->font()).horizontalAdvance(QString(10, QChar(0x00a0)) +
                                                                        QString::fromStdWString(c.shown));
        EXPECT_GT(QFontMetrics(text->font()).horizontalAdvance(QString::fromStdWString(c.shown)), text->width());
        const int lines = text->height() / 18;
        EXPECT_GE(lines * text->width(), advance) << lines << " lines of " << text->width();
        EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
        const int strip = row->DateLabel()->isVisibleTo(row) ? 20 : 0;
        EXPECT_EQ(text->height(), row->height() - strip - 10);
        return row->GetTelegraphId();
      });
  std::vector<int> all;
  for (int i = 0; i < n; ++i) all.push_back(n - i);
  EXPECT_EQ(read, all);
}

TEST_F(TelegraphTile, DoubleClickOpensTheArticleWithItsChinaTime) {
  fakes.flashes.Push(Added({Flash(9, China(2026, 12, 17, 0, 30))}));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return Shown(0) != nullptr; }));
  QTest::mouseDClick(Shown(0), Qt::LeftButton);
  ASSERT_EQ(fakes.articles.size(), 1u);
  EXPECT_EQ(fakes.articles[0].url, "http://127.0.0.1/telegraph/9");
  EXPECT_EQ(fakes.articles[0].time, "2026-12-17  00:30");
}

TEST(TelegraphTileLife, LeavesThePublisherAndDropsLateUpdates) {
  Fakes fakes;
  auto tile = std::make_unique<CPanoramaTelegraphWidget>(nullptr, fakes.Services());
  FlashSubscriber* subscriber = tile.get();
  const ResponseTelegraphData data = Added({Flash(1, China(2026, 12, 17, 9, 0))});
  FromThread([&] { subscriber->OnUpdate(0, &data); });
  tile.reset();  // the posted update is still queued
  EXPECT_TRUE(fakes.flashes.subscribers.empty());
  Settle();
}

// ---- the tile under the client's skin ----

namespace {

// A text's glyphs as their coverage: the red channel, at full strength in
// each of the text's colours (yellow, red, the hover's orange).
QImage Ink(const QImage& image, const QRect& area) {
  QImage ink(area.size(), QImage::Format_Grayscale8);
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) {
      const int red = qRed(image.pixel(area.left() + x, area.top() + y));
      ink.setPixel(x, y, qRgb(red, red, red));
    }
  return ink;
}

struct SkinnedTile {
  SkinnedTile() {
    tile.resize(320, 300);
    tile.show();
  }
  const testsupport::ScopedSkin skin;
  Fakes fakes;
  CPanoramaTelegraphWidget tile{nullptr, fakes.Services()};
  // The row at `index` of those in the view, top down.
  CPanoramaTelegraphItem* Shown(size_t index) const {
    Settle();
    const std::vector<CPanoramaTelegraphItem*> rows =
        testsupport::RowsInView<CPanoramaTelegraphItem>(tile.List()->ScrollArea());
    return index < rows.size() ? rows[index] : nullptr;
  }
};

}  // namespace

// A hover colours the text and nothing else: the row keeps its type, so
// the text's indent still leaves the time its room and the glyphs lie
// where they lay; leaving gives the row back as it was.  A flash's text is
// yellow, a marked one's red, as after a hover.
TEST(TelegraphTileLook, AHoverChangesOnlyTheTextsColourAndLeavingRestoresTheRow) {
  SkinnedTile look;
  ASSERT_TRUE(look.skin.Loaded());
  const uint64_t time = China(2026, 12, 17, 22, 54);
  TelegraphItem marked = Flash(1, time - 60, L"【快讯】标红的一则快讯");
  marked.recommend = true;
  look.fakes.flashes.Push(Added({Flash(2, time, L"【快讯】沪指午后走强"), marked}));
  const struct {
    int row;
    uint64_t score;
    const char* resting;
  } cases[] = {{0, time, "#ffcc33"}, {1, time - 60, "#ff0000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    CPanoramaTelegraphItem* row = look.Shown(c.row);
    ASSERT_NE(row, nullptr);
    QLabel* text = row->ContentLabel();
    const QRect area(text->mapTo(row, QPoint()), text->size());
    const QString clock = FennimorUtil::FlashTime(c.score).toString("hh:mm");
    struct Look {
      int pixels;
      QColor colour;
      QImage image;
      bool timeHasRoom;
    };
    auto seen = [&] {
      Settle();
      const QFontMetrics metrics(text->font());
      const bool room = metrics.horizontalAdvance(QString(10, QChar(0x00a0))) >
                        QFontMetrics(row->TimeLabel()->font()).horizontalAdvance(clock);
      return Look{QFontInfo(text->font()).pixelSize(), text->palette().color(QPalette::WindowText),
                  row->grab().toImage(), room};
    };
    const Look before = seen();
    EXPECT_EQ(before.pixels, 14);
    EXPECT_EQ(before.colour, QColor(c.resting));
    EXPECT_TRUE(before.timeHasRoom);

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(row, &enter);
    const Look during = seen();
    EXPECT_EQ(during.pixels, before.pixels);
    EXPECT_EQ(during.colour, QColor("#ff9a00"));
    EXPECT_TRUE(during.timeHasRoom);
    EXPECT_TRUE(Ink(during.image, area) == Ink(before.image, area)) << "the glyphs moved";

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    const Look after = seen();
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_EQ(after.colour, before.colour);
    EXPECT_TRUE(after.image == before.image) << "the row looks otherwise after the hover";
  }
}

// A link in a flash takes the skin's link colour on the dark row, not rich
// text's pure blue.
TEST(TelegraphTileLook, LinksTakeTheSkinsLinkColour) {
  SkinnedTile look;
  ASSERT_TRUE(look.skin.Loaded());
  look.fakes.flashes.Push(
      Added({Flash(1, China(2026, 12, 17, 9, 0), L"详情见 <a href=\"http://127.0.0.1/x\">公告原文</a>")}));
  CPanoramaTelegraphItem* row = look.Shown(0);
  ASSERT_NE(row, nullptr);
  const QImage image = row->grab().toImage();
  EXPECT_GT(testsupport::CountColour(image, QColor("#1d6ff2")), 0);
  EXPECT_EQ(testsupport::CountColour(image, QColor("#0000ff")), 0);
}

// ---- the essence tile ----

namespace {

InformationEssence Essence(int id, long long ctime, const std::wstring& title = L"t") {
  InformationEssence e;
  e.id = id;
  e.ctime = ctime;
  e.title = title;
  e.showurl = L"http://127.0.0.1/essence/" + std::to_wstring(id);
  return e;
}

}  // namespace

TEST(EssenceTile, BuiltLateAndAsksAFreshListOnEveryShowing) {
  Fakes fakes;
  CInformationEssenceWidget tile(nullptr, fakes.Services());
  EXPECT_TRUE(tile.IsDelay());
  EXPECT_EQ(tile.List(), nullptr);
  tile.OnBarShow(true);
  EXPECT_TRUE(fakes.essence.observers.list.empty());
  EXPECT_TRUE(fakes.essence.fetches.empty());
  tile.Construct();
  ASSERT_NE(tile.List(), nullptr);
  EXPECT_EQ(fakes.essence.observers.list.size(), 1u);
  tile.OnBarShow(false);
  tile.OnBarShow(true);
  ASSERT_EQ(fakes.essence.fetches.size(), 1u);
  EXPECT_EQ(fakes.essence.fetches[0], std::make_tuple(0ull, 0, 50));
}

TEST(EssenceTile, DateLabelsOverEachDayAndAShorterAnswerHidesTheRest) {
  Fakes fakes;
  CInformationEssenceWidget tile(nullptr, fakes.Services());
  tile.Construct();
  tile.resize(300, 400);
  tile.show();
  CInformationEssenceList* list = tile.List();
  const long long thu = static_cast<long long>(China(2026, 12, 17, 15, 0));
  const long long wed = static_cast<long long>(China(2026, 12, 16, 23, 30));
  fakes.essence.Deliver({Essence(1, thu), Essence(2, thu - 600), Essence(3, thu - 1200), Essence(4, wed),
                         Essence(5, wed - 600)});
  ASSERT_EQ(list->ItemCount(), 50);
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    CInformationEssenceItem* item = list->ItemAt(i);
    EXPECT_EQ(item->isVisibleTo(list), i < 5);
    if (i < 5) {
      EXPECT_EQ(item->DateLabel()->isVisibleTo(item), i == 0 || i == 3);
    }
  }
  EXPECT_EQ(list->ItemAt(3)->DateLabel()->text(), QString::fromUtf8("2026年12月16日"));
  EXPECT_EQ(list->ItemAt(3)->TimeLabel()->text(), "23:30");

  // An empty answer (a failed request) leaves the list; a shorter one hides
  // the rest and goes back to the top.
  list->ScrollBar()->setValue(list->ScrollBar()->maximum());
  fakes.essence.Deliver({});
  EXPECT_TRUE(list->ItemAt(4)->isVisibleTo(list));
  fakes.essence.Deliver({Essence(6, thu), Essence(7, thu)});
  EXPECT_EQ(list->ScrollBar()->value(), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->ItemAt(i)->isVisibleTo(list), i < 2) << i;

  QTest::mouseDClick(list->ItemAt(1), Qt::LeftButton);
  ASSERT_EQ(fakes.articles.size(), 1u);
  EXPECT_EQ(fakes.articles[0].url, "http://127.0.0.1/essence/7");
  EXPECT_EQ(fakes.articles[0].time, "2026-12-17  15:00");
}

TEST(EssenceTile, TitlesAreElidedToTheItemWidthLessFifty) {
  Fakes fakes;
  CInformationEssenceItem item(fakes.Services());
  const std::wstring title(80, L'长');
  item.SetTitle(title);
  for (int width : {400, 250}) {
    item.resize(width, 40);
    QResizeEvent event(QSize(width, 40), QSize());
    QApplication::sendEvent(&item, &event);
    EXPECT_EQ(item.TitleLabel()->text(),
              item.fontMetrics().elidedText(QString::fromStdWString(title), Qt::ElideRight, width - 50));
  }
}

// Titles are the server's text.
TEST(EssenceTile, TitlesShowAsTheyReadAndReadNoFile) {
  testsupport::HostileMarkup hostile;
  Fakes fakes;
  CInformationEssenceWidget tile(nullptr, fakes.Services());
  tile.Construct();
  tile.resize(900, 400);  // room for most titles uncut
  tile.show();
  std::list<InformationEssence> list;
  const std::vector<testsupport::HostileText> texts = hostile.Texts();
  const long long thu = static_cast<long long>(China(2026, 12, 17, 15, 0));
  for (std::size_t i = 0; i < texts.size(); ++i)
    list.push_back(Essence(static_cast<int>(i) + 1, thu - static_cast<long long>(i) * 60, texts[i].text.toStdWString()));
  fakes.essence.Deliver(list);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].what);
    QLabel* title = tile.List()->ItemAt(static_cast<int>(i))->TitleLabel();
    EXPECT_TRUE(testsupport::ShowsAsText(title, texts[i].text)) << testsupport::ShownText(title).toStdString();
  }
  EXPECT_TRUE(fuzz::WidgetsClean(&tile, {}));
  EXPECT_FALSE(testsupport::ShowsRed(&tile));
}
