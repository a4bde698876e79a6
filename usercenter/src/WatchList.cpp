// The account's watch-list: the local copy, its observers, the whole-list
// sends and the announcements of each add and remove.
#include <algorithm>

#include "AccessReply.h"
#include "AccountServices.h"
#include "UserRequestBuilder.h"
#include "base/Dispatcher.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "common/MarketStatus.h"
#include "messages/UserMessages.h"
#include "network/Http.h"
#include "qtservices/GuiThread.h"

namespace {

constexpr usercenter::RequestLogTexts kFetchLog = {L"UserOptionalStock::FetchStockSymbols failed.",
                                                   L"UserOptionalStock::FetchStockSymbols Response Error Code: %d",
                                                   L"UserOptionalStock::FetchStockSymbols Json Parse Error Code: %d"};
constexpr usercenter::RequestLogTexts kUpdateLog = {L"UserOptionalStock::UpdateStockSymbols failed.",
                                                    L"UserOptionalStock::UpdateStockSymbols Response Error Code: %d",
                                                    L"UserOptionalStock::UpdateStockSymbols Json Parse Error Code: %d"};
constexpr unsigned int kUpdateTimeoutSeconds = 5;
constexpr unsigned int kFinalUpdateTimeoutSeconds = 3;
// A send that did not land goes again after a pause that doubles up to the
// last one, so a list changed while the service was away lands soon after
// it is back.
constexpr std::chrono::milliseconds kFirstRetry{1000};
constexpr std::chrono::milliseconds kLongestRetry{30000};
// At quit: the shortest limit the transport takes.
constexpr unsigned int kQuitSendSeconds = 1;

bool Contains(const std::vector<std::wstring>& list, const std::wstring& symbol) {
  return std::find(list.begin(), list.end(), symbol) != list.end();
}

}  // namespace

CUserOptionalStock::CUserOptionalStock() : life_(std::make_shared<base::Lifeline>()), gui_(new QObject) {}

CUserOptionalStock::~CUserOptionalStock() {
  life_->Cut();
  {
    // Only a loaded list stands for the account's; a partial one would
    // replace the server's list.
    std::lock_guard<std::mutex> lock(symbolLock_);
    if (loaded_) {
      sending_ = false;
      Send(kFinalUpdateTimeoutSeconds);
    }
  }
  gui_.reset();
}

bool CUserOptionalStock::IsAcceptedSymbol(const std::wstring& symbol) {
  return symbol.find(L'\0') == std::wstring::npos && stock::IsPlainSymbolText(symbol.c_str()) &&
         stock::CheckSymbol(symbol.c_str()) != stock::kInvalidSymbol;
}

std::vector<std::wstring> CUserOptionalStock::ReadSymbols(const QJsonObject& answer) {
  std::vector<std::wstring> symbols;
  const QJsonArray array = reply::Object(answer, "data").value(QStringLiteral("stock")).toArray();
  for (const QJsonValue& element : array) {
    const std::wstring symbol = reply::Text(element);
    if (!symbol.empty()) symbols.push_back(symbol);
  }
  return symbols;
}

// Observers are called outside both locks, so one may detach from inside its
// update; Detach waits for a call under way on another thread.  The lists
// leave one at a time, in the order they were read (notifyLock_).
void CUserOptionalStock::Attach(Observer* observer) {
  if (!observer) return;
  {
    std::lock_guard<std::mutex> lock(observerLock_);
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
    observers_.push_back(observer);
  }
  std::lock_guard<std::recursive_mutex> order(notifyLock_);
  std::vector<std::wstring> symbols;
  {
    std::lock_guard<std::mutex> lock(symbolLock_);
    symbols = symbols_;
  }
  if (!symbols.empty())
    deliveries_.Deliver(observerLock_, observers_, observer, [&](Observer* o) { o->OnUpdate(symbols); });
}

void CUserOptionalStock::Detach(Observer* observer) {
  if (!observer) return;
  std::unique_lock<std::mutex> lock(observerLock_);
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end()) observers_.erase(it);
  deliveries_.WaitFor(lock, observer);
}

void CUserOptionalStock::NotifyObservers() {
  std::lock_guard<std::recursive_mutex> order(notifyLock_);
  std::vector<Observer*> observers;
  {
    std::lock_guard<std::mutex> lock(observerLock_);
    if (observers_.empty()) return;
    observers = observers_;
  }
  std::vector<std::wstring> symbols;
  {
    std::lock_guard<std::mutex> lock(symbolLock_);
    symbols = symbols_;
  }
  for (Observer* observer : observers)
    deliveries_.Deliver(observerLock_, observers_, observer, [&](Observer* o) { o->OnUpdate(symbols); });
}

