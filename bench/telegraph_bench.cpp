// A 100-flash update applied to a telegraph page that shows 5 000 flashes,
// offscreen, beside a bare QListView over a QStringListModel inserting 100
// texts into 5 000.  Each iteration ends with the event loop's layout and a
// paint of the visible part; the inserted rows are taken out again untimed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <list>

#include "BenchRatio.h"
#include "base/MainThread.h"
#include "news/telegraph/Services.h"
#include "newscenter/TelegraphTypes.h"
#include "qtservices/MoveThreadObject.h"
#include "shell/TelegraphWidget.h"
#include "shell/TelegraphWidgetDay.h"
#include "usercenter/UserCollection.h"

namespace {

constexpr int kShown = 5000;
constexpr int kUpdate = 100;
constexpr uint64_t kStart = 1765000000;  // seconds; one flash every 5 minutes before it

class IdlePublisher : public ITelegraphPublisher {
 public:
  void Subscribe(ISubscriber*) override {}
  void Unsubscribe(ISubscriber*) override {}
  void Refresh() override {}
  void RequestEarlierTelegraph(uint64_t, const TelegraphPageCallback&) override {}
};

TelegraphItem Flash(int id, uint64_t seconds) {
  TelegraphItem item;
  item.id = id;
  item.sort_score = item.ctime = seconds;
  item.content = L"【快讯】第 " + std::to_wstring(id) + L" 条，<a href='http://127.0.0.1/x'>详情</a>";
  item.reading_num = id % 997;
  item.comment_num = id % 13;
  return item;
}

void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void BM_TelegraphPage(benchmark::State& state) {
  IdlePublisher publisher;
  telegraph::SetServicesForTest([&publisher] { return &publisher; }, [] { return nullptr; });
  CTelegraphWidget page(nullptr);
  page.resize(1000, 700);
  page.InitializePlugin();
  page.show();
  ResponseTelegraphData shown;
  for (int i = 0; i < kShown; ++i) shown.added.push_back(Flash(1 + i, kStart - 300ull * i));
  page.OnUpdate(0, &shown);
  Settle();
  int next = kShown + 1;
  for (auto _ : state) {
    ResponseTelegraphData update;
    for (int i = kUpdate; i > 0; --i) update.added.push_back(Flash(next + i, kStart + 60ull * (next + i)));
    page.OnUpdate(0, &update);
    Settle();
    benchmark::DoNotOptimize(page.grab());
    state.PauseTiming();
    ResponseTelegraphData removal;
    for (const TelegraphItem& item : update.added) removal.removed.push_back(item.id);
    page.OnUpdate(0, &removal);
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    next += kUpdate;
    state.ResumeTiming();
  }
  state.counters["rows"] = kShown;
  telegraph::SetServicesForTest(nullptr, nullptr);
}

void BM_PlainListView(benchmark::State& state) {
  QStringList texts;
  for (int i = 0; i < kShown; ++i) texts << QString::fromUtf8("【快讯】第 %1 条").arg(i + 1);
  QStringListModel model(texts);
  QListView view;
  view.setModel(&model);
  view.resize(1000, 700);
  view.show();
  Settle();
  int next = kShown + 1;
  for (auto _ : state) {
    model.insertRows(0, kUpdate);
    for (int i = 0; i < kUpdate; ++i) {
      model.setData(model.index(i), QString::fromUtf8("【快讯】第 %1 条").arg(next + i));
    }
    Settle();
    benchmark::DoNotOptimize(view.grab());
    state.PauseTiming();
    model.removeRows(0, kUpdate);
    Settle();
    next += kUpdate;
    state.ResumeTiming();
  }
  state.counters["rows"] = kShown;
}

BENCHMARK(BM_TelegraphPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CMoveThreadObject::RegisterMetaType();
  static CMoveThreadObject mover;
  base::SetMainThreadId(base::CurrentThreadId());
  base::MainThreadTaskManageInstance().Init(CMoveThreadObject::MakeMover(&mover));
  return bench::RunWithRatios(argc, argv, {{"BM_TelegraphPage", "BM_PlainListView"}});
}
