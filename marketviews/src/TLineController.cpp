/*
 * Links an intraday data source to chart observers through one container of minute data. Changes
 * of symbol, mode or day count adjust the container and, where more data may be needed, send a
 * fetch. Deliveries are checked against the current symbol, posted to the GUI thread and checked
 * again there, then stored and announced to the observers.
 */
#include "marketviews/TLineController.h"

#include "common/Strings.h"
#include "widgets/framework/PageSupport.h"
#include "stockmarket/StockMarket.h"

namespace stock {

TLineController::TLineController(IStockMLine* subject)
    : subject_(subject), container_(new TLineDataContainerImpl), context_(new QObject), guard_(context_.get()) {
  if (subject_) subject_->Attach(this);
}

TLineController::~TLineController() {
  context_.reset();  // queued deliveries are dropped from here on
  if (subject_) subject_->Detach(this);
}

void TLineController::Attach(ITimeLineObserve* observer) {
  ITLineController::Attach(observer);
  // A new observer is given the present data at once, even if that is still empty.
  if (observer) observer->OnUpdate(container_.get());
}

std::wstring TLineController::GetSymbol() {
  std::lock_guard<std::mutex> lock(mutex_);
  return symbol_;
}

bool TLineController::IsCurrent(const std::wstring& symbol) {
  std::lock_guard<std::mutex> lock(mutex_);
  return common::Compare(symbol, symbol_, false) == 0;
}

void TLineController::Notify() {
  NotifyEach([this](ITimeLineObserve* observer) { observer->OnUpdate(container_.get()); });
}

void TLineController::SetSymbol(const wchar_t* symbol) {
  const std::wstring text = symbol ? symbol : L"";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored first, so deliveries for the previous symbol are refused from here on. The container
    // is then cleared and the observers told before the fetch, so the old curve does not linger.
    symbol_ = text;
  }
  {
    ScopeTimer timer(L"m_datas->Clear");
    container_->Clear();
  }
  {
    ScopeTimer timer(L"UpdateImpl");
    Notify();
  }
  if (subject_) {
    ScopeTimer timer(L"SetTimerTarget");
    subject_->SetKey(this, text);
  }
  ScopeTimer timer(L"TFetchMore");
  FetchMore();
}

void TLineController::SetMode(int mode) {
  std::wstring symbol;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
    symbol = symbol_;
  }
  // The container resets the mode's day count and returns it; the copy kept here decides the size
  // of the fetch.
  days_ = container_->SetMode(mode);
  if (!symbol.empty()) FetchMore();
}

void TLineController::SetOption(int option) {
  if (option == option_) return;
  option_ = option;
  FetchMore();
}

void TLineController::ChangeDays(int delta) {
  days_ = container_->ChangeDays(delta);
  Notify();
  // Fewer days can be shown from what is already held, so only an increase fetches.
  if (delta > 0) FetchMore();
}

void TLineController::ResetDays() {
  int mode = 0;
  std::wstring symbol;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mode = mode_;
    symbol = symbol_;
  }
  days_ = container_->SetMode(mode);
  if (symbol.empty()) return;
  FetchMore();
  Notify();
}

void TLineController::FetchMore() {
  int mode = 0;
  std::wstring symbol;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mode = mode_;
    // Copied under the lock, which is released before the fetch so that a reply within the call
    // cannot block in IsCurrent.
    symbol = symbol_;
  }
  if (!subject_ || symbol.empty() || mode == 0) return;
  // One day is enough only in mode 1 with a single day shown; otherwise ten are requested, which
  // leaves room to add days.
  const int days = mode == 1 && days_ < 2 ? 1 : 10;
  subject_->FetchMLine(symbol.c_str(), days, 0);
}

void TLineController::OnUpdate(const StockMLineData& data) {
  if (!IsCurrent(data.symbol)) return;
  lumisk::PostToGui(guard_, [this, copy = data] {
    // The symbol may have changed while the delivery waited.
    if (!IsCurrent(copy.symbol)) return;
    container_->Update(copy.days);
    Notify();
  });
}

void TLineController::OnUpdate(const StockLandMine& marks) {
  if (!IsCurrent(marks.stock)) return;
  lumisk::PostToGui(guard_, [this, copy = marks] {
    if (!IsCurrent(copy.stock)) return;
    container_->SetLandMines(copy);
    Notify();
  });
}

}  // namespace stock
