// Flash updates on the telegraph page and on the mini window's column,
// offscreen, beside a bare QListView over a QStringListModel of the same
// width taking the same number of texts into the same number shown: 1 into
// 500, 1 into 2 000 and 100 into 5 000; the view once measuring every row and
// once taking one row's size for all (uniform sizes).  Each iteration ends
// with the event loop's layout and a paint of the visible part.  BM_<X>
// times the inserts (the inserted rows are taken out again untimed),
// BM_Remove<X> the removal of those rows (inserted untimed).  Timing starts
// once the subject has done its idle work (the rows it makes ahead of the
// view), and again after each untimed step.  Each subject is handed its
// updates as its owner hands them on (a task posted to the GUI thread), and
// timed over the one turn of the event loop that runs it, so the idle slice
// an update starts (a turn later) is not timed with it; subjects and peers
// paint only in the grab (`turn_paints`, the paints a turn made, says so),
// and `turn_ms` and `grab_ms` split the time.  The column runs with
// its new-flash pop-up turned off (the user's setting), a window of its own
// that no peer shows.
//
// BM_*ScrollOlder scrolls a page of 5 000 flashes from the top to its end,
// through one answer of older flashes and on to the new end, a wheel notch
// (three lines, /0) or a screen (Page Down, /1) per step, with one turn of
// the event loop after each; its time is the longest step (scroll, layout,
// paint, rows made, older flashes taken in): the longest the GUI thread is
// blocked.  Beside it: the steps' 95th percentile and the longest step by
// the thread's own CPU clock, which preemption on a loaded machine does not
// lengthen.  The machine's load is printed before and after.
//
// Under `valgrind --tool=callgrind --collect-atstart=no` only the timed
// steps of the updates are counted; QUORVANE_BENCH_ITERATIONS=n fixes
// their number.  So under `perf record --control fd:C,A -D -1` with
// QUORVANE_BENCH_PERF_CTL=C,A (the control and acknowledgement fds).
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include "BenchRatio.h"
#include "base/MainThread.h"
#include "common/SerializeManager.h"
#include "mini/MiniTelegraphList.h"
#include "widgets/framework/ShellServices.h"
#include "newscenter/TelegraphTypes.h"
#include "shell/TelegraphWidget.h"
#include "shell/TelegraphItems.h"
#include "usercenter/UserCollection.h"

namespace {

constexpr uint64_t kStart = 1765000000;  // seconds; one flash every 5 minutes before it
constexpr int kOlderPage = 10;           // what the service answers for older flashes

TelegraphItem Flash(int id, uint64_t seconds) {
  TelegraphItem item;
  item.id = id;
  item.sort_score = item.ctime = seconds;
  item.content = L"【快讯】第 " + std::to_wstring(id) + L" 条，<a href='http://127.0.0.1/x'>详情</a>";
  item.reading_num = id % 997;
  item.comment_num = id % 13;
  return item;
}

// Answers a request for older flashes at once with the next page below it.
class BenchPublisher : public ITelegraphPublisher {
 public:
  void Subscribe(FlashSubscriber*) override {}
  void Unsubscribe(FlashSubscriber*) override {}
  void Refresh() override {}
  void RequestEarlierTelegraph(uint64_t last_time, const TelegraphPageCallback& callback) override {
    ++requests;
    std::list<TelegraphItem> page;
    for (int i = 1; i <= kOlderPage; ++i) page.push_back(Flash(--older_id, last_time - 300ull * i));
    callback(0, &page);
  }

