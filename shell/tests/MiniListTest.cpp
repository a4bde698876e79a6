// The mini window's column of flashes: order, day strips, counts, older
// flashes and the toast decision, offscreen against a fake publisher.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <QApplication>
#include <QScreen>
#include <QGuiApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include "ShellTestSupport.h"
#include "common/SerializeManager.h"
#include "common/TestHooks.h"
#include "mini/MiniTelegraphList.h"
#include "shell/FrameWork.h"
#include "shell/MiniTelegraphDialog.h"
#include "shell/TelegraphPopNew.h"
#include "testsupport/Pixels.h"
#include "testsupport/ShownRows.h"
#include "testsupport/WideWords.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/framework/ChinaTime.h"

using namespace shelltest;

namespace {

std::vector<TelegraphPopNew*> Toasts() {
  std::vector<TelegraphPopNew*> toasts;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* toast = qobject_cast<TelegraphPopNew*>(w)) toasts.push_back(toast);
  }
  return toasts;
}

void DeleteToasts() {
  for (TelegraphPopNew* toast : Toasts()) delete toast;
}

TelegraphItem Marked(TelegraphItem item) {
  item.bold = true;
  return item;
}

class MiniListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    common::testing::ClearSettingsForTest();
    services.flashes = [this] { return &publisher; };
    services.playSound = [](const QString&) {};
    window.reset(new QWidget);
    window->resize(300, 600);
    list = new MiniTelegraphList(services, window.get());
    list->resize(300, 600);
    window->show();
  }
  void TearDown() override {
    window.reset();
    DeleteToasts();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void Added(std::list<TelegraphItem> items) {
    ResponseTelegraphData data;
    data.added = std::move(items);
    list->UpdateData(&data);
  }
  // Every item's id, top down, as the column shows them.
  std::vector<int> Ids() const {
    return testsupport::ReadEveryRow<MiniTelegraphItem>(list->ScrollArea(),
                                                        [](MiniTelegraphItem* item) { return item->GetId(); });
  }
  // Indexes of the items that show a date strip.
  std::vector<int> Strips() const {
    const std::vector<bool> strips = testsupport::ReadEveryRow<MiniTelegraphItem>(
        list->ScrollArea(), [](MiniTelegraphItem* item) { return item->DateLabel()->isVisibleTo(item); });
    std::vector<int> at;
    for (size_t i = 0; i < strips.size(); ++i) {
      if (strips[i]) at.push_back(static_cast<int>(i));
    }
    return at;
  }
  // The item at `index` of those in the view, top down.
  MiniTelegraphItem* Shown(size_t index) const {
    const std::vector<MiniTelegraphItem*> items = testsupport::RowsInView<MiniTelegraphItem>(list->ScrollArea());
    return index < items.size() ? items[index] : nullptr;
  }
  void Layout() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // The score the column asks earlier flashes below, as a reader at its end
  // asks them; the answer is an empty page.
  uint64_t AskedBelow() {
    // A request a scroll made first (reading every row) is answered first.
    if (list->IsLoadingEarlier()) publisher.AnswerEarlier({});
    EXPECT_TRUE(WaitGui([&] { return !list->IsLoadingEarlier(); }));
    const size_t asked = publisher.requests.size();
    QScrollBar* bar = list->ScrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QWheelEvent down(QPointF(10, 10), list->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &down);
    EXPECT_EQ(asked + 1, publisher.requests.size());
    if (publisher.requests.size() == asked) return ~0ull;
    publisher.AnswerEarlier({});
    EXPECT_TRUE(WaitGui([&] { return !list->IsLoadingEarlier(); }));
    return publisher.requests.back();
  }

  FakePublisher publisher;
  shell::Services services = shell::FactoryServices();
  std::unique_ptr<QWidget> window;
  MiniTelegraphList* list = nullptr;
};

const uint64_t kNine = China(2024, 3, 5, 9, 0);

