#pragma once
// System and comment messages and the interfaces between the message
// subjects and their observers.
#include <cstdint>
#include <list>
#include <string>

// One comment message (a reply to one of the user's comments).
struct CommentMessage {
  uint32_t uid = 0;
  std::wstring uname;
  std::wstring avatar;
  int32_t sex = 0;
  int32_t authorization = 0;
  std::wstring ori_comment;
  std::wstring reply_comment;
  int32_t reply_commentid = 0;
  std::wstring jump;
  std::wstring showurl;
  uint64_t timestamp = 0;
  int32_t article_type = -1;
  int32_t article_columnid = -1;
  std::wstring avatarPath;
};

// One system message.
struct SystemMessage {
  std::wstring message;
  std::wstring jump;
  std::wstring showurl;
  uint64_t timestamp = 0;
  int32_t article_type = -1;
  int32_t article_columnid = -1;
  bool flush_user = false;
  int32_t type = 0;
};

// Observer of a message list type (std::list<SystemMessage> or
// std::list<CommentMessage>).  `initial` false: the messages are new to the
// user (unread); true: handed over as already known.  The list is valid
// during the call only.
template <class List>
class IMessageObserver {
 public:
  virtual void OnUpdate(const List& messages, bool initial) = 0;

 protected:
  ~IMessageObserver() = default;
};

// The subjects live inside the message centre and are never deleted
// through this interface.
template <class Observer>
class IMessageSubject {
 public:
  virtual void Attach(Observer* observer, bool notifyNow) = 0;
  virtual void Detach(Observer* observer) = 0;
  // Loads the next older page of messages.
  virtual void Refresh() = 0;
  // Fetches now the newest messages a failed fetch did not bring (nothing
  // when every fetch landed).
  virtual void FetchMissing() = 0;

 protected:
  ~IMessageSubject() = default;
};

typedef IMessageObserver<std::list<SystemMessage>> ISystemMessageObserver;
typedef IMessageObserver<std::list<CommentMessage>> ICommentMessageObserver;
typedef IMessageSubject<ISystemMessageObserver> ISystemMessageSubject;
typedef IMessageSubject<ICommentMessageObserver> ICommentMessageSubject;