  int requests = 0;
  int older_id = -1;
};

// Starts or stops the profilers' counting at a timed step's bounds.
void ToggleProfilers() {
  CALLGRIND_TOGGLE_COLLECT;
  static int control = -1, ack = -1;
  static bool parsed = false, counting = false;
  if (!parsed) {
    parsed = true;
    if (const char* fds = std::getenv("QUORVANE_BENCH_PERF_CTL")) std::sscanf(fds, "%d,%d", &control, &ack);
  }
  if (control < 0) return;
  counting = !counting;
  const char* command = counting ? "enable\n" : "disable\n";
  // perf counts from its answer on.
  char answer[8];
  if (write(control, command, std::strlen(command)) > 0 && ack >= 0 && read(ack, answer, sizeof answer) < 0) {
    std::perror("perf's answer");
  }
}

void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Runs the event loop until a turn of it finds nothing to do: the idle
// work a change started (rows made ahead of the view, a slice a turn) is
// done.  At most 10 s, for a subject that never rests; under valgrind,
// fifty times slower, 10 minutes: cut short, the idle work left would run
// in the timed steps.
void FinishIdleWork() {
  Settle();
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  const qint64 boundMs = RUNNING_ON_VALGRIND ? 600000 : 10000;
  QElapsedTimer bound;
  bound.start();
  while (dispatcher->processEvents(QEventLoop::AllEvents) && bound.elapsed() < boundMs) {
  }
}

// Counts the paint events widgets get: a timed step's paints are its
// turn's and its grab's, and a subject and its peer paint the same.
struct PaintCount : QObject {
  PaintCount() { qApp->installEventFilter(this); }
  ~PaintCount() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) ++paints;
    return false;
  }
  long paints = 0;
};

ResponseTelegraphData Shown(int count) {
  ResponseTelegraphData shown;
  for (int i = 0; i < count; ++i) shown.added.push_back(Flash(1 + i, kStart - 300ull * i));
  return shown;
}

// The page or the column under test, fed as the publisher feeds it.
struct Page {
  explicit Page(const shell::Services& services) : widget(services, nullptr) {
    widget.resize(kWidth, 700);
    widget.InitializePlugin();
    widget.show();
  }
  void Apply(const ResponseTelegraphData& data) { widget.OnUpdate(0, &data); }
  // One turn of the event loop, as the column's: the posted update, its
  // rows in view made and placed within it; its idle slice runs a turn
  // later.
  static void Turn() { QCoreApplication::processEvents(); }
  QScrollBar* Bar() { return widget.ScrollArea()->verticalScrollBar(); }
  QWidget* Widget() { return &widget; }
  static constexpr int kWidth = 1000;
  CTelegraphWidget widget;
};

struct Column {
  explicit Column(const shell::Services& services) {
    window.resize(kWidth, 700);
    list = new MiniTelegraphList(services, &window);
    list->resize(kWidth, 700);
    window.show();
  }
  static constexpr int kWidth = 300;
  // As the mini window hands the publisher's update on: a posted task, run
  // within a turn of the event loop, so the idle slice it starts runs a
  // turn later (a leading sendPostedEvents would run it outside the turn,
  // and its first slice would fall inside it).
  void Apply(const ResponseTelegraphData& data) {
    QMetaObject::invokeMethod(
        list, [list = list, data] { list->UpdateData(&data); }, Qt::QueuedConnection);
  }
  static void Turn() { QCoreApplication::processEvents(); }
  QScrollBar* Bar() { return list->ScrollArea()->verticalScrollBar(); }
  QWidget* Widget() { return list; }
  QWidget window;
  MiniTelegraphList* list = nullptr;
};