TEST_F(MiniListTest, ToastDecisionFollowsTheMessageLevel) {
  struct Case {
    const char* name;
    const char* level;  // nullptr: never saved
    std::list<TelegraphItem> batch;
    int toastId;  // 0: no toast
  } cases[] = {
      {"missing level, newer front flash", nullptr, {Flash(11, kNine + 300), Flash(12, kNine + 200)}, 11},
      {"level 2, newer front flash", "2", {Flash(11, kNine + 300)}, 11},
      {"re-sent front flash", nullptr, {Flash(10, kNine + 100), Flash(13, kNine + 50)}, 0},
      {"level 1, newer flashes unmarked", "1", {Flash(11, kNine + 300), Flash(12, kNine + 200)}, 0},
      {"level 1, marked after a plain one", "1", {Flash(11, kNine + 300), Marked(Flash(12, kNine + 200))}, 12},
      {"level 1, marked but not newer", "1", {Flash(11, kNine + 300), Marked(Flash(13, kNine + 50))}, 0},
      {"level 0", "0", {Marked(Flash(11, kNine + 300))}, 0},
      {"unknown level", "5", {Marked(Flash(11, kNine + 300))}, 0},
  };
  for (const Case& c : cases) {
    window.reset(new QWidget);
    list = new MiniTelegraphList(services, window.get());
    common::testing::ClearSettingsForTest();
    if (c.level) common::SinglePersistentInstance().SaveValue<int>(L"0", L"MessageLevel", std::atoi(c.level));

    // The first batch (the publisher's cache) never raises a toast.
    Added({Flash(10, kNine + 100), Marked(Flash(9, kNine))});
    EXPECT_TRUE(Toasts().empty()) << c.name;
    EXPECT_EQ(list->ItemCount(), 2) << c.name;

    Added(c.batch);
    const std::vector<TelegraphPopNew*> toasts = Toasts();
    if (c.toastId == 0) {
      EXPECT_TRUE(toasts.empty()) << c.name;
    } else {
      ASSERT_EQ(toasts.size(), 1u) << c.name;
      const QString text = toasts[0]->findChild<LabelLink*>("TelegraphPopShowContext")->text();
      EXPECT_TRUE(text.contains(QString("flash"))) << c.name;
      EXPECT_EQ(toasts[0]->findChild<LabelLink*>("TelegraphPopShowContext")->property("WidgetState").toString(),
                c.toastId == 12 ? "tag" : "")
          << c.name;
    }
    DeleteToasts();
  }
}

// A flash's text is escaped, and a click on one of its links reaches the
// desktop only through the checked opener, and only for a web address.
TEST_F(MiniListTest, LinksOfAFlashOpenOnlyWebAddresses) {
  std::vector<QUrl> opened;
  services.openUrl = [&opened](const QUrl& url) { opened.push_back(url); };
  window.reset(new QWidget);
  list = new MiniTelegraphList(services, window.get());
  list->resize(300, 600);
  window->show();
  Added({Flash(1, kNine, L"<<img src=\"/usr/share/pixmaps/x.png\"><a href=\"file:///etc/passwd\">f</a>"
                         L"<a href=\"http://127.0.0.1/news\">n</a>")});
  ASSERT_EQ(list->ItemCount(), 1);
  ASSERT_NE(Shown(0), nullptr);
  QLabel* label = Shown(0)->ContentLabel();
  EXPECT_FALSE(label->openExternalLinks());
  EXPECT_FALSE(label->text().contains("<img"));
  EXPECT_FALSE(label->text().contains("file:///etc/passwd\">"));
  EXPECT_TRUE(label->text().contains("<a href=\"http://127.0.0.1/news\">n</a>"));
  struct {
    const char* link;
    bool opened;
  } cases[] = {{"http://127.0.0.1/news", true},
               {"file:///etc/passwd", false},
               {"javascript:alert(1)", false},
               {"/usr/share/pixmaps/x.png", false},
               {"https://127.0.0.1/a?b=1", true}};
  for (const auto& c : cases) {
    opened.clear();
    emit label->linkActivated(QString::fromUtf8(c.link));
    ASSERT_EQ(opened.size(), c.opened ? 1u : 0u) << c.link;
    if (c.opened) {
      EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(c.link))) << c.link;
    }
  }
}

TEST_F(MiniListTest, OneToastPerBatchAndNoneForTheSameFlashAgain) {
  Added({Flash(1, kNine)});
  Added({Flash(3, kNine + 200), Flash(2, kNine + 100)});
  EXPECT_EQ(Toasts().size(), 1u);
  Added({Flash(3, kNine + 200)});  // already shown and not newer
  EXPECT_EQ(Toasts().size(), 1u);
  EXPECT_EQ(Ids(), (std::vector<int>{3, 2, 1}));
}

TEST_F(MiniListTest, ClickingAToastScrollsToTheTopAndAsksForTheWindow) {
  std::list<TelegraphItem> many;
  for (int i = 40; i > 0; --i) many.push_back(Flash(i, kNine + i * 60));
  Added(many);
  Added({Flash(41, kNine + 41 * 60)});
  ASSERT_EQ(Toasts().size(), 1u);
  Layout();
  QScrollBar* bar = list->ScrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 100);
  bar->setValue(100);
  QSignalSpy asked(list, &MiniTelegraphList::ShowMiniTelegraph);
  emit Toasts()[0]->ShowMiniWidget(true);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(asked.count(), 1);
}

TEST_F(MiniListTest, NewestDayFirstHighestScoreFirstAndEachFlashOnce) {
  const uint64_t day1 = China(2024, 3, 4, 9, 0), day2 = China(2024, 3, 5, 9, 0);
  Added({Flash(5, day2 + 500), Flash(3, day2 + 300)});
  Added({Flash(1, day1 + 100)});            // an older day: at the end
  Added({Flash(4, day2 + 400)});            // within its day by score
  Added({Flash(6, China(2024, 3, 6, 8, 0)) });  // a newer day: on top
  Added({Flash(2, day1 + 200)});            // before the lower score of its day
  EXPECT_EQ(Ids(), (std::vector<int>{6, 5, 4, 3, 2, 1}));

  // A flash already shown never comes in twice: at its time it keeps its
  // item, with another time it moves there (the last item's id with a lower
  // score, another day altogether, a higher score in its day).
  Added({Flash(1, day1 + 50)});
  Added({Flash(4, day1 + 10)});
  Added({Flash(5, day2 + 600)});
  EXPECT_EQ(Ids(), (std::vector<int>{6, 5, 3, 2, 1, 4}));
  EXPECT_EQ(AskedBelow(), day1 + 10);
}

