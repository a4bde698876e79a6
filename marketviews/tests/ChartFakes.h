#pragma once
// Fake market subjects for the chart controllers: they record requests and
// deliver what a test hands them, from the test's thread or another one.
#include <QCoreApplication>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stockmarket/StockKLine.h"
#include "stockmarket/StockMLine.h"

namespace charttest {

struct KLineRequest {
  std::wstring symbol;
  int period;
  int rights;
  int count;
};

class FakeKLine : public IStockKLine {
 public:
  void FetchKLine(const wchar_t* symbol, int period, int rights, int count) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(KLineRequest{symbol, period, rights, count});
    }
    StockKLineData empty;
    empty.symbol = symbol;
    empty.period = period;
    empty.rights = rights;
    Notify(empty);  // at once, on the caller's thread
  }
  std::vector<KLineRequest> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // Delivers to every observer from a thread of its own.
  void DeliverFromThread(const StockKLineData& data) {
    std::thread worker([this, data] { Notify(data); });
    worker.join();
  }

 private:
  std::mutex mutex_;
  std::vector<KLineRequest> requests_;
};

struct MLineRequest {
  std::wstring symbol;
  int days;
  int date;
};

class FakeMLine : public IStockMLine {
 public:
  int FetchMLine(const wchar_t* symbol, int days, int date) override {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(MLineRequest{symbol, days, date});
    return 0;
  }
  void FetchMLineOfDay(const wchar_t*, int, const boost::function<void(const MLineDay&)>&) override {}
  std::vector<MLineRequest> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  void DeliverFromThread(const StockMLineData& data) {
    std::thread worker([this, data] { Notify(data); });
    worker.join();
  }

 private:
  std::mutex mutex_;
  std::vector<MLineRequest> requests_;
};

// Runs what is already queued for the GUI thread.
inline void RunPosted() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

}  // namespace charttest