// `removal`: the removals are timed and the inserts not; otherwise the
// inserts are.
template <class Subject>
void Updates(benchmark::State& state, bool removal) {
  const int shownCount = static_cast<int>(state.range(0));
  const int updateCount = static_cast<int>(state.range(1));
  BenchPublisher publisher;
  shell::Services services;
  services.flashes = [&publisher] { return &publisher; };
  PaintCount counter;
  long turnPaints = 0;
  double turnNs = 0, grabNs = 0;
  {
    Subject subject(services);
    subject.Apply(Shown(shownCount));
    FinishIdleWork();
    int next = shownCount + 1;
    for (auto _ : state) {
      ResponseTelegraphData update;
      for (int i = updateCount; i > 0; --i) update.added.push_back(Flash(next + i, kStart + 60ull * (next + i)));
      if (removal) state.PauseTiming();
      subject.Apply(update);
      const long before = counter.paints;
      QElapsedTimer split;
      split.start();
      if (!removal) ToggleProfilers();
      Subject::Turn();
      turnPaints += counter.paints - before;
      turnNs += split.nsecsElapsed();
      benchmark::DoNotOptimize(subject.Widget()->grab());
      if (!removal) ToggleProfilers();
      grabNs += split.nsecsElapsed();
      if (removal) {
        FinishIdleWork();
        state.ResumeTiming();
      } else {
        state.PauseTiming();
      }
      ResponseTelegraphData gone;
      for (const TelegraphItem& item : update.added) gone.removed.push_back(item.id);
      if (removal) ToggleProfilers();
      subject.Apply(gone);
      Subject::Turn();
      if (removal) {
        benchmark::DoNotOptimize(subject.Widget()->grab());
        ToggleProfilers();
        state.PauseTiming();
      }
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      FinishIdleWork();
      next += updateCount;
      state.ResumeTiming();
    }
  }
  state.counters["shown"] = shownCount;
  state.counters["turn_paints"] = benchmark::Counter(static_cast<double>(turnPaints), benchmark::Counter::kAvgIterations);
  state.counters["turn_ms"] = benchmark::Counter(turnNs / 1e6, benchmark::Counter::kAvgIterations);
  state.counters["grab_ms"] = benchmark::Counter((grabNs - turnNs) / 1e6, benchmark::Counter::kAvgIterations);
}

void BM_TelegraphPage(benchmark::State& state) { Updates<Page>(state, false); }
void BM_MiniColumn(benchmark::State& state) { Updates<Column>(state, false); }
void BM_RemoveTelegraphPage(benchmark::State& state) { Updates<Page>(state, true); }
void BM_RemoveMiniColumn(benchmark::State& state) { Updates<Column>(state, true); }

// `uniform`: the view measures one row and takes it for all (rows of one
// height, as a flash list's are not), so an insert costs the same whatever
// is shown; otherwise it measures every row again on each insert.
void PlainList(benchmark::State& state, bool uniform, int width, bool removal) {
  const int shownCount = static_cast<int>(state.range(0));
  const int updateCount = static_cast<int>(state.range(1));
  QStringList texts;
  for (int i = 0; i < shownCount; ++i) texts << QString::fromUtf8("【快讯】第 %1 条").arg(i + 1);
  QStringListModel model(texts);
  QListView view;
  view.setUniformItemSizes(uniform);
  view.setModel(&model);
  view.resize(width, 700);
  view.show();
  FinishIdleWork();
  PaintCount counter;
  long turnPaints = 0;
  int next = shownCount + 1;
  for (auto _ : state) {
    if (removal) state.PauseTiming();
    if (!removal) ToggleProfilers();
    model.insertRows(0, updateCount);
    for (int i = 0; i < updateCount; ++i) {
      model.setData(model.index(i), QString::fromUtf8("【快讯】第 %1 条").arg(next + i));
    }
    const long before = counter.paints;
    Settle();
    turnPaints += counter.paints - before;
    benchmark::DoNotOptimize(view.grab());
    if (removal) {
      FinishIdleWork();
      state.ResumeTiming();
    } else {
      ToggleProfilers();
      state.PauseTiming();
    }
    if (removal) ToggleProfilers();
    model.removeRows(0, updateCount);
    Settle();
    if (removal) {
      benchmark::DoNotOptimize(view.grab());
      ToggleProfilers();
      state.PauseTiming();
    }
    FinishIdleWork();
    next += updateCount;
    state.ResumeTiming();
  }
  state.counters["shown"] = shownCount;
  state.counters["turn_paints"] = benchmark::Counter(static_cast<double>(turnPaints), benchmark::Counter::kAvgIterations);
}

// The page's peers, as wide as the page, and the column's, as wide as the column.
void BM_PlainListView(benchmark::State& state) { PlainList(state, false, Page::kWidth, false); }
void BM_UniformListView(benchmark::State& state) { PlainList(state, true, Page::kWidth, false); }
void BM_NarrowPlainListView(benchmark::State& state) { PlainList(state, false, Column::kWidth, false); }
void BM_NarrowUniformListView(benchmark::State& state) { PlainList(state, true, Column::kWidth, false); }
void BM_RemovePlainListView(benchmark::State& state) { PlainList(state, false, Page::kWidth, true); }
void BM_RemoveUniformListView(benchmark::State& state) { PlainList(state, true, Page::kWidth, true); }
void BM_RemoveNarrowPlainListView(benchmark::State& state) { PlainList(state, false, Column::kWidth, true); }
void BM_RemoveNarrowUniformListView(benchmark::State& state) { PlainList(state, true, Column::kWidth, true); }

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

