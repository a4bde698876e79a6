/*
 * Links a K-line data source to chart observers through one container of bars. A change of symbol,
 * period or rights empties the container, tells the observers and sends a new request. Replies are
 * checked against the current selection, then posted to the GUI thread, where they update the
 * container and notify the observers. The mutex guards the selection, which the reply handlers
 * read before posting.
 */
#include "marketviews/KLineController.h"

#include <utility>

#include "base/ProgramLog.h"
#include "common/Strings.h"
#include "stockmarket/StockMarket.h"

namespace stock {

KLineController::KLineController(IStockKLine* subject)
    : subject_(subject), container_(new KLineDataContainerImpl), context_(new QObject), guard_(context_.get()) {
  if (subject_) subject_->Attach(this);
}

KLineController::~KLineController() {
  context_.reset();  // queued replies are dropped from here on
  if (subject_) subject_->Detach(this);
}

void KLineController::Attach(IKLineObserve* observer) {
  IKLineController::Attach(observer);
  // A new observer gets the present container at once instead of waiting for the next reply.
  if (observer) observer->OnUpdate(container_.get());
}

std::wstring KLineController::GetSymbol() {
  std::lock_guard<std::mutex> lock(mutex_);
  return symbol_;
}

void KLineController::Notify() {
  NotifyEach([this](IKLineObserve* observer) { observer->OnUpdate(container_.get()); });
}

void KLineController::StartOver() {
  pages_ = 3;
  // Forgetting the last visible range lets the same range count as new for the next data set.
  range_ = QCPRange(0, 0);
  container_->Clear();
  Notify();
}

void KLineController::SetSymbol(const wchar_t* symbol) {
  const std::wstring text = symbol ? symbol : L"";
  {
    // The new symbol is stored before anything is fetched, so late replies for the previous one
    // fail the check in OnUpdate. Null counts as an empty symbol, for which Request sends nothing.
    std::lock_guard<std::mutex> lock(mutex_);
    symbol_ = text;
  }
  container_->SetSymbol(text);
  StartOver();
  if (subject_) subject_->SetKey(this, text);
  Request();
}

void KLineController::SetPeriod(int period) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (period_ == period) return;
    period_ = period;
  }
  container_->SetPeriod(period);
  StartOver();
  Request();
}

void KLineController::SetRights(int rights) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (rights_ == rights) return;
    rights_ = rights;
  }
  StartOver();
  Request();
}

void KLineController::Request() {
  std::wstring symbol;
  int period = 0, rights = 0;
  {
    // The selection is copied and the lock released before the fetch; a source that replied within
    // the call would otherwise block on the same mutex in OnUpdate.
    std::lock_guard<std::mutex> lock(mutex_);
    symbol = symbol_;
    period = period_;
    rights = rights_;
  }
  if (!subject_ || symbol.empty() || period == 0 || rights == 0) return;
  // The size grows with the page count: 3 pages ask for 360, 4 for 480.
  subject_->FetchKLine(symbol.c_str(), period, rights, pages_ * 120);
}

void KLineController::OnUpdate(const StockKLineData& data) {
  WriteProgramLogString(-1, L"StockController::OnUpdate");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (common::Compare(data.symbol, symbol_, false) != 0) return;
    if (data.period != period_ || data.rights != rights_) return;
  }
  // The reply is captured by value because the lambda runs later, when the referenced data may be
  // gone.
  lumisk::PostToGui(guard_, [this, copy = data] {
    container_->Update(copy);
    Notify();
  });
}

void KLineController::OnUpdate(const QCPRange& range) {
  if (range == range_) return;
  range_ = range;
  if (!container_->NeedMore(range)) return;
  ++pages_;
  Request();
}

void KLineController::OnUpdate(const StockLandMine& marks) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (common::Compare(marks.stock, symbol_, false) != 0) return;
  }
  lumisk::PostToGui(guard_, [this, copy = marks] {
    container_->SetLandMines(copy);
    Notify();
  });
}

}  // namespace stock
