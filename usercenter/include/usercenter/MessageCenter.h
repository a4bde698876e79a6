#pragma once
// The message centre: the system and comment message subjects that the
// shell's views and the user centre observe.
#include "usercenter/MessageTypes.h"

class IMessageCenter {
 public:
  // Asks the server for the unread counts and starts the push connection.
  virtual void Init() = 0;
  // Never null.
  virtual ICommentMessageSubject* GetCommentMessageSubject() = 0;
  virtual ISystemMessageSubject* GetSystemMessageSubject() = 0;
  virtual ~IMessageCenter() = default;
};
