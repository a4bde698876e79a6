// A 100-flash update on the panorama's flash tile showing 1 000 flashes,
// offscreen, beside a bare QListView over a QStringListModel inserting 100
// texts into 1 000, once as it comes and once wrapping its texts as the
// tile does.  Each iteration ends with the event loop's layout and a
// paint of the visible part; the inserted flashes are taken out again untimed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <list>

#include "BenchRatio.h"
#include "marketviews/tiles/PanoramaTelegraph.h"
#include "newscenter/TelegraphTypes.h"

namespace {

constexpr uint64_t kStart = 1765000000;  // seconds; one flash every 5 minutes before it

TelegraphItem Flash(int id, uint64_t seconds) {
  TelegraphItem item;
  item.id = id;
  item.sort_score = item.ctime = seconds;
  item.content = L"【快讯】第 " + std::to_wstring(id) + L" 条，<a href=\"http://127.0.0.1/x\">详情</a>";
  return item;
}

void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void BM_PanoramaFlashTile(benchmark::State& state) {
  const int shownCount = static_cast<int>(state.range(0));
  const int updateCount = static_cast<int>(state.range(1));
  stock::InfoServices services;  // no publisher: the tile is fed directly
  {
    CPanoramaTelegraphWidget tile(nullptr, services);
    tile.resize(400, 700);
    tile.show();
    ResponseTelegraphData shown;
    for (int i = 0; i < shownCount; ++i) shown.added.push_back(Flash(1 + i, kStart - 300ull * i));
    tile.List()->ApplyTelegraphData(shown);
    Settle();
    int next = shownCount + 1;
    for (auto _ : state) {
      ResponseTelegraphData update;
      for (int i = updateCount; i > 0; --i) update.added.push_back(Flash(next + i, kStart + 60ull * (next + i)));
      tile.List()->ApplyTelegraphData(update);
      Settle();
      benchmark::DoNotOptimize(tile.grab());
      state.PauseTiming();
      ResponseTelegraphData removal;
      for (const TelegraphItem& item : update.added) removal.removed.push_back(item.id);
      tile.List()->ApplyTelegraphData(removal);
      Settle();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      next += updateCount;
      state.ResumeTiming();
    }
  }
  state.counters["shown"] = shownCount;
}

// The bare list; `wrap` has it wrap its texts at its width, as the tile must.
void ListViewPeer(benchmark::State& state, bool wrap) {
  const int shownCount = static_cast<int>(state.range(0));
  const int updateCount = static_cast<int>(state.range(1));
  QStringList texts;
  for (int i = 0; i < shownCount; ++i) texts << QString::fromUtf8("【快讯】第 %1 条").arg(i + 1);
  QStringListModel model(texts);
  QListView view;
  view.setWordWrap(wrap);
  view.setModel(&model);
  view.resize(400, 700);
  view.show();
  Settle();
  int next = shownCount + 1;
  for (auto _ : state) {
    model.insertRows(0, updateCount);
    for (int i = 0; i < updateCount; ++i) model.setData(model.index(i), QString::fromUtf8("【快讯】第 %1 条").arg(next + i));
    Settle();
    benchmark::DoNotOptimize(view.grab());
    state.PauseTiming();
    model.removeRows(0, updateCount);
    Settle();
    next += updateCount;
    state.ResumeTiming();
  }
  state.counters["shown"] = shownCount;
}

void BM_PlainListView(benchmark::State& state) { ListViewPeer(state, false); }
void BM_WrappingListView(benchmark::State& state) { ListViewPeer(state, true); }

BENCHMARK(BM_PanoramaFlashTile)->Args({1000, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListView)->Args({1000, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrappingListView)->Args({1000, 100})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunWithRatios(argc, argv, {{"BM_PanoramaFlashTile", "BM_PlainListView"}, {"BM_PanoramaFlashTile", "BM_WrappingListView"}});
}
