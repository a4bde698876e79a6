// One telegraph poll: read a 100-entry roll page (parse, filter, compact) and
// merge it into caches of 1 000, 10 000 and 100 000 flashes.  The baseline is
// the bare QJsonDocument::fromJson of the same bytes; the ratio should stay
// flat as the cache grows (the merge is logarithmic in the cache size).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include "BenchRatio.h"
#include "newscenter/TelegraphRules.h"

namespace {

// kAdds and kDels must stay equal, or the cache grows or shrinks with each page.
constexpr int kAdds = 40;
constexpr int kDels = 40;
constexpr int kModifies = 20;

QJsonObject Info(int id, uint64_t score, const char* text) {
  QJsonObject info;
  info.insert("id", id);
  info.insert("author", QString::fromUtf8("编辑部"));
  info.insert("content", QString::fromUtf8("【电报】%1 市场快讯正文，约一百个字的内容。").arg(QString::fromUtf8(text)));
  info.insert("bold", 0);
  info.insert("reading_num", 1234);
  info.insert("comment_num", 5);
  info.insert("recommend", 0);
  // JSON numbers are doubles, hence the casts; the small ids and times used here are represented
  // exactly.
  info.insert("ctime", static_cast<double>(score));
  info.insert("sort_score", static_cast<double>(score));
  info.insert("shareurl", QString("http://127.0.0.1/share/%1").arg(id));
  info.insert("showurl", QString("http://127.0.0.1/t/%1").arg(id));
  info.insert("status", 1);
  info.insert("collection", 0);
  return info;
}

QJsonObject Entry(const char* op, int id, uint64_t time, const QJsonObject& info) {
  QJsonObject e;
  e.insert("type", -1);
  e.insert("id", id);
  e.insert("operation", op);
  e.insert("operation_time", static_cast<double>(time));
  e.insert("info", info);
  return e;
}

// Pages that keep the cache size steady: each adds 40 new flashes, deletes
// the 40 oldest and modifies 20 in the middle.
struct Workload {
  int cache_size = 0;
  std::vector<QByteArray> pages;

  explicit Workload(int n) : cache_size(n) {
    // The division keeps all deletions within the older half of the cache, clear of flashes still
    // to be modified. 1000 entries give 12 pages, 10000 give 125, and 100000 would give 1250 but
    // are capped at 200.
    const int count = std::max(4, std::min(200, n / (2 * kDels)));
    // Runs on across all pages, so operation times never repeat or go back: the first page covers
    // 1001 to 1100, the second starts at 1101.
    uint64_t time = 1000;
    for (int p = 0; p < count; ++p) {
      QJsonArray list;
      for (int k = 0; k < kAdds; ++k) {
        // New ids continue after the filled ones: with n = 1000 the second page adds 1041 to 1080,
        // while it deletes 41 to 80.
        const int id = n + 1 + p * kAdds + k;
        list.append(Entry("add", id, ++time, Info(id, static_cast<uint64_t>(id), "new")));
      }
      for (int k = 0; k < kDels; ++k) {
        const int id = 1 + p * kDels + k;
        QJsonObject info = Info(id, static_cast<uint64_t>(id), "gone");
        // Inserting an existing key replaces its value, so the status of 1 set by Info becomes 0.
        info.insert("status", 0);
        list.append(Entry("del", id, ++time, info));
      }
      for (int k = 0; k < kModifies; ++k) {
        // Starts in the middle and moves up 20 ids per page, so a flash is still cached when its
        // edit arrives: with n = 1000 the edits cover 500 to 739 and the deletions end at 480.
        const int id = n / 2 + p * kModifies + k;
        list.append(Entry("modify", id, ++time, Info(id, static_cast<uint64_t>(id), "edited")));
      }
      QJsonObject data;
      data.insert("list", list);
      QJsonObject root;
      root.insert("errno", 0);
      root.insert("time", 1700000000);
      root.insert("data", data);
      pages.push_back(QJsonDocument(root).toJson(QJsonDocument::Compact));
    }
  }

  // Restores the state the first page expects: ids 1 to cache_size, each with its id as score. The
  // pages score by id as well, so added flashes rank above all of these.
  void Fill(newsrules::TelegraphCache& cache) const {
    cache.Clear();
    for (int id = 1; id <= cache_size; ++id) {
      TelegraphItem item;
      item.id = id;
      item.sort_score = static_cast<uint64_t>(id);
      item.content = L"【电报】缓存中的快讯";
      cache.Insert(item);
    }
  }
};

// Builds each workload once, so both benchmarks parse identical pages. References into a std::map
// survive later insertions, which keeps earlier results valid when another size is added.
const Workload& WorkloadFor(int n) {
  static std::map<int, Workload> workloads;
  auto it = workloads.find(n);
  if (it == workloads.end()) it = workloads.emplace(n, Workload(n)).first;
  return it->second;
}

void BM_TelegraphPoll(benchmark::State& state) {
  const Workload& work = WorkloadFor(static_cast<int>(state.range(0)));
  newsrules::TelegraphCache cache;
  work.Fill(cache);
  size_t next = 0;
  for (auto _ : state) {
    // The pages fit only a freshly filled cache, since a second pass would delete ids already
    // gone. After the last page the cache is refilled with the timer paused, so the refill does
    // not count.
    if (next == work.pages.size()) {
      state.PauseTiming();
      work.Fill(cache);
      next = 0;
      state.ResumeTiming();
    }
    const QByteArray& page = work.pages[next++];
    // A new cursor and a new result for each page, so nothing carries over from the page before.
    newsrules::RollCursor cursor{1, 0};
    ResponseTelegraphData local;
    newsrules::ReadRollPage(page.constData(), static_cast<size_t>(page.size()), cursor, 0, local);
    // Added flashes that are already cached are dropped before the merge. The merge then takes
    // local by move, so it must not be read afterwards.
    newsrules::DropCachedAdded(cache, local);
    newsrules::MergeTelegraphResponse(cache, std::move(local));
    benchmark::DoNotOptimize(cache.Size());
  }
  // Shows whether the size held: it should equal the argument, as each page adds as many flashes
  // as it deletes.
  state.counters["cache"] = static_cast<double>(cache.Size());
}

void BM_ParseOnly(benchmark::State& state) {
  const Workload& work = WorkloadFor(static_cast<int>(state.range(0)));
  size_t next = 0;
  for (auto _ : state) {
    // Parsing leaves no state behind, so the pages can simply start over without a refill.
    if (next == work.pages.size()) next = 0;
    const QJsonDocument doc = QJsonDocument::fromJson(work.pages[next++]);
    benchmark::DoNotOptimize(doc.isObject());
  }
}

}  // namespace

// Both benchmarks take the same sizes, so each cache size has a baseline that parsed the same
// pages.
BENCHMARK(BM_ParseOnly)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TelegraphPoll)->Arg(1000)->Arg(10000)->Arg(100000);

int main(int argc, char** argv) {
  // Each parsed flash is traced to the debug output; not part of the cost here.
  QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
  return bench::RunWithRatios(argc, argv, {{"BM_TelegraphPoll", "BM_ParseOnly"}});
}