// Removals, changes and counts find their flash among many of the same day
// and score; the day strips and the oldest score follow the removals.
TEST_F(MiniListTest, UpdatesFindTheirFlashAmongFlashesOfTheSameScore) {
  std::list<TelegraphItem> page;
  for (int i = 0; i < 300; ++i) page.push_back(Flash(i + 1, kNine - (i / 5) * 2400ull));  // five a score, three days
  Added(page);
  std::vector<TelegraphItem> kept;
  const std::set<int> removed = {1, 3, 150, 296, 297, 298, 299, 300};  // the oldest score's five among them
  for (const TelegraphItem& flash : page) {
    if (!removed.count(flash.id)) kept.push_back(flash);
  }
  ResponseTelegraphData update;
  update.removed.assign(removed.begin(), removed.end());
  update.modified = {Flash(152, kNine, L"changed")};
  list->UpdateData(&update);
  CountInfoMap counts{{153, {42, 0}}};
  list->UpdateCountInfo(&counts);
  Layout();

  std::vector<int> ids, strips;
  QDate previous;
  for (size_t i = 0; i < kept.size(); ++i) {
    ids.push_back(kept[i].id);
    const QDate date = FennimorUtil::FlashTime(kept[i].sort_score).date();
    if (date != previous) strips.push_back(static_cast<int>(i));
    previous = date;
  }
  ASSERT_EQ(strips.size(), 3u);
  EXPECT_EQ(Ids(), ids);
  EXPECT_EQ(Strips(), strips);
  EXPECT_EQ(AskedBelow(), kept.back().sort_score);
  // What each item of those three shows, read as it shows.
  std::map<int, std::pair<QString, QString>> shown;  // id: text, read count
  testsupport::ReadEveryRow<MiniTelegraphItem>(list->ScrollArea(), [&](MiniTelegraphItem* item) {
    if (item->GetId() >= 151 && item->GetId() <= 153)
      shown[item->GetId()] = {item->ContentLabel()->text(), item->ReadCountLabel()->text()};
    return 0;
  });
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[152].first.contains("changed"));
  EXPECT_FALSE(shown[151].first.contains("changed"));
  EXPECT_EQ(shown[153].second, QString::fromUtf8("阅：42"));
}

TEST_F(MiniListTest, DayStripsNarrowAtTheTopFullBelow) {
  const uint64_t day1 = China(2024, 3, 4, 23, 30), day2 = China(2024, 3, 5, 0, 10);
  Added({Flash(4, day2 + 600), Flash(3, day2), Flash(2, day1 + 60), Flash(1, day1)});
  Layout();
  EXPECT_EQ(Strips(), (std::vector<int>{0, 2}));
  MiniTelegraphItem* top = Shown(0);
  MiniTelegraphItem* second = Shown(2);
  ASSERT_TRUE(top && second && Shown(1));
  EXPECT_EQ(top->DateLabel()->height(), 24);
  EXPECT_EQ(second->DateLabel()->height(), 30);
  EXPECT_EQ(top->DateLabel()->property("broad").toBool(), false);
  EXPECT_FALSE(second->DateLabel()->property("broad").isValid());  // born broad
  EXPECT_EQ(top->DateLabel()->text(), QString::fromUtf8("2024年03月05日"));
  EXPECT_EQ(second->DateLabel()->text(), QString::fromUtf8("2024年03月04日"));
  EXPECT_TRUE(Shown(1)->TimeLabel()->text().contains("00:10"));
  EXPECT_TRUE(second->TimeLabel()->text().contains("23:31"));

  // The strip is the day's colour band: red at the top item's strip, the
  // item's own background below it.
  const QImage shot = top->grab().toImage();
  const QColor strip = shot.pixelColor(5, 12);
  EXPECT_GT(strip.red(), 0x80);
  EXPECT_LT(strip.green(), 0x20);
  EXPECT_EQ(shot.pixelColor(5, top->DateLabel()->height() + 5), QColor("#1c1e22"));

  // Removing the flash that carries a day's strip moves it to the next
  // flash of that day.
  ResponseTelegraphData removal;
  removal.removed = {2};
  list->UpdateData(&removal);
  Layout();
  EXPECT_EQ(Ids(), (std::vector<int>{4, 3, 1}));
  EXPECT_EQ(Strips(), (std::vector<int>{0, 2}));
  ASSERT_NE(Shown(2), nullptr);
  EXPECT_EQ(Shown(2)->DateLabel()->height(), 30);
}

