#include "messageui/MessageSources.h"

#include "usercenter/MessageCenter.h"
#include "usercenter/UserCenter.h"

namespace messageui {
namespace {
ICommentMessageSubject* g_comments = nullptr;
ISystemMessageSubject* g_system = nullptr;
}  // namespace

ICommentMessageSubject* CommentSubject() {
  if (g_comments) return g_comments;
  IMessageCenter* center = GetMessageCenter();
  return center ? center->GetCommentMessageSubject() : nullptr;
}

ISystemMessageSubject* SystemSubject() {
  if (g_system) return g_system;
  IMessageCenter* center = GetMessageCenter();
  return center ? center->GetSystemMessageSubject() : nullptr;
}

void SetSubjectsForTest(ICommentMessageSubject* comments, ISystemMessageSubject* system) {
  g_comments = comments;
  g_system = system;
}

}  // namespace messageui
