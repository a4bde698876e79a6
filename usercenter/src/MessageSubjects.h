#pragma once
// The system and comment message subjects of the message centre: the
// observer list, the held messages (newest first) and the records read from
// server replies.
#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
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

// Message times are seconds of the server clock.  A time read from a reply
// lowers a subject's floor (below) to no more than this past that clock.
constexpr uint64_t kTimestampMarginSeconds = 5 * 60;

// The same message: the same time and every field the reply gave equal (a
// comment's local avatar picture is ours, not the reply's).
bool SameMessage(const SystemMessage& a, const SystemMessage& b);
bool SameMessage(const CommentMessage& a, const CommentMessage& b);

// How one kind of message is fetched and read.
struct SystemKind {
  typedef SystemMessage Record;
  static constexpr bool kTypeFilter = true;
  static const wchar_t* const kBeyond;
  static const wchar_t* const kFetchFailed;
  static const wchar_t* const kParseError;
  static const wchar_t* const kResponseError;
  static const wchar_t* const kAgain;
  static const wchar_t* const kUnreadableTime;
  static std::wstring ListUrl(uint64_t lastTime, int32_t rn);
  static SystemMessage Read(const QJsonObject& element) { return ReadSystemMessage(element); }
  static void Complete(SystemMessage&) {}
};

struct CommentKind {
  typedef CommentMessage Record;
  static constexpr bool kTypeFilter = false;
  static const wchar_t* const kBeyond;
  static const wchar_t* const kFetchFailed;
  static const wchar_t* const kParseError;
  static const wchar_t* const kResponseError;
  static const wchar_t* const kAgain;
  static const wchar_t* const kUnreadableTime;
  static std::wstring ListUrl(uint64_t lastTime, int32_t rn);
  static CommentMessage Read(const QJsonObject& element) { return ReadCommentMessage(element); }
  // The local picture of the author's avatar, for a message to be held.
  static void Complete(CommentMessage& message);
};

// The pages one Refresh may fetch while every element is filtered out.
constexpr int kMaxRefreshPages = 20;

// The older pages' cursor (the server lists what is older than it) after a
// page whose last element is `last`: it moves down to that element's time,
// a whole number as the records read it; a time at or above it leaves it
// standing.  A time that does not read (none, not a number, negative, past
// 64 bits, 0) leaves it too, and tells that the page's end is unknown.
enum class CursorStep { Moved, Stands, Unreadable };
CursorStep StepCursor(const QJsonObject& last, uint64_t* cursor);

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

  // Fetches the `count` newest messages; the new ones among them (see
  // DropHeld) reach the observers with `initial`.  A fetch that fails is made again
  // after a pause (1 s, doubling up to 30 s) until it lands or a newer fetch
  // goes instead; the newer one then fetches at least as many, as unread
  // when either was; so does one that goes while another is under way.
  void FetchNewest(int count, bool initial);

  // Makes at once the fetch a failed one still owes; nothing when none failed.
  void FetchMissing() override;

  // The reply of a newest-messages fetch of `count`; false when it did not land.
  bool OnNewest(bool ok, const char* data, unsigned long long size, int count, bool initial);

  std::list<T> Held() {
    std::lock_guard<std::mutex> lock(messageLock_);
    return messages_;
  }

 protected:
  // The elements of `data` that pass the article and type filters and
  // carry a time, read as records (not completed).
  std::list<T> Filter(const QJsonArray& data) const;
  // Removes from `list` what is held already or repeats an earlier entry of
  // it; with `floor`, also what lies below the floor, and tells whether it
  // did.  messageLock_ held.
  bool DropHeld(std::list<T>& list, bool floor) const;
  // A page of the list was seen down to `lowest` (0: to its end).
  // messageLock_ held.
  void Seen(uint64_t lowest);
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
  std::mutex messageLock_;  // guards the messages and the floor
  std::list<T> messages_;
  // The server's list has been seen from this time up: a message there
  // that is not held is new (it came late, or shares a second with a held
  // one); an older one is left to the older pages, which bring it in order.
  // Unset until a list has been seen.
  bool floorSet_ = false;
  uint64_t floor_ = 0;
};

class CSystemMessageSubject : public CMessageSubject<usercenter::SystemKind> {
 public:
  void GetSystemMsg(int count, bool initial) { FetchNewest(count, initial); }
};

class CCommentMessageSubject : public CMessageSubject<usercenter::CommentKind> {
 public:
  void GetCommentMsg(int count, bool initial) { FetchNewest(count, initial); }
};