TEST_F(MiniListTest, ReadCountsModificationsAndTheTextIndent) {
  TelegraphItem flash = Flash(1, kNine, L"a <b>bold</b> claim");
  flash.reading_num = 7;
  Added({flash, Flash(2, kNine - 60)});
  MiniTelegraphItem* item = Shown(0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ReadCountLabel()->text(), QString::fromUtf8("阅：7"));

  CountInfoMap counts{{1, {12, 3}}, {99, {5, 0}}};
  list->UpdateCountInfo(&counts);
  EXPECT_EQ(item->ReadCountLabel()->text(), QString::fromUtf8("阅：12"));

  // The UI font is not installed here: at least seven spaces, and as many
  // more as the substitute font needs to clear the time laid over them.
  EXPECT_FALSE(QFontDatabase().families().contains(QString::fromUtf8("微软雅黑")));
  EXPECT_FALSE(MiniTelegraphItem::IsFontInstalled(QString::fromUtf8("微软雅黑")));
  const int spaces = item->IndentSpaces();
  EXPECT_GE(spaces, 7);
  const QString text = item->ContentLabel()->text();
  EXPECT_TRUE(text.startsWith("<p style='line-height:20px'>" + QString("&nbsp;").repeated(spaces) +
                              "a &lt;b&gt;bold&lt;/b&gt; claim</p>"))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QString("&nbsp;").repeated(spaces + 1)));
  const QString time = item->TimeLabel()->text().remove(QRegularExpression("<[^>]*>"));
  EXPECT_GT(QFontMetrics(item->ContentLabel()->font()).horizontalAdvance(QString(spaces, QChar(0x00a0))),
            QFontMetrics(item->TimeLabel()->font()).horizontalAdvance(time));

  ResponseTelegraphData change;
  TelegraphItem changed = Flash(1, kNine + 9999, L"corrected");
  changed.recommend = true;
  changed.reading_num = 30;
  change.modified = {changed, Flash(77, kNine)};
  list->UpdateData(&change);
  // Its place stays; its new time is of its day.
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(item->TimeLabel()->text().contains("11:46"));
  EXPECT_TRUE(item->ContentLabel()->text().contains("corrected"));
  EXPECT_EQ(item->ReadCountLabel()->text(), QString::fromUtf8("阅：30"));
  EXPECT_TRUE(item->ContentLabel()->property("red").toBool());
  EXPECT_TRUE(item->TimeLabel()->property("red").toBool());
}

TEST_F(MiniListTest, LongTextWrapsInsideTheColumn) {
  const std::wstring longText(120, L'新');
  Added({Flash(1, kNine, longText)});
  Layout();
  MiniTelegraphItem* item = Shown(0);
  ASSERT_NE(item, nullptr);
  QLabel* label = item->ContentLabel();
  const QFontMetrics metrics(label->font());
  EXPECT_GT(metrics.horizontalAdvance(QString::fromStdWString(longText)), list->width());
  EXPECT_LE(item->width(), list->width());
  EXPECT_GT(label->height(), 3 * metrics.height());
}

// A word wider than the column (a long word, a long address) wraps
// anywhere: the text's lines hold all of it, the item is as tall as its
// text, and a link goes on being one on every line it takes.  Its links
// take the skin's link colour on the dark item, not rich text's pure blue.
TEST_F(MiniListTest, AWordWiderThanTheColumnWrapsAnywhereAndItsLinkOpensOnEveryLine) {
  std::vector<QUrl> opened;
  services.openUrl = [&opened](const QUrl& url) { opened.push_back(url); };
  window.reset(new QWidget);
  window->resize(300, 600);
  list = new MiniTelegraphList(services, window.get());
  list->resize(300, 600);
  window->show();
  const std::vector<testsupport::WideWord> cases = testsupport::WideWords();
  const int n = static_cast<int>(cases.size());
  ASSERT_GT(n, 0);
  std::list<TelegraphItem> flashes;
  for (int i = 0; i < n; ++i) flashes.push_back(Flash(n - i, kNine - 60 * i, cases[i].text));
  Added(flashes);
  Layout();
  int links = 0;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].what);
    MiniTelegraphItem* item = Shown(static_cast<size_t>(i));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetId(), n - i);
    QLabel* text = item->ContentLabel();
    const QFontMetrics metrics(text->font());
    ASSERT_GT(metrics.horizontalAdvance(QString::fromStdWString(cases[i].shown)), text->width());
    const int advance =
        metrics.horizontalAdvance(QString(item->IndentSpaces(), QChar(0x00a0)) + QString::fromStdWString(cases[i].shown));
    const int lines = text->height() / 20;
    EXPECT_GE(lines * text->width(), advance) << lines << " lines of " << text->width();
    EXPECT_EQ(item->height(), item->heightForWidth(item->width()));
    EXPECT_LE(text->mapTo(item, QPoint(text->width(), 0)).x(), item->width());
    if (!cases[i].link) continue;
    ++links;
    opened.clear();
    const QImage image = item->grab().toImage();
    EXPECT_GT(testsupport::CountColour(image, QColor("#1d6ff2")), 0);
    EXPECT_EQ(testsupport::CountColour(image, QColor("#0000ff")), 0);
    // The address's last line, at its left.
    QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(4, text->height() - 10));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QString::fromStdWString(cases[i].shown)));
  }
  EXPECT_GT(links, 0);
}

