#pragma once
// Fake market subjects for the chart controllers: they record requests and
// deliver what a test hands them, from the test's thread or another one.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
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

// An observer destroys another from inside its update (the other leaves the
// controller in its destructor, as the plots do): the destroyed one is not
// called in that pass (ASan sees any call to it); the one after it is.
// `Counting` is an observer with a `calls` count.
template <class Observe, class Container, class Controller, class Subject, class Counting>
void ExpectAnObserverDestroyedInAPassIsNotCalled() {
  class Leaving : public Observe {
   public:
    Leaving(Controller* controller, int* calls) : controller_(controller), calls_(calls) {
      controller_->Attach(this);
    }
    ~Leaving() override { controller_->Detach(this); }
    void OnUpdate(Container*) override { ++*calls_; }

   private:
    Controller* controller_;
    int* calls_;
  };
  class Destroying : public Observe {
   public:
    void OnUpdate(Container*) override { victim.reset(); }
    std::unique_ptr<Leaving> victim;
  };
  Subject subject;
  Controller controller(&subject);
  Destroying destroying;
  controller.Attach(&destroying);
  int victim_calls = 0;
  destroying.victim = std::make_unique<Leaving>(&controller, &victim_calls);
  ASSERT_EQ(victim_calls, 1) << "told at once when attached";
  Counting after;
  controller.Attach(&after);
  controller.SetSymbol(L"sh600000");
  EXPECT_EQ(destroying.victim, nullptr);
  EXPECT_EQ(victim_calls, 1);
  EXPECT_EQ(after.calls, 2);
  controller.Detach(&after);
  controller.Detach(&destroying);
}

}  // namespace charttest
