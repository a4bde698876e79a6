// K-line history from local packages: 5 000 day bars in 10 gzip packages,
// unpacked, parsed and joined into one ascending series as a history load
// does (newest package first).  The baseline is zlib's own gunzip of the same
// files (gzread into a buffer), so the ratio shows what parsing and joining
// cost on top of decompression.  Second pair: one minute-line poll, a reply
// of 240 minutes for each of 50 symbols read into records, against the bare
// QJsonDocument::fromJson of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <zlib.h>

#include "BenchRatio.h"
#include "KLineRules.h"
#include "MLineRules.h"

namespace {

constexpr int kPackages = 10;
constexpr int kBarsPerPackage = 500;

// Writes the package files once, when constructed. The QTemporaryDir member removes them again
// when the object is destroyed, so paths is valid only as long as this object lives.
struct Packages {
  QTemporaryDir dir;
  std::vector<std::wstring> paths;
  Packages() {
    // Date and close run on from one package to the next, so package 0 holds the oldest bars and
    // the last package the newest.
    int date = 20100104;
    double close = 10;
    for (int p = 0; p < kPackages; ++p) {
      std::string text;
      for (int i = 0; i < kBarsPerPackage; ++i) {
        // The remainder minus 100 lies in -100..99, so open moves at most 1% from the previous
        // close and last at most 2%. For i = 1 the remainders are 119 and 129: from a close of 10,
        // open is 10.019 and last 10.058.
        const double open = close * (1 + ((i * 7919) % 200 - 100) / 10000.0);
        const double last = close * (1 + ((i * 104729) % 200 - 100) / 5000.0);
        char line[200];
        std::snprintf(line, sizeof line, "[%d,%.2f,%.2f,%.2f,%.2f,%.2f,%d,%.2f,%.4f]\n", date, close, open,
                      std::max(open, last) * 1.01, last, std::min(open, last) * 0.99, 1000000 + i * 37,
                      (1000000.0 + i * 37) * last, 0.5 + i / 10000.0);
        text += line;
        close = last;
        // Months have 28 days, weekends included, which keeps the dates valid and strictly
        // ascending. 20100128 gets 100 - 28 + 1 = 73 and becomes 20100201; 20101228 gets 8800 more
        // and becomes 20110101.
        date += (date % 100 >= 28) ? 100 - date % 100 + 1 + ((date / 100) % 100 == 12 ? 8800 : 0) : 1;
      }
      const std::string path = dir.path().toStdString() + "/257." + std::to_string(p) + ".dat";
      gzFile out = gzopen(path.c_str(), "wb");
      gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
      // Closing flushes the remaining compressed data and writes the gzip trailer; the file is
      // complete only after this.
      gzclose(out);
      paths.push_back(std::wstring(path.begin(), path.end()));
    }
  }
};

// Built on the first call and then shared, so both benchmarks read the same files. Both call it
// before their timed loop, which keeps the writing out of the measurement.
Packages& TheFiles() {
  static Packages files;
  return files;
}

void BM_KLineLoad(benchmark::State& state) {
  Packages& files = TheFiles();
  for (auto _ : state) {
    std::vector<KLineItem> bars;
    // paths runs from oldest to newest, so counting down hands over the newest package first.
    for (int p = kPackages - 1; p >= 0; --p) stock::AddKLineBlock(bars, stock::ReadKLinePackage(files.paths[p]));
    // The dates are all distinct, so a correct join gives exactly 5000 bars; any other size means
    // bars were dropped or repeated.
    if (bars.size() != static_cast<size_t>(kPackages * kBarsPerPackage)) state.SkipWithError("bars lost");
    benchmark::DoNotOptimize(bars.data());
  }
  state.SetItemsProcessed(state.iterations() * kPackages * kBarsPerPackage);
}

void BM_Gunzip(benchmark::State& state) {
  Packages& files = TheFiles();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    size_t total = 0;
    for (const std::wstring& wide : files.paths) {
      // The constructor widened the path byte by byte, so narrowing it the same way restores the
      // original bytes.
      const std::string path(wide.begin(), wide.end());
      gzFile in = gzopen(path.c_str(), "rb");
      // Signed, because gzread returns -1 on an error; that ends the loop just as the 0 at the end
      // of the file does.
      int got = 0;
      while ((got = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) total += static_cast<size_t>(got);
      gzclose(in);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kPackages * kBarsPerPackage);
}

QByteArray PollReply() {
  QJsonArray list;
  for (int s = 0; s < 50; ++s) {
    QJsonArray minutes;
    double vol = 0;
    for (int m = 0; m < 240; ++m) {
      // Volume is a running total, as the growing value shows: 1000 after the first minute, 2031
      // after the second.
      vol += 1000 + (m * 31 % 500);
      QJsonObject o;
      // A plain count from 930 to 1169 and not clock time, so values such as 960 occur.
      o.insert("min", 930 + m);
      o.insert("vol", vol);
      o.insert("amt", vol * 10.5);
      o.insert("preclose", 10.0);
      o.insert("last", 10.0 + (m % 40) / 100.0);
      o.insert("qrr", 1.2);
      minutes.append(o);
    }
    // Each list element is an object with a single key, the symbol padded to five digits: s = 7
    // gives sh600007.
    list.append(QJsonObject{{QString("sh6%1").arg(s, 5, 10, QChar('0')), minutes}});
  }
  QJsonObject root{{"errno", 0}, {"data", QJsonObject{{"date", "2024-01-05"}, {"list", list}}}};
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void BM_MLinePoll(benchmark::State& state) {
  const QByteArray body = PollReply();
  for (auto _ : state) {
    // Decoding is timed here as well, so the ratio to the bare parse shows what building the
    // records adds.
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const std::vector<StockMLineData> records = stock::ParseTodayMLines(root);
    if (records.size() != 50) state.SkipWithError("records lost");
    benchmark::DoNotOptimize(records.data());
  }
}

void BM_JsonParseOfPoll(benchmark::State& state) {
  const QByteArray body = PollReply();
  for (auto _ : state) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    benchmark::DoNotOptimize(document.isObject());
  }
}

}  // namespace

BENCHMARK(BM_KLineLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gunzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MLinePoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseOfPoll)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Each pair names the subject first and its baseline second. The names are plain strings, so
  // renaming a benchmark function means changing them here too.
  return bench::RunWithRatios(argc, argv, {{"BM_KLineLoad", "BM_Gunzip"}, {"BM_MLinePoll", "BM_JsonParseOfPoll"}});
}