// Flashes that arrive while the column is shown, and changes to them, are
// laid out whole like those of the start: the text as tall as its lines,
// the read count below it, and the item as tall as what it holds.  The row
// that was first before (it loses its day strip) is checked too.
TEST_F(MiniListTest, FlashesAddedLaterAreLaidOutWhole) {
  const std::wstring title = L"【标题行】" + std::wstring(30, L'\u5feb');
  std::list<TelegraphItem> start;
  for (int i = 10; i > 0; --i) start.push_back(Flash(i, kNine + i * 60ull, title));
  Added(start);
  Layout();
  auto wrong = [&] {
    QStringList bad;
    const std::vector<MiniTelegraphItem*> items = testsupport::RowsInView<MiniTelegraphItem>(list->ScrollArea());
    if (items.size() < 4u) bad << "fewer than four items in view";
    for (size_t i = 0; i < std::min<size_t>(items.size(), 4); ++i) {
      MiniTelegraphItem* item = items[i];
      QLabel* text = item->ContentLabel();
      QLabel* count = item->ReadCountLabel();
      const int textBottom = text->mapTo(item, QPoint(0, text->height())).y();
      const bool whole = text->height() == text->heightForWidth(text->width()) &&
                         count->mapTo(item, QPoint(0, 0)).y() >= textBottom &&
                         count->mapTo(item, QPoint(0, count->height())).y() <= item->height();
      if (!whole) bad << QString::number(item->GetId());
    }
    return bad;
  };
  ASSERT_TRUE(wrong().isEmpty()) << wrong().join(",").toStdString();
  struct Step {
    int id;
    std::wstring text;
    bool modify;
  } steps[] = {
      {11, title, false},
      {12, L"短讯", false},
      {13, title + title, false},
      {12, title + title + title, true},  // a later change makes it longer
      {13, L"短讯", true},                // and shorter
  };
  for (const Step& step : steps) {
    TelegraphItem flash = Flash(step.id, kNine + step.id * 60ull, step.text);
    ResponseTelegraphData data;
    (step.modify ? data.modified : data.added).push_back(flash);
    list->UpdateData(&data);
    Layout();
    EXPECT_TRUE(wrong().isEmpty()) << step.id << (step.modify ? " changed: " : " added: ")
                                   << wrong().join(",").toStdString();
  }
}

// Thousands of flashes make widgets only for the rows within a screen of
// the view; the rows are stacked without gaps, a new flash moves only the
// made rows below it, by its height, and a far row is made once the column
// scrolls to it.
TEST_F(MiniListTest, RowsAreMadeOnlyNearTheView) {
  std::list<TelegraphItem> page;
  for (int i = 2000; i > 0; --i) page.push_back(Flash(i, kNine + i * 60ull));
  Added(page);
  Layout();
  QScrollBar* bar = list->ScrollArea()->verticalScrollBar();
  QWidget* rows = list->ScrollArea()->widget();
  const int view = list->ScrollArea()->viewport()->height();
  auto made = [&] {
    QList<MiniTelegraphItem*> items = rows->findChildren<MiniTelegraphItem*>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return items;
  };
  auto nearView = [&](QWidget* row) {
    return row->y() < bar->value() + 2 * view && row->geometry().bottom() >= bar->value() - view;
  };
  auto covering = [&](int y) -> MiniTelegraphItem* {
    for (MiniTelegraphItem* row : made()) {
      if (row->geometry().contains(0, y)) return row;
    }
    return nullptr;
  };

  const QList<MiniTelegraphItem*> first = made();
  ASSERT_FALSE(first.isEmpty());
  for (MiniTelegraphItem* row : first) EXPECT_TRUE(nearView(row)) << row->GetId() << " at " << row->y();
  EXPECT_EQ(first.front()->GetId(), 2000);
  EXPECT_EQ(first.front()->y(), 0);
  for (int i = 1; i < first.size(); ++i) EXPECT_EQ(first[i]->y(), first[i - 1]->geometry().bottom() + 1);
  EXPECT_GE(first.back()->geometry().bottom(), view);  // the view is filled

  // In the middle: the view is covered by made rows, those made before stay.
  bar->setValue(bar->maximum() / 2);
  Layout();
  for (int y : {bar->value(), bar->value() + view / 2, bar->value() + view - 1}) {
    MiniTelegraphItem* row = covering(y);
    ASSERT_NE(row, nullptr) << y;
    // Made while scrolling, yet whole: text and read count laid out inside.
    EXPECT_TRUE(row->ReadCountLabel()->isVisible());
    EXPECT_GT(row->ReadCountLabel()->height(), 0);
    EXPECT_LE(row->ReadCountLabel()->mapTo(row, QPoint(0, row->ReadCountLabel()->height())).y(), row->height());
    EXPECT_GT(row->ContentLabel()->height(), 0);
  }
  for (MiniTelegraphItem* row : first) EXPECT_TRUE(made().contains(row));
  MiniTelegraphItem* middle = covering(bar->value() + view / 2);
  ASSERT_NE(middle, nullptr);
  const int middleY = middle->y();

  // Second in its day: the rows above stay, the made rows below move by its
  // height.
  const int secondY = first[1]->y();
  Added({Flash(3000, kNine + 1999 * 60ull + 30)});
  Layout();
  const int added = first[1]->y() - secondY;  // the new row's height
  EXPECT_GT(added, 0);
  EXPECT_EQ(first.front()->y(), 0);
  EXPECT_EQ(middle->y(), middleY + added);
  // Scrolled back up, the new row shows in its place.
  bar->setValue(0);
  ASSERT_TRUE(WaitGui([&] { return Shown(1) && Shown(1)->GetId() == 3000 && Shown(2); }));
  EXPECT_EQ(Shown(1)->y(), secondY);
  EXPECT_EQ(Shown(2)->GetId(), 1999);
  EXPECT_EQ(Shown(2)->y(), secondY + Shown(1)->height());

  // The last row, made once the column scrolls to it, closes the column.
  MiniTelegraphItem* last = nullptr;
  ASSERT_TRUE(WaitGui([&] {
    bar->setValue(bar->maximum());
    const std::vector<MiniTelegraphItem*> shown = testsupport::RowsInView<MiniTelegraphItem>(list->ScrollArea());
    last = shown.empty() ? nullptr : shown.back();
    return last && last->GetId() == 1;
  }));
  Layout();
  EXPECT_EQ(last->GetId(), 1);
  EXPECT_EQ(last->geometry().bottom() + 1, rows->height());
  EXPECT_EQ(last->width(), list->ScrollArea()->viewport()->width());
}

