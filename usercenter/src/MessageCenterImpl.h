#pragma once
// CMessageCenter: owns the system and comment message subjects (and, with
// the push work, the push connection).
#include "MessageSubjects.h"
#include "usercenter/MessageCenter.h"

class CMessageCenter : public IMessageCenter {
 public:
  // The unread counts and the push connection come with the push work;
  // until then Init starts nothing.
  void Init() override {}
  ICommentMessageSubject* GetCommentMessageSubject() override { return &commentSubject_; }
  ISystemMessageSubject* GetSystemMessageSubject() override { return &systemSubject_; }

 private:
  CCommentMessageSubject commentSubject_;
  CSystemMessageSubject systemSubject_;
};
