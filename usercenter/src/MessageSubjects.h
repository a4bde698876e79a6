#pragma once
// The system and comment message subjects of the message centre: the
// observer list, the held messages (newest first) and the records read from
// server replies.
#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

#include <QJsonObject>

#include "usercenter/MessageTypes.h"

namespace usercenter {

// One element of a message list reply, read into its record.  The comment
// message's avatar is shortened but not resolved to a local picture here.
SystemMessage ReadSystemMessage(const QJsonObject& element);
CommentMessage ReadCommentMessage(const QJsonObject& element);

}  // namespace usercenter

class CBaseMessageSubject {
 public:
  CBaseMessageSubject() : acceptedArticleTypes_{-1, 2, 3} {}
  virtual ~CBaseMessageSubject() = default;

 protected:
  const std::vector<int32_t> acceptedArticleTypes_;
};

template <class T>
class CMessageSubject : public CBaseMessageSubject, public IMessageSubject<IMessageObserver<std::list<T>>> {
 public:
  typedef IMessageObserver<std::list<T>> Observer;

  // An observer already attached is neither added again nor notified.
  void Attach(Observer* observer, bool notifyNow) override {
    std::lock_guard<std::mutex> lock(observerLock_);
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
    observers_.push_back(observer);
    if (!notifyNow) return;
    std::list<T> copy;
    {
      std::lock_guard<std::mutex> messages(messageLock_);
      copy = messages_;
    }
    observer->OnUpdate(copy, true);
  }

  void Detach(Observer* observer) override {
    std::lock_guard<std::mutex> lock(observerLock_);
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end()) observers_.erase(it);
  }

  // Older pages come with the message centre's fetches.
  void Refresh() override {}

 protected:
  std::mutex observerLock_;
  std::list<Observer*> observers_;
  std::mutex messageLock_;
  std::list<T> messages_;
};

class CSystemMessageSubject : public CMessageSubject<SystemMessage> {};
class CCommentMessageSubject : public CMessageSubject<CommentMessage> {};
