// The three flash lists (the telegraph page, the mini window's column and the
// overview's tile) fed the same records: a flash that comes back is shown
// once, by one rule, in all three.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTextDocument>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ShellTestSupport.h"
#include "common/SerializeManager.h"
#include "marketviews/tiles/PanoramaTelegraph.h"
#include "mini/MiniTelegraphList.h"
#include "shell/FrameWork.h"
#include "shell/TelegraphWidget.h"
#include "shell/TelegraphWidgetDay.h"
#include "testsupport/ShownRows.h"
#include "widgets/controls/CLabelBrowser.h"

using namespace shelltest;

namespace {

// What a row shows: its flash, its time and its text.
typedef std::tuple<int, std::string, std::string> Shown;

std::string PlainText(const QString& markup) {
  QTextDocument document;
  document.setHtml(markup);
  return document.toPlainText().trimmed().toStdString();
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
  }
  std::vector<Shown> Page() {
    return testsupport::ReadEveryRow<CTelegraphWidgetItem, CTelegraphSeparateItem>(
        page->ScrollArea(), [](CTelegraphWidgetItem* row) {
          return Shown(row->GetTelegraphId(), row->TimeLabel()->text().toStdString(),
                       row->Text()->toPlainText().trimmed().toStdString());
        });
  }
  std::vector<Shown> Mini() {
    return testsupport::ReadEveryRow<MiniTelegraphItem>(mini->ScrollArea(), [](MiniTelegraphItem* row) {
      return Shown(row->GetId(), PlainText(row->TimeLabel()->text()), PlainText(row->ContentLabel()->text()));
    });
  }
  std::vector<Shown> Tile() {
    return testsupport::ReadEveryRow<CPanoramaTelegraphItem>(
        tile->List()->ScrollArea(), [](CPanoramaTelegraphItem* row) {
          return Shown(row->GetTelegraphId(), PlainText(row->TimeLabel()->text()),
                       PlainText(row->ContentLabel()->text()));
        });
  }

  FakePublisher publisher;
  shell::Services services;
  std::unique_ptr<CTelegraphWidget> page;
  std::unique_ptr<QWidget> window;
  MiniTelegraphList* mini = nullptr;  // the window's
  std::unique_ptr<CPanoramaTelegraphWidget> tile;
};

}  // namespace

// One row per flash: one that comes back at its time keeps its row as it
// is; one that comes back with another time, later or earlier, on its day
// or another, moves there with what it brings.
TEST(FlashLists, AFlashThatComesBackIsShownOnceAtItsLatestTimeInEveryList) {
  InitGuiThread();
  ThreeLists lists(shell::FactoryServices());
  ASSERT_EQ(2u, lists.publisher.subscribers.size());
  const uint64_t nine = China(2026, 12, 16, 9, 0);
  const uint64_t yesterday = China(2026, 12, 15, 9, 0);
  struct Step {
    const char* name;
    std::list<TelegraphItem> added;
    std::vector<Shown> shown;
  };
  const std::vector<Step> steps = {
      {"the first page",
       {Flash(1, nine, L"one"), Flash(2, nine - 3600, L"two"), Flash(3, yesterday, L"three")},
       {Shown(1, "09:00", "one"), Shown(2, "08:00", "two"), Shown(3, "09:00", "three")}},
      {"later on its day",
       {Flash(2, nine + 3600, L"two, again")},
       {Shown(2, "10:00", "two, again"), Shown(1, "09:00", "one"), Shown(3, "09:00", "three")}},
      {"to another day, its own gone",
       {Flash(3, nine - 7200, L"three, moved")},
       {Shown(2, "10:00", "two, again"), Shown(1, "09:00", "one"), Shown(3, "07:00", "three, moved")}},
      {"at its time: the row stays",
       {Flash(1, nine, L"one, repeated")},
       {Shown(2, "10:00", "two, again"), Shown(1, "09:00", "one"), Shown(3, "07:00", "three, moved")}},
      {"earlier on its day, with a new flash",
       {Flash(4, nine + 60, L"four"), Flash(2, nine - 3600, L"two, back")},
       {Shown(4, "09:01", "four"), Shown(1, "09:00", "one"), Shown(2, "08:00", "two, back"),
        Shown(3, "07:00", "three, moved")}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ResponseTelegraphData data;
    data.added = step.added;
    lists.Deliver(data);
    EXPECT_EQ(step.shown, lists.Page());
    EXPECT_EQ(step.shown, lists.Mini());
    EXPECT_EQ(step.shown, lists.Tile());
  }
  EXPECT_EQ(1, lists.page->DayCount());
}
