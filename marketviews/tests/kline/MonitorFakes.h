/*
 * Lets a test play the two market services that an unusual-event plot listens to. Fetch calls
 * store the request with its callback, and nothing comes back until the test calls an Answer
 * method for that date. Live pushes data to the observers registered under a key, with no request
 * needed. Both deliver through FromThread, which waits for its worker, so the callback has
 * returned before the test goes on.
 */
#pragma once
// Fake minute-line and unusual-event subjects for the market monitor: they
// record what is asked and answer from a thread of their own, as the
// service does.
#include <QString>

#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "stockmarket/StockMLine.h"
#include "stockmarket/StockUnusualEvent.h"

namespace klinetest {

// Builds the time as "2026-12-17 10:05:00" from "10:05"; the seconds are fixed at 00. The content
// is read as UTF-8, so Chinese text passes through intact.
inline StockUnusualEventItem Event(const char* hhmm, const char* content = "event", const char* day = "2026-12-17",
                                   const wchar_t* symbol = L"SH000001") {
  StockUnusualEventItem e;
  e.symbol = symbol;
  e.time = QStringLiteral("%1 %2:00").arg(QString::fromLatin1(day), QString::fromLatin1(hhmm)).toStdWString();
  e.content = QString::fromUtf8(content).toStdWString();
  return e;
}

template <class F>
void FromThread(F&& fn) {
  // The join lets callers capture their locals by reference, because the worker ends before they
  // return.
  std::thread worker(std::forward<F>(fn));
  worker.join();
}

class MonitorMLine : public IStockMLine {
 public:
  int FetchMLine(const wchar_t* symbol, int days, int date) override {
    std::lock_guard<std::mutex> lock(mutex_);
    fetches.push_back({symbol, days, date});
    return 0;
  }
  void FetchMLineOfDay(const wchar_t* symbol, int date, const boost::function<void(const MLineDay&)>& done) override {
    std::lock_guard<std::mutex> lock(mutex_);
    day_fetches.push_back({symbol, date, done});
  }
  // Answers the last request for `date`.
  bool AnswerDay(int date, const MLineDay& day) {
    boost::function<void(const MLineDay&)> done;
    {
      // The lock covers just the search. If it were held during done, a callback that fetched
      // again would wait for the mutex while this thread waited in join.
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& f : day_fetches)
        if (f.date == date) done = f.done;
    }
    if (!done) return false;
    FromThread([&] { done(day); });
    return true;
  }
  void Live(const std::wstring& key, const StockMLineData& data) {
    FromThread([&] { NotifyKey(data, key); });
  }

  struct Fetch {
    std::wstring symbol;
    int days;
    int date;
  };
  struct DayFetch {
    std::wstring symbol;
    int date;
    boost::function<void(const MLineDay&)> done;
  };
  std::vector<Fetch> fetches;
  std::vector<DayFetch> day_fetches;

 private:
  std::mutex mutex_;
};

class MonitorEvents : public IStockUnusualEvent {
 public:
  void FetchUnusualEvent(unsigned long date, const UnusualEventsDone& done) override {
    std::lock_guard<std::mutex> lock(mutex_);
    asked.emplace_back(date, done);
  }
  bool Answer(unsigned long date, const StockUnusualEventItems& events) {
    UnusualEventsDone done;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Runs through to the end so that a later request for the same date wins. Requests are kept,
      // so one can be answered again.
      for (auto& a : asked)
        if (a.first == date) done = a.second;
    }
    if (!done) return false;
    FromThread([&] { done(events); });
    return true;
  }
  // The poll of today's events, to the observers keyed with `date`.
  void Live(unsigned long date, const StockUnusualEventItems& events) {
    FromThread([&] { NotifyKey(events, date); });
  }
  std::vector<unsigned long> Dates() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<unsigned long> out;
    for (auto& a : asked) out.push_back(a.first);
    return out;
  }
  std::vector<std::pair<unsigned long, UnusualEventsDone>> asked;

 private:
  std::mutex mutex_;
};

}  // namespace klinetest
