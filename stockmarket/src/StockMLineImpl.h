#pragma once
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "stockmarket/StockMLine.h"

namespace stock {

// The past days' minute lines of an M-line subject.  A history request
// waits on a synchronous request, so it runs outside the subject's lifeline
// and keeps the store alive itself: a teardown does not wait for it.
class MLineStore {
 public:
  // Held around a history request and the record it ends in, so that records
  // leave in the order their requests took it.
  std::mutex& Mutex() { return data_mutex_; }
  // The `count` trading days before `date`, from the cache and the server,
  // ascending.  The caller holds Mutex().  Nothing is asked once stopped.
  void FetchHistoryMLine(std::list<MLineDay>* out, const std::wstring& symbol, unsigned long date, int count);
  void Stop() { stopped_.store(true); }
  bool Stopped() const { return stopped_.load(); }

 private:
  std::atomic<bool> stopped_{false};
  std::mutex data_mutex_;
  std::map<std::wstring, std::list<MLineDay>> history_;
};

}  // namespace stock

class CStockMLine : public IStockMLine {
 public:
  CStockMLine();
  ~CStockMLine() override;

  int FetchMLine(const wchar_t* symbol, int days, int date) override;
  void FetchMLineOfDay(const wchar_t* symbol, int date, const boost::function<void(const MLineDay&)>& done) override;
  void Fetch() override;
  int GetInterval() override;
  void EndReplies() override;

 private:
  const std::shared_ptr<stock::MLineStore> store_ = std::make_shared<stock::MLineStore>();
};