void PrintLoad(const char* when) {
  std::ifstream file("/proc/loadavg");
  std::string load;
  std::getline(file, load);
  std::printf("load %s: %s\n", when, load.c_str());
  std::fflush(stdout);
}

template <class Subject>
void BM_ScrollOlder(benchmark::State& state) {
  const int shownCount = static_cast<int>(state.range(0));
  const bool byScreen = state.range(1) != 0;
  // Paced: a step a 60 Hz frame, the most a wheel, a drag or a held key
  // delivers, with the event loop running between steps; otherwise steps
  // follow each other at once, with no idle turn between them.
  const bool paced = state.range(2) != 0;
  BenchPublisher publisher;
  shell::Services services;
  services.flashes = [&publisher] { return &publisher; };
  std::vector<double> walls;  // every step of every pass, seconds
  // QUORVANE_BENCH_SLOW_MS=n prints each step that took n ms of CPU or more.
  const int slowMs = qEnvironmentVariableIntValue("QUORVANE_BENCH_SLOW_MS");
  bool idleSet = false;
  const int idleEnv = qEnvironmentVariableIntValue("QUORVANE_BENCH_IDLE_MS", &idleSet);
  const int idleMs = idleSet ? idleEnv : 1000;
  double cpuLongest = 0;
  int shrinks = 0;  // steps after which the scroll range was shorter: a row guessed too tall
  {
    Subject subject(services);
    subject.Apply(Shown(shownCount));
    // The first load laid out and measured, and the page idle for as long
    // as a user takes to read its first screen (QUORVANE_BENCH_IDLE_MS,
    // 1 000 by default; 0: scrolling starts at once).
    for (int i = 0; i < 3; ++i) Settle();
    if (idleMs > 0) {
      QEventLoop idle;
      QTimer::singleShot(idleMs, &idle, &QEventLoop::quit);
      idle.exec();
    }
    QScrollBar* bar = subject.Bar();
    for (auto _ : state) {
      double block = 0;
      const int before = publisher.requests;
      // Down to the end, through one page of older flashes, to the new end.
      for (int step = 0; step < 100000 && publisher.requests - before < 2; ++step) {
        const double cpuStart = ThreadCpuSeconds();
        rusage usageStart{};
        getrusage(RUSAGE_THREAD, &usageStart);
        const auto start = std::chrono::steady_clock::now();
        const int range = bar->maximum();
        bar->setValue(bar->value() + (byScreen ? bar->pageStep() : 3 * bar->singleStep()));
        Settle();
        if (bar->maximum() < range) ++shrinks;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = ThreadCpuSeconds() - cpuStart;
        cpuLongest = std::max(cpuLongest, cpu);
        walls.push_back(wall);
        if (slowMs > 0 && cpu * 1000 >= slowMs) {
          rusage usage{};
          getrusage(RUSAGE_THREAD, &usage);
          const auto ms = [](const timeval& a, const timeval& b) {
            return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_usec - a.tv_usec) * 1e-3;
          };
          // Page faults mark the steps that made brand-new rows.
          std::printf("slow step %d at %d of %d: wall %.2f ms, cpu %.2f ms (system %.2f ms, %ld page faults)\n", step,
                      bar->value(), bar->maximum(), wall * 1000, cpu * 1000, ms(usageStart.ru_stime, usage.ru_stime),
                      usage.ru_minflt - usageStart.ru_minflt);
        }
        block = std::max(block, wall);
        const auto frame = start + std::chrono::microseconds(16667);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(frame - std::chrono::steady_clock::now());
        if (paced && left.count() > 0) {
          QEventLoop between;
          QTimer::singleShot(static_cast<int>(left.count()), Qt::PreciseTimer, &between, &QEventLoop::quit);
          between.exec();
        }
      }
      state.SetIterationTime(block);
      state.PauseTiming();
      bar->setValue(0);
      Settle();
      state.ResumeTiming();
    }
  }
  std::sort(walls.begin(), walls.end());
  state.counters["shown"] = shownCount;
  state.counters["steps"] = static_cast<double>(walls.size());
  state.counters["wall_max_ms"] = walls.empty() ? 0 : walls.back() * 1000;
  state.counters["wall_p95_ms"] = walls.empty() ? 0 : walls[walls.size() * 95 / 100] * 1000;
  state.counters["cpu_max_ms"] = cpuLongest * 1000;
  state.counters["shrinks"] = shrinks;
}