// Scrolling a long column keeps a bounded set of items: items far from the
// view are re-filled for the rows coming into it, and each shows only its
// own flash: time, text, read count, colour (also after a hover it never
// saw the end of) and the day strip of the first flash of a day.
TEST_F(MiniListTest, ItemsRefilledWhileScrollingShowOnlyTheirOwnFlash) {
  std::map<int, TelegraphItem> flashes;
  std::set<int> dayFirsts;
  std::list<TelegraphItem> page;
  QDate previous;
  for (int i = 0; i < 600; ++i) {
    const std::wstring text = L"flash " + std::to_wstring(i) + std::wstring(static_cast<size_t>(i % 3) * 20, L'\u5feb');
    TelegraphItem item = Flash(i, kNine - i * 600ull, text);  // every ten minutes: four days
    item.reading_num = 7000 + i;
    item.bold = i % 7 == 0;
    const QDate date = FennimorUtil::FlashTime(item.sort_score).date();
    if (date != previous) dayFirsts.insert(i);
    previous = date;
    flashes[i] = item;
    page.push_back(item);
  }
  ASSERT_GE(dayFirsts.size(), 4u);
  Added(page);
  Layout();
  QScrollArea* area = list->ScrollArea();
  QWidget* rows = area->widget();
  QWidget* viewport = area->viewport();
  // On a real display the pointer hovers what lies under it: kept off the column.
  QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
  MiniTelegraphItem* hovered = Shown(1);  // no day strip: its item is re-filled
  ASSERT_NE(hovered, nullptr);
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(hovered, &enter);
  ASSERT_TRUE(hovered->ContentLabel()->property("enter").toBool());

  auto wrongItems = [&] {
    QStringList wrong;
    int inView = 0;
    for (auto* item : rows->findChildren<MiniTelegraphItem*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!item->isVisible()) continue;
      if (!QRect(item->mapTo(viewport, QPoint(0, 0)), item->size()).intersects(viewport->rect())) continue;
      ++inView;
      const TelegraphItem& flash = flashes[item->GetId()];
      const QDateTime time = FennimorUtil::FlashTime(flash.sort_score);
      const bool strip = dayFirsts.count(flash.id) > 0;
      const bool right =
          item->ContentLabel()->text().contains(QString::fromStdWString(flash.content)) &&
          item->TimeLabel()->text().contains(time.toString("hh:mm")) &&
          item->ReadCountLabel()->text() == QString::fromUtf8("阅：") + QString::number(flash.reading_num) &&
          item->ContentLabel()->property("red").toBool() == flash.bold &&
          item->TimeLabel()->property("red").toBool() == flash.bold &&
          (flash.id == 1 || !item->ContentLabel()->property("enter").toBool()) &&
          item->DateLabel()->isVisibleTo(item) == strip &&
          (!strip || item->DateLabel()->text() == time.date().toString(QString::fromUtf8("yyyy年MM月dd日"))) &&
          item->width() == viewport->width() &&
          // As tall as its text, so the text's first line stays beside the time.
          item->ContentLabel()->height() == item->ContentLabel()->heightForWidth(item->ContentLabel()->width());
      if (!right) wrong << QString::number(item->GetId());
    }
    if (inView == 0) wrong << "no item in view";
    return wrong;
  };
  QScrollBar* bar = area->verticalScrollBar();
  const int step = viewport->height() / 2;
  shelltest::ScrollCheckingEachStep(bar, step, wrongItems);
  EXPECT_LT(rows->findChildren<MiniTelegraphItem*>(QString(), Qt::FindDirectChildrenOnly).size(), 400);
  shelltest::ScrollCheckingEachStep(bar, -step, wrongItems);
}

