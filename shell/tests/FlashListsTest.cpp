// The three flash lists (the telegraph page, the mini window's column and the
// overview's tile) fed the same records, read as their readers see them: a
// flash that comes back and a modified flash are shown alike, by one rule,
// in all three, and all three ask earlier flashes below the same score.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ShellTestSupport.h"
#include "common/SerializeManager.h"
#include "marketviews/tiles/PanoramaTelegraph.h"
#include "mini/MiniTelegraphList.h"
#include "shell/FrameWork.h"
#include "shell/TelegraphItems.h"
#include "shell/TelegraphWidget.h"
#include "testsupport/ShownRows.h"
#include "widgets/controls/CLabelBrowser.h"

using namespace shelltest;

namespace {

// What a reader sees of a flash: its id, the day of the header above it
// ("MM-dd"), its time and its text.
typedef std::tuple<int, std::string, std::string, std::string> Shown;

std::string PlainText(const QString& markup) {
  QTextDocument document;
  document.setHtml(markup);
  return document.toPlainText().trimmed().toStdString();
}

// The day a header's or a strip's text names ("2026年12月16日", a weekday
// may follow).
QDate DayNamed(const QString& text) { return QDate::fromString(text.left(11), QString::fromUtf8("yyyy年MM月dd日")); }

// A row as read: a day's header (a strip over a flash is both), its flash.
struct Read {
  QDate header;
  int id = 0;
  std::string time;
  std::string text;
};

// Each flash under the last header above it; `top` stands above the first.
std::vector<Shown> UnderTheirDays(const std::vector<Read>& rows, QDate top) {
  std::vector<Shown> shown;
  QDate day = top;
  for (const Read& row : rows) {
    if (row.header.isValid()) day = row.header;
    if (row.id != 0) shown.emplace_back(row.id, day.toString("MM-dd").toStdString(), row.time, row.text);
  }
  return shown;
}

void WheelDown(QWidget* target) {
  QWheelEvent wheel(QPointF(10, 10), target->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
}

// The three lists, each as wide as it is in the client, fed alike.
struct ThreeLists {
  explicit ThreeLists(const shell::Services& base) : services(base) {
    services.flashes = [this] { return &publisher; };
    // No new-flash toast: a window of its own.
    common::SinglePersistentInstance().SaveValue<int>(L"0", L"MessageLevel", 0);
    page.reset(new CTelegraphWidget(services, nullptr));
    page->resize(800, 600);
    page->InitializePlugin();
    page->show();
    window.reset(new QWidget);
    window->resize(300, 600);
    mini = new MiniTelegraphList(services, window.get());
    mini->resize(300, 600);
    window->show();
    stock::InfoServices info;
    info.flashes = [this] { return &publisher; };
    tile.reset(new CPanoramaTelegraphWidget(nullptr, info));
    tile->resize(320, 600);
    tile->show();
  }
  void Deliver(const ResponseTelegraphData& data) {
    // As the publisher hands it to its subscribers, and the mini window on
    // to its column.
    for (FlashSubscriber* subscriber : publisher.subscribers) subscriber->OnUpdate(0, &data);
    mini->UpdateData(&data);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Each list asked for earlier flashes as a reader at its end asks (a
  // wheel turned down), answered with `page`: the scores they asked below.
  std::vector<uint64_t> AskEarlier(const std::list<TelegraphItem>& page) {
    struct Asker {
      QWidget* wheeled;
      std::function<bool()> loading;
    };
    const Asker askers[] = {{this->page.get(), [this] { return this->page->IsLoading(); }},
                            {mini, [this] { return mini->IsLoadingEarlier(); }},
                            {tile->List(), [this] { return tile->List()->EarlierRequestInFlight(); }}};
    std::vector<uint64_t> asked;
    for (const Asker& asker : askers) {
      const size_t before = publisher.requests.size();
      WheelDown(asker.wheeled);
      EXPECT_EQ(before + 1, publisher.requests.size());
      if (publisher.requests.size() == before) continue;
      asked.push_back(publisher.requests.back());
      publisher.AnswerEarlier(page);
      EXPECT_TRUE(WaitGui([&] { return !asker.loading(); }));
    }
    return asked;
  }
  std::vector<Shown> Page() {
    if (page->DayCount() == 0) return Unread<CTelegraphWidgetItem>(page->ScrollArea());
    const std::vector<Read> rows =
        testsupport::ReadEveryRow<QWidget>(page->ScrollArea(), [](QWidget* widget) {
          Read read;
          if (auto* header = qobject_cast<CTelegraphSeparateItem*>(widget)) read.header = DayNamed(header->DateText());
          if (auto* row = qobject_cast<CTelegraphWidgetItem*>(widget)) {
            read.id = row->GetTelegraphId();
            read.time = row->TimeLabel()->text().toStdString();
            read.text = row->Text()->toPlainText().trimmed().toStdString();
          }
          return read;
        });
    // At the top the fixed header names the first day.
    page->repaint();
    return UnderTheirDays(rows, DayNamed(page->FixedHeader()->DateText()));
  }
  std::vector<Shown> Mini() {
    if (mini->ItemCount() == 0) return Unread<MiniTelegraphItem>(mini->ScrollArea());
    return UnderTheirDays(testsupport::ReadEveryRow<MiniTelegraphItem>(mini->ScrollArea(),
                                                                       [](MiniTelegraphItem* row) {
                                                                         return ReadStripped(row, row->GetId());
                                                                       }),
                          QDate());
  }
  std::vector<Shown> Tile() {
    if (tile->List()->ItemCount() == 0) return Unread<CPanoramaTelegraphItem>(tile->List()->ScrollArea());
    return UnderTheirDays(testsupport::ReadEveryRow<CPanoramaTelegraphItem>(
                              tile->List()->ScrollArea(),
                              [](CPanoramaTelegraphItem* row) { return ReadStripped(row, row->GetTelegraphId()); }),
                          QDate());
  }
  // A list with nothing to show: any row in its view is one too many (and
  // none is there for a reading to wait for).
  template <class Row>
  static std::vector<Shown> Unread(QScrollArea* area) {
    std::vector<Shown> shown;
    for (size_t i = 0; i < testsupport::RowsInView<Row>(area).size(); ++i) shown.emplace_back(-1, "", "", "a row");
    return shown;
  }
  // A row of the mini window or the tile: its day's strip over its first
  // flash, the time laid over the text.
  static Read ReadStripped(FlashRow* row, int id) {
    Read read;
    if (row->DateLabel()->isVisibleTo(row)) read.header = DayNamed(row->DateLabel()->text());
    read.id = id;
    read.time = PlainText(row->TimeLabel()->text());
    read.text = PlainText(row->ContentLabel()->text());
    return read;
  }

  FakePublisher publisher;
  shell::Services services;
  std::unique_ptr<CTelegraphWidget> page;
  std::unique_ptr<QWidget> window;
  MiniTelegraphList* mini = nullptr;  // the window's
  std::unique_ptr<CPanoramaTelegraphWidget> tile;
};

// One step of a table: a refresh (added, modified, removed), then each list
// asked for earlier flashes (answered with `earlier`); what each list asked
// below, and what it shows after.
struct Step {
  const char* name;
  std::list<TelegraphItem> added;
  std::list<TelegraphItem> modified;
  std::list<unsigned long> removed;
  std::list<TelegraphItem> earlier;
  uint64_t asked;
  std::vector<Shown> shown;
};

void FeedAndRead(const std::vector<Step>& steps) {
  InitGuiThread();
  ThreeLists lists(shell::FactoryServices());
  ASSERT_EQ(2u, lists.publisher.subscribers.size());
  ASSERT_FALSE(steps.empty());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ResponseTelegraphData data;
    data.added = step.added;
    data.modified = step.modified;
    data.removed = step.removed;
    lists.Deliver(data);
    EXPECT_EQ(std::vector<uint64_t>(3, step.asked), lists.AskEarlier(step.earlier));
    EXPECT_EQ(step.shown, lists.Page());
    EXPECT_EQ(step.shown, lists.Mini());
    EXPECT_EQ(step.shown, lists.Tile());
  }
}

const uint64_t kNine = China(2026, 12, 16, 9, 0);
const uint64_t kYesterday = China(2026, 12, 15, 9, 0);
// A sort score may carry more than the seconds of its low 32 bits.
const uint64_t kHigh = 1ull << 32;

}  // namespace

// One row per flash: one that comes back at its place (its whole score)
// keeps its row as it is; one that comes back with another score, later or
// earlier, on its day or another, or at the same seconds, moves there with
// what it brings.  Within a day the whole score orders, and the earliest
// whole score shown is the one earlier flashes are asked below.
TEST(FlashLists, AFlashThatComesBackIsShownOnceAtItsLatestPlaceInEveryList) {
  FeedAndRead({
      {"the first page",
       {Flash(1, kNine, L"one"), Flash(2, kNine - 3600, L"two"), Flash(3, kYesterday, L"three")},
       {},
       {},
       {},
       kYesterday,
       {Shown(1, "12-16", "09:00", "one"), Shown(2, "12-16", "08:00", "two"), Shown(3, "12-15", "09:00", "three")}},
      {"later on its day",
       {Flash(2, kNine + 3600, L"two, again")},
       {},
       {},
       {},
       kYesterday,
       {Shown(2, "12-16", "10:00", "two, again"), Shown(1, "12-16", "09:00", "one"),
        Shown(3, "12-15", "09:00", "three")}},
      {"to another day, its own gone",
       {Flash(3, kNine - 7200, L"three, moved")},
       {},
       {},
       {},
       kNine - 7200,
       {Shown(2, "12-16", "10:00", "two, again"), Shown(1, "12-16", "09:00", "one"),
        Shown(3, "12-16", "07:00", "three, moved")}},
      {"at its time: the row stays",
       {Flash(1, kNine, L"one, repeated")},
       {},
       {},
       {},
       kNine - 7200,
       {Shown(2, "12-16", "10:00", "two, again"), Shown(1, "12-16", "09:00", "one"),
        Shown(3, "12-16", "07:00", "three, moved")}},
      {"earlier on its day, with a new flash",
       {Flash(4, kNine + 60, L"four"), Flash(2, kNine - 3600, L"two, back")},
       {},
       {},
       {},
       kNine - 7200,
       {Shown(4, "12-16", "09:01", "four"), Shown(1, "12-16", "09:00", "one"), Shown(2, "12-16", "08:00", "two, back"),
        Shown(3, "12-16", "07:00", "three, moved")}},
      {"a score above 32 bits: first of its day, its time from the low bits",
       {Flash(5, kHigh + kNine - 1800, L"five")},
       {},
       {},
       {},
       kNine - 7200,
       {Shown(5, "12-16", "08:30", "five"), Shown(4, "12-16", "09:01", "four"), Shown(1, "12-16", "09:00", "one"),
        Shown(2, "12-16", "08:00", "two, back"), Shown(3, "12-16", "07:00", "three, moved")}},
      {"back at the same seconds with another score: it moves",
       {Flash(5, kNine - 1800, L"five, again")},
       {},
       {},
       {},
       kNine - 7200,
       {Shown(4, "12-16", "09:01", "four"), Shown(1, "12-16", "09:00", "one"),
        Shown(5, "12-16", "08:30", "five, again"), Shown(2, "12-16", "08:00", "two, back"),
        Shown(3, "12-16", "07:00", "three, moved")}},
      {"only scores above 32 bits left",
       {Flash(6, kHigh + kYesterday, L"six"), Flash(7, kHigh + kYesterday - 60, L"seven")},
       {},
       {1, 2, 3, 4, 5},
       {},
       kHigh + kYesterday - 60,
       {Shown(6, "12-15", "09:00", "six"), Shown(7, "12-15", "08:59", "seven")}},
      {"the oldest gone: the next whole score is the earliest",
       {},
       {},
       {7},
       {},
       kHigh + kYesterday,
       {Shown(6, "12-15", "09:00", "six")}},
      {"the last gone: the newest page is asked", {}, {}, {6}, {}, 0, {}},
  });
}

// A modified flash takes what it brings and keeps its place in every list:
// its new time shows where it lies on the day of its place; a time of
// another day would contradict the header above it, so the row keeps its
// place's time until the flash comes back at its new time (a page of
// earlier flashes brings it there) and moves.
TEST(FlashLists, AModifiedFlashKeepsItsPlaceAndNoRowShowsATimeOfAnotherDay) {
  const uint64_t nineThirtyFour = kNine + 34 * 60;
  const uint64_t yesterdayTen = kYesterday + 3600;
  const uint64_t yesterdayEightForty = China(2026, 12, 15, 8, 40);
  FeedAndRead({
      {"the first page",
       {Flash(1, nineThirtyFour, L"one"), Flash(2, kNine, L"two"), Flash(3, yesterdayTen, L"three")},
       {},
       {},
       {},
       yesterdayTen,
       {Shown(1, "12-16", "09:34", "one"), Shown(2, "12-16", "09:00", "two"), Shown(3, "12-15", "10:00", "three")}},
      {"a new time on its day",
       {},
       {Flash(1, kNine - 1800, L"one, corrected")},
       {},
       {},
       yesterdayTen,
       {Shown(1, "12-16", "08:30", "one, corrected"), Shown(2, "12-16", "09:00", "two"),
        Shown(3, "12-15", "10:00", "three")}},
      {"a new time on the day before",
       {},
       {Flash(1, yesterdayEightForty, L"one, of yesterday")},
       {},
       {},
       yesterdayTen,
       {Shown(1, "12-16", "09:34", "one, of yesterday"), Shown(2, "12-16", "09:00", "two"),
        Shown(3, "12-15", "10:00", "three")}},
      {"brought again at its new time by earlier flashes",
       {},
       {},
       {},
       {Flash(1, yesterdayEightForty, L"one, of yesterday")},
       yesterdayTen,
       {Shown(2, "12-16", "09:00", "two"), Shown(3, "12-15", "10:00", "three"),
        Shown(1, "12-15", "08:40", "one, of yesterday")}},
  });
}