void BM_TelegraphScrollOlder(benchmark::State& state) { BM_ScrollOlder<Page>(state); }
void BM_MiniScrollOlder(benchmark::State& state) { BM_ScrollOlder<Column>(state); }

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({500, 1})->Args({2000, 1})->Args({5000, 100})->Unit(benchmark::kMillisecond);
  // A fixed count, for instruction counts a step.
  if (const char* iterations = std::getenv("QUORVANE_BENCH_ITERATIONS")) b->Iterations(std::atoi(iterations));
}

BENCHMARK(BM_TelegraphPage)->Apply(Sizes);
BENCHMARK(BM_MiniColumn)->Apply(Sizes);
BENCHMARK(BM_PlainListView)->Apply(Sizes);
BENCHMARK(BM_UniformListView)->Apply(Sizes);
BENCHMARK(BM_NarrowPlainListView)->Apply(Sizes);
BENCHMARK(BM_NarrowUniformListView)->Apply(Sizes);
BENCHMARK(BM_RemoveTelegraphPage)->Apply(Sizes);
BENCHMARK(BM_RemoveMiniColumn)->Apply(Sizes);
BENCHMARK(BM_RemovePlainListView)->Apply(Sizes);
BENCHMARK(BM_RemoveUniformListView)->Apply(Sizes);
BENCHMARK(BM_RemoveNarrowPlainListView)->Apply(Sizes);
BENCHMARK(BM_RemoveNarrowUniformListView)->Apply(Sizes);
void Scrolls(benchmark::internal::Benchmark* b) {
  b->Args({5000, 0, 0})->Args({5000, 1, 0})->Args({5000, 1, 1});
  b->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TelegraphScrollOlder)->Apply(Scrolls);
BENCHMARK(BM_MiniScrollOlder)->Apply(Scrolls);

}  // namespace

int main(int argc, char** argv) {
  // The settings store lives below the home folder: a folder of the
  // benchmark's own, not the user's.
  std::string home = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
  if (!mkdtemp(home.data())) return 1;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // No new-flash pop-up (level 0) for the benchmark's user (uid 0).
  common::SinglePersistentInstance().SaveValue<int>(L"0", L"MessageLevel", 0);
  // The client always runs under its skin, which styles every row's parts
  // (and leaves the text's frame undrawn); QUORVANE_BENCH_SKIN=0 leaves it out.
  if (qEnvironmentVariable("QUORVANE_BENCH_SKIN") != "0") {
    QFile skin(":/skins/Resources/classic_skin.qss");
    if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));
  }
  base::SetMainThreadId(base::CurrentThreadId());
  PrintLoad("before");
  const int result = bench::RunWithRatios(
      argc, argv,
      {{"BM_TelegraphPage", "BM_PlainListView"}, {"BM_MiniColumn", "BM_NarrowPlainListView"},
       {"BM_TelegraphPage", "BM_UniformListView"}, {"BM_MiniColumn", "BM_NarrowUniformListView"},
       {"BM_RemoveTelegraphPage", "BM_RemovePlainListView"}, {"BM_RemoveMiniColumn", "BM_RemoveNarrowPlainListView"},
       {"BM_RemoveTelegraphPage", "BM_RemoveUniformListView"},
       {"BM_RemoveMiniColumn", "BM_RemoveNarrowUniformListView"}});
  PrintLoad("after");
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