// Items are re-filled for any row, a day's first too, and a day's strip
// keeps its own form whichever item shows it: narrow at the top, the wide
// form of a strip that once was at the top (a newer day came), and that of
// one born below it (no "broad" property: a darker top border).
TEST_F(MiniListTest, DayStripsKeepTheirFormOnRefilledItems) {
  std::set<int> dayFirsts;
  std::list<TelegraphItem> page;
  QDate previous;
  for (int i = 0; i < 600; ++i) {
    const TelegraphItem item = Flash(i, kNine - i * 600ull);  // every ten minutes: four days
    const QDate date = FennimorUtil::FlashTime(item.sort_score).date();
    if (date != previous) dayFirsts.insert(i);
    previous = date;
    page.push_back(item);
  }
  ASSERT_GE(dayFirsts.size(), 4u);
  Added(page);
  Layout();
  const int newest = 1000;
  Added({Flash(newest, kNine + 24 * 3600ull)});
  dayFirsts.insert(newest);
  Layout();

  struct Form {
    int height;
    QVariant broad;
    std::function<bool(const QColor&)> top;  // the strip's top border, 3 px down
  };
  const auto formOf = [&](int id) -> Form {
    if (id == newest) return {24, false, [](const QColor& c) { return c.red() > 0x80 && c.green() < 0x20; }};
    if (id == 0) return {30, true, [](const QColor& c) { return c == QColor("#23272d"); }};
    return {30, QVariant(), [](const QColor& c) { return c == QColor("#1d1d1d"); }};
  };
  QScrollArea* area = list->ScrollArea();
  QWidget* viewport = area->viewport();
  std::set<int> seen;
  auto wrongStrips = [&] {
    QStringList wrong;
    for (auto* item : area->widget()->findChildren<MiniTelegraphItem*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!item->isVisible()) continue;
      if (!QRect(item->mapTo(viewport, QPoint(0, 0)), item->size()).intersects(viewport->rect())) continue;
      const bool strip = item->DateLabel()->isVisibleTo(item);
      if (strip != (dayFirsts.count(item->GetId()) > 0)) wrong << QString::number(item->GetId());
      if (!strip) continue;
      const Form form = formOf(item->GetId());
      const QColor top = item->grab().toImage().pixelColor(5, 3);
      if (item->DateLabel()->height() != form.height || item->DateLabel()->property("broad") != form.broad ||
          !form.top(top))
        wrong << QString("%1 %2 h%3 %4")
                     .arg(item->GetId())
                     .arg(top.name())
                     .arg(item->DateLabel()->height())
                     .arg(item->DateLabel()->property("broad").toString());
      else
        seen.insert(item->GetId());
    }
    return wrong;
  };
  QScrollBar* bar = area->verticalScrollBar();
  const int step = viewport->height() / 2;
  shelltest::ScrollCheckingEachStep(bar, step, wrongStrips);
  shelltest::ScrollCheckingEachStep(bar, -step, wrongStrips);
  EXPECT_EQ(seen, dayFirsts);
}

// Rows a screen below the view are made while the event loop is idle, so a
// scroll by a screen finds every row it brings into view made.
TEST_F(MiniListTest, RowsBelowTheViewAreMadeWhileIdle) {
  std::list<TelegraphItem> page;
  for (int i = 300; i > 0; --i) page.push_back(Flash(i, kNine + i * 60ull));
  Added(page);
  Layout();
  QScrollBar* bar = list->ScrollArea()->verticalScrollBar();
  QWidget* rows = list->ScrollArea()->widget();
  QWidget* viewport = list->ScrollArea()->viewport();
  const int screen = viewport->height();
  auto shown = [&] {
    QList<MiniTelegraphItem*> items;
    for (auto* item : rows->findChildren<MiniTelegraphItem*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (item->isVisible()) items << item;
    }
    return items;
  };
  // Shown items cover [from, to) of the viewport without a gap.
  auto covered = [&](int from, int to) {
    std::vector<std::pair<int, int>> spans;
    for (auto* item : shown()) spans.emplace_back(item->mapTo(viewport, QPoint(0, 0)).y(), item->height());
    std::sort(spans.begin(), spans.end());
    int reached = from;
    for (const auto& span : spans) {
      if (span.first > reached) break;
      reached = std::max(reached, span.first + span.second);
    }
    return reached >= to;
  };
  for (int round = 0; round < 3; ++round) {
    bar->setValue(bar->value() + screen);
    ASSERT_TRUE(WaitGui([&] { return covered(screen, 2 * screen); })) << "round " << round;
    const int made = shown().size();
    bar->setValue(bar->value() + screen);
    EXPECT_EQ(made, shown().size()) << "round " << round;
    EXPECT_TRUE(covered(0, screen)) << "round " << round;
  }
}

