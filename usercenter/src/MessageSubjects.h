#pragma once
// The system and comment message subjects of the message centre: the
// observer list, the held messages (newest first) and the records read from
// server replies.
#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>

#include "base/DeliveryTracker.h"
#include "base/Lifeline.h"

#include "usercenter/MessageTypes.h"

namespace usercenter {

// One element of a message list reply, read into its record.  The comment
// message's avatar is shortened but not resolved to a local picture here.
SystemMessage ReadSystemMessage(const QJsonObject& element);
CommentMessage ReadCommentMessage(const QJsonObject& element);

// Message times are seconds of the server clock.  The newest held time a
// fetch compares with is taken only from messages at most this far ahead of
// that clock, so that one stamped far ahead hides no later message.
constexpr uint64_t kTimestampMarginSeconds = 5 * 60;

// The time filter of a newest-messages fetch over the held messages' times:
// a time up to the bound (the server clock plus the margin) passes when it
// is newer than the newest held one up to the bound; a time beyond the bound
// passes when no held message has it (it is shown once, and logged).
class MessageCutOff {
 public:
  explicit MessageCutOff(uint64_t now) : bound_(now + kTimestampMarginSeconds) {}
  void Hold(uint64_t time) {
    if (time > bound_)
      beyond_.insert(time);
    else
      newest_ = std::max(newest_, time);
  }
  bool Beyond(uint64_t time) const { return time > bound_; }
  bool Passes(uint64_t time) const { return Beyond(time) ? beyond_.count(time) == 0 : time > newest_; }

 private:
  uint64_t bound_;
  uint64_t newest_ = 0;
  std::set<uint64_t> beyond_;
};

// How one kind of message is fetched and read.
struct SystemKind {
  typedef SystemMessage Record;
  static constexpr bool kTypeFilter = true;
  static const wchar_t* const kBeyond;
  static const wchar_t* const kFetchFailed;
  static const wchar_t* const kParseError;
  static const wchar_t* const kResponseError;
  static const wchar_t* const kAgain;
  static std::wstring ListUrl(uint64_t lastTime, int32_t rn);
  static SystemMessage Read(const QJsonObject& element) { return ReadSystemMessage(element); }
};

struct CommentKind {
  typedef CommentMessage Record;
  static constexpr bool kTypeFilter = false;
  static const wchar_t* const kBeyond;
  static const wchar_t* const kFetchFailed;
  static const wchar_t* const kParseError;
  static const wchar_t* const kResponseError;
  static const wchar_t* const kAgain;
  static std::wstring ListUrl(uint64_t lastTime, int32_t rn);
  // Also the local picture of the author's avatar.
  static CommentMessage Read(const QJsonObject& element);
};

// The pages one Refresh may fetch while every element is filtered out.
constexpr int kMaxRefreshPages = 20;

}  // namespace usercenter

class CBaseMessageSubject {
 public:
  CBaseMessageSubject() : acceptedArticleTypes_{-1, 2, 3} {}
  virtual ~CBaseMessageSubject() = default;

 protected:
  const std::vector<int32_t> acceptedArticleTypes_;
};

template <class Kind>
class CMessageSubject : public CBaseMessageSubject,
                        public IMessageSubject<IMessageObserver<std::list<typename Kind::Record>>> {
 public:
  typedef typename Kind::Record T;
  typedef IMessageObserver<std::list<T>> Observer;

  CMessageSubject() : life_(std::make_shared<base::Lifeline>()) {}
  ~CMessageSubject() override { life_->Cut(); }

  // An observer already attached is neither added again nor notified.
  // Observers are called outside the subject's locks, one notification at a
  // time: one may detach from inside its call, and once Detach has returned
  // no call reaches it.
  void Attach(Observer* observer, bool notifyNow) override {
    std::lock_guard<std::recursive_mutex> order(notifyLock_);
    {
      std::lock_guard<std::mutex> lock(observerLock_);
      if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
      observers_.push_back(observer);
    }
    if (!notifyNow) return;
    const std::list<T> copy = Held();
    deliveries_.Deliver(observerLock_, observers_, observer, [&](Observer* o) { o->OnUpdate(copy, true); });
  }

  void Detach(Observer* observer) override {
    std::unique_lock<std::mutex> lock(observerLock_);
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end()) observers_.erase(it);
    deliveries_.WaitFor(lock, observer);
  }

  // Loads the next older page on a task thread.
  void Refresh() override;

  // Fetches the `count` newest messages; those newer than the newest held
  // reach the observers with `initial`.  A fetch that fails is made again
  // after a pause (1 s, doubling up to 30 s) until it lands or a newer fetch
  // goes instead; the newer one then fetches at least as many, as unread
  // when either was; so does one that goes while another is under way.
  void FetchNewest(int count, bool initial);

  // Makes at once the fetch a failed one still owes; nothing when none failed.
  void FetchMissing() override;

  // The reply of a newest-messages fetch; false when it did not land.
  bool OnNewest(bool ok, const char* data, unsigned long long size, bool initial);

  std::list<T> Held() {
    std::lock_guard<std::mutex> lock(messageLock_);
    return messages_;
  }

 protected:
  // The elements of `data` that pass the filters, read as records; with a
  // cut-off, only those that pass it, and the ones beyond its bound logged.
  std::list<T> Filter(const QJsonArray& data, const usercenter::MessageCutOff* cutOff) const;
  // The cut-off of the held messages at the server clock; messageLock_ held.
  usercenter::MessageCutOff HeldCutOff() const;
  void Notify(const std::list<T>& list, bool initial) {
    std::lock_guard<std::recursive_mutex> order(notifyLock_);
    std::vector<Observer*> observers;
    {
      std::lock_guard<std::mutex> lock(observerLock_);
      observers.assign(observers_.begin(), observers_.end());
    }
    for (Observer* observer : observers)
      deliveries_.Deliver(observerLock_, observers_, observer, [&](Observer* o) { o->OnUpdate(list, initial); });
  }
  void RefreshTask();
  // The end of fetch `number`: done, or owed and tried again later.
  void Fetched(unsigned long number, int count, bool initial, bool landed);

  base::LifelinePtr life_;
  std::mutex fetchLock_;  // guards the fetch fields below
  unsigned long fetch_ = 0;  // the newest fetch's number; a waiting retry runs only while it stands
  bool owed_ = false;        // that fetch failed: owedCount_ messages, unread unless owedInitial_
  int owedCount_ = 0;
  bool owedInitial_ = true;
  bool underWay_ = false;  // the newest fetch has not answered: underWayCount_ messages, unread unless underWayInitial_
  int underWayCount_ = 0;
  bool underWayInitial_ = true;
  std::chrono::milliseconds pause_{0};  // before the next retry
  std::recursive_mutex notifyLock_;
  std::mutex observerLock_;
  std::list<Observer*> observers_;
  base::DeliveryTracker deliveries_;  // under observerLock_
  std::mutex messageLock_;
  std::list<T> messages_;
};

class CSystemMessageSubject : public CMessageSubject<usercenter::SystemKind> {
 public:
  void GetSystemMsg(int count, bool initial) { FetchNewest(count, initial); }
};

class CCommentMessageSubject : public CMessageSubject<usercenter::CommentKind> {
 public:
  void GetCommentMsg(int count, bool initial) { FetchNewest(count, initial); }
};
