#pragma once
// CMessageCenter: owns the system and comment message subjects and the push
// connection over which the server announces new messages.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "MessageSubjects.h"
#include "base/Lifeline.h"
#include "usercenter/MessageCenter.h"

class CLongConnnect;

class CMessageCenter : public IMessageCenter {
 public:
  CMessageCenter();
  ~CMessageCenter() override;
  CMessageCenter(const CMessageCenter&) = delete;
  CMessageCenter& operator=(const CMessageCenter&) = delete;

  void Init() override;
  ICommentMessageSubject* GetCommentMessageSubject() override { return &commentSubject_; }
  ISystemMessageSubject* GetSystemMessageSubject() override { return &systemSubject_; }

  // The reply of the unread-count request; starts the push connection.
  // False when the reply did not succeed.
  bool InitLongConnect(bool ok, const char* data, unsigned long long size);
  // Every envelope the push connection does not handle itself.
  void OnRecieve(uint64_t mid, const char* name, const void* data, uint32_t size);

  CSystemMessageSubject& SystemSubject() { return systemSubject_; }
  CCommentMessageSubject& CommentSubject() { return commentSubject_; }
  bool HasConnection();

 private:
  void StartConnection();
  void RequestCounts();
  // The end of counts request `number`: done, or asked again after a pause.
  void CountsAnswered(unsigned long number, bool read);

  base::LifelinePtr life_;
  std::mutex countsLock_;  // guards the two below
  unsigned long counts_ = 0;            // the newest counts request; a waiting retry runs only while it stands
  std::chrono::milliseconds countsPause_{0};
  std::mutex connectionLock_;  // guards connection_
  std::unique_ptr<CLongConnnect> connection_;
  CCommentMessageSubject commentSubject_;
  CSystemMessageSubject systemSubject_;
};