// The column's height guess for rows not made yet is calibrated low: a
// scroll down through them only ever lengthens it, by a wheel notch or a
// screen at a time.
TEST_F(MiniListTest, ScrollRangeNeverShrinksWhileScrollingDown) {
  QScrollBar* bar = list->ScrollArea()->verticalScrollBar();
  Added(VariedFlashes(240, 1, kNine + 300 * 60));
  Layout();
  for (int step : {3 * bar->singleStep(), bar->pageStep()}) {
    SCOPED_TRACE(step);
    bar->setValue(0);
    Layout();
    ScrollDownRangeNeverShrinks(bar, step);
  }
}

TEST_F(MiniListTest, OlderFlashesAreAskedForOnceAtTheEnd) {
  // Nothing shown yet: a wheel turn at the end asks with last_time 0.
  QWheelEvent down(QPointF(10, 10), list->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(list, &down);
  ASSERT_EQ(publisher.requests.size(), 1u);
  EXPECT_EQ(publisher.requests[0], 0u);
  EXPECT_TRUE(list->IsLoadingEarlier());
  publisher.AnswerEarlier({});
  ASSERT_TRUE(WaitGui([&] { return !list->IsLoadingEarlier(); }));

  std::list<TelegraphItem> page;
  for (int i = 40; i > 0; --i) page.push_back(Flash(100 + i, kNine + i * 60));
  Added(page);
  Layout();
  QScrollBar* bar = list->ScrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 10);
  bar->setValue(bar->maximum() - 5);  // not yet
  EXPECT_EQ(publisher.requests.size(), 1u);
  bar->setValue(bar->maximum() - 4);
  ASSERT_EQ(publisher.requests.size(), 2u);
  EXPECT_EQ(publisher.requests[1], kNine + 60);
  bar->setValue(bar->maximum());  // still loading: nothing more
  QApplication::sendEvent(list, &down);
  EXPECT_EQ(publisher.requests.size(), 2u);

  publisher.AnswerEarlier({Flash(100, kNine), Flash(99, kNine - 60)});
  ASSERT_TRUE(WaitGui([&] { return !list->IsLoadingEarlier(); }));
  EXPECT_EQ(list->ItemCount(), 42);
  // The last two rows, a screen below the view at most, are made while idle.
  ASSERT_TRUE(WaitGui([&] {
    const QList<MiniTelegraphItem*> items =
        list->ScrollArea()->widget()->findChildren<MiniTelegraphItem*>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(items.begin(), items.end(), [&](MiniTelegraphItem* item) {
      return item->isVisibleTo(list) && item->GetId() == 99 &&
             item->geometry().bottom() + 1 == list->ScrollArea()->widget()->height();
    });
  }));
  EXPECT_TRUE(Toasts().empty());

  // Scrolled to the very end: asked; an empty answer leaves the value where
  // it is, and a wheel turn downwards there asks again.
  Layout();
  bar->setValue(bar->maximum());
  ASSERT_EQ(publisher.requests.size(), 3u);
  publisher.AnswerEarlier({});
  ASSERT_TRUE(WaitGui([&] { return !list->IsLoadingEarlier(); }));
  QApplication::sendEvent(list, &down);
  ASSERT_EQ(publisher.requests.size(), 4u);
  EXPECT_EQ(publisher.requests[3], kNine - 60);
}

TEST_F(MiniListTest, TheWindowAppliesPublisherUpdatesAndCounts) {
  MiniTelegraphDialog* dialog = TelegraphControls::CreateMainWindow(services);
  dialog->show();  // as the frame shows it after sign-in
  ResponseTelegraphData data;
  data.added = {Flash(2, kNine + 60), Flash(1, kNine)};
  dialog->OnUpdate(0, &data);
  dialog->OnUpdateCountInfo({{2, {7, 0}}});
  ASSERT_TRUE(WaitGui([&] { return dialog->List()->ItemCount() == 2; }));
  ASSERT_TRUE(WaitGui([&] {
    const std::vector<MiniTelegraphItem*> items =
        testsupport::RowsInView<MiniTelegraphItem>(dialog->List()->ScrollArea());
    return !items.empty() && items[0]->GetId() == 2 && items[0]->ReadCountLabel()->text() == QString::fromUtf8("阅：7");
  }));

  // A toast's click brings a hidden window up.
  dialog->hide();
  data.added = {Flash(3, kNine + 120)};
  dialog->OnUpdate(0, &data);
  ASSERT_TRUE(WaitGui([&] { return Toasts().size() == 1; }));
  emit Toasts()[0]->ShowMiniWidget(true);
  EXPECT_TRUE(dialog->isVisible());
  TelegraphControls::DestoryMainWindow();
}

}  // namespace