bool CUserOptionalStock::IsLoaded() {
  std::lock_guard<std::mutex> lock(symbolLock_);
  return loaded_;
}

bool CUserOptionalStock::IsOptionalStock(const std::wstring& symbol) {
  std::lock_guard<std::mutex> lock(symbolLock_);
  return Contains(symbols_, symbol);
}

void CUserOptionalStock::FetchStockSymbols(const boost::function<void(AccessError)>& done) { StartFetch(done); }

void CUserOptionalStock::StartFetch(const boost::function<void(AccessError)>& done) {
  {
    std::lock_guard<std::mutex> lock(symbolLock_);
    fetching_ = true;
  }
  base::LifelinePtr life = life_;
  GetAsyn(
      CUserRequestBuilder::GetInstance()->OptionalListUrl(),
      [this, life, done](bool ok, const char* data, unsigned long long size) {
        life->Run([&] { OnFetched(ok, data, size, done); });
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}

void CUserOptionalStock::OnFetched(bool ok, const char* data, unsigned long long size,
                                   const boost::function<void(AccessError)>& done) {
  const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kFetchLog);
  const AccessError error = usercenter::AccessErrorOf(answer);
  const QJsonObject& root = answer.root;
  if (error.code != 0) {
    std::lock_guard<std::mutex> lock(symbolLock_);
    fetching_ = false;
  } else {
    std::vector<std::wstring> fetched = ReadSymbols(root);
    bool send = false;
    {
      std::lock_guard<std::mutex> lock(symbolLock_);
      // Changes made before the list was loaded go onto the server's list.
      for (const Change& change : pending_) ApplyTo(change, &fetched, false);
      send = !pending_.empty();
      pending_.clear();
      symbols_ = fetched;
      loaded_ = true;
      fetching_ = false;
      if (send) {
        ++version_;
        Send(kUpdateTimeoutSeconds);
      } else if (!sending_) {
        landed_ = version_;  // the server holds what was read
      }
    }
    NotifyObservers();
  }
  if (done) done(error);
}

bool CUserOptionalStock::ApplyTo(const Change& change, std::vector<std::wstring>* list, bool loaded) {
  switch (change.kind) {
    case Change::kAdd:
      if (Contains(*list, change.symbol)) return false;
      list->insert(list->begin(), change.symbol);
      return true;
    case Change::kRemove: {
      auto it = std::find(list->begin(), list->end(), change.symbol);
      if (it == list->end()) return false;
      list->erase(it);
      return true;
    }
    case Change::kReplace:
      if (loaded) {
        *list = change.symbols;
      } else {
        // A new order of a list that lacked the server's symbols: those
        // symbols follow it instead of being dropped.
        std::vector<std::wstring> merged = change.symbols;
        for (const std::wstring& symbol : *list) {
          if (!Contains(change.symbols, symbol)) merged.push_back(symbol);
        }
        *list = merged;
      }
      return true;
  }
  return false;
}

bool CUserOptionalStock::ApplyChange(const Change& change) {
  bool fetch = false;
  {
    std::lock_guard<std::mutex> lock(symbolLock_);
    if (!ApplyTo(change, &symbols_, true)) return false;
    if (loaded_) {
      ++version_;
      Send(kUpdateTimeoutSeconds);
    } else {
      pending_.push_back(change);
      fetch = !fetching_ && CUserRequestBuilder::GetInstance()->GetUid() != 0;
    }
  }
  NotifyObservers();
  if (fetch) StartFetch(boost::function<void(AccessError)>());
  return true;
}

void CUserOptionalStock::Send(unsigned int timeout) {
  // One send at a time: two sends under way could reach the server in the
  // wrong order and leave it an older list.  A change made meanwhile is sent
  // when the answer is in, with the list as it stands then.
  if (sending_) {
    resend_ = true;
    return;
  }
  sending_ = true;
  ++retry_;  // a waiting retry would send what this sends
  const std::vector<std::wstring>& symbols = symbols_;
  const int count = static_cast<int>(symbols.size());
  const unsigned long version = version_;
  base::LifelinePtr life = life_;
  GetAsyn(
      CUserRequestBuilder::GetInstance()->OptionalUpdateUrl(symbols),
      [this, life, count, version](bool ok, const char* data, unsigned long long size) {
        bool landed = false;
        if (!ok) {
          WriteProgramLogString(-1, kUpdateLog.failed);
        } else if (data && size != 0) {
          landed = usercenter::ReadAccessReply(ok, data, size, kUpdateLog).ok();
          if (landed) WriteProgramLogNoMask(L"Update Stock Count Is: %d", count);
        }
        life->Run([&] {
          std::lock_guard<std::mutex> lock(symbolLock_);
          OnSent(version, landed);
        });
      },
      CUserRequestBuilder::Params(), timeout);
}

void CUserOptionalStock::OnSent(unsigned long version, bool landed) {
  sending_ = false;
  if (landed) {
    landed_ = std::max(landed_, version);
    pause_ = std::chrono::milliseconds(0);
  }
  sendEnded_.notify_all();
  if (quitting_) return;
  if (resend_) {
    // A newer list goes instead, whatever became of this one.
    resend_ = false;
    Send(kUpdateTimeoutSeconds);
    return;
  }
  if (!landed) ScheduleRetry();
}

void CUserOptionalStock::ScheduleRetry() {
  pause_ = pause_.count() == 0 ? kFirstRetry : std::min(pause_ * 2, kLongestRetry);
  const unsigned long retry = ++retry_;
  WriteProgramLogNoMask(L"UserOptionalStock::UpdateStockSymbols again in %d ms", static_cast<int>(pause_.count()));
  base::LifelinePtr life = life_;
  base::TaskManagerInstance().AddDelayedTask(base::ScaledMs(pause_.count()), [this, life, retry] {
    life->Run([&] {
      std::lock_guard<std::mutex> lock(symbolLock_);
      if (retry != retry_ || sending_ || quitting_ || landed_ == version_) return;
      Send(kUpdateTimeoutSeconds);
    });
  });
}

void CUserOptionalStock::SendBeforeQuit(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(symbolLock_);
  quitting_ = true;
  if (!loaded_) return;
  // A send under way may still land; then nothing more is needed.
  sendEnded_.wait_for(lock, bound, [this] { return !sending_ || landed_ == version_; });
  if (landed_ == version_) return;
  // Sending the same list twice is harmless; a send under way with an older
  // list could still arrive after this one, but the user's last change would
  // be lost for certain without it.
  const unsigned long version = version_;
  const int count = static_cast<int>(symbols_.size());
  const std::wstring url = CUserRequestBuilder::GetInstance()->OptionalUpdateUrl(symbols_);
  lock.unlock();
  std::vector<char> body;
  const bool ok = GetSync(url, body, CUserRequestBuilder::Params(), kQuitSendSeconds);
  bool landed = false;
  if (!ok) {
    WriteProgramLogString(-1, kUpdateLog.failed);
  } else if (!body.empty()) {
    landed = usercenter::ReadAccessReply(ok, body.data(), body.size(), kUpdateLog).ok();
    if (landed) WriteProgramLogNoMask(L"Update Stock Count Is: %d", count);
  }
  lock.lock();
  if (landed) landed_ = std::max(landed_, version);
}

void CUserOptionalStock::Announce(int operation, const std::wstring& symbol) {
  lumisk::PostToGui(lumisk::GuiGuard(gui_.get()), [operation, symbol] {
    OptionalStockMessage message(operation, symbol);
    base::DispatcherInstance().onMessage(&message);
  });
}

void CUserOptionalStock::UpdateStockSymbols(const std::vector<std::wstring>& symbols) {
  Change change{Change::kReplace, std::wstring(), {}};
  for (const std::wstring& symbol : symbols) {
    if (IsAcceptedSymbol(symbol)) change.symbols.push_back(symbol);
  }
  ApplyChange(change);
}

void CUserOptionalStock::AddStockSymbol(const std::wstring& symbol) {
  if (!IsAcceptedSymbol(symbol)) return;
  if (ApplyChange(Change{Change::kAdd, symbol, {}})) Announce(OptionalStockMessage::kAdded, symbol);
}

void CUserOptionalStock::RemoveStockSymbol(const std::wstring& symbol) {
  if (!IsOptionalStock(symbol)) return;
  WriteProgramLogString(-1, L"=====================================");
  WriteProgramLogNoMask(L"Remove Stock Is: %s", symbol.c_str());
  if (ApplyChange(Change{Change::kRemove, symbol, {}})) Announce(OptionalStockMessage::kRemoved, symbol);
}
