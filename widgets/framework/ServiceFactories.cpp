/*
 * Fills the user-related entries of a Services table with callables that look the service up when
 * called, so filling the table fetches none of them.
 */
#include "widgets/framework/ServiceFactories.h"

#include "usercenter/MessageCenter.h"
#include "usercenter/UserCenter.h"

namespace shell {

void AddUserCentreFactories(Services& services) {
  services.users = [] { return GetUserCenter(); };
  // Captures a copy of the users callable as it is now; replacing services.users later does not
  // change this one. Without a user center the id is 0.
  services.uid = [users = services.users]() -> unsigned int {
    IUserCenter* center = users();
    return center ? center->GetUid() : 0;
  };
  services.collections = [] { return GetUserCollection(); };
  services.comments = [] { return GetUserComment(); };
  services.watchList = [] { return GetUserOptionalStock(); };
  services.messageCenter = [] { return GetMessageCenter(); };
  services.commentMessages = [messages = services.messageCenter]() -> ICommentMessageSubject* {
    IMessageCenter* center = messages();
    return center ? center->GetCommentMessageSubject() : nullptr;
  };
  services.systemMessages = [messages = services.messageCenter]() -> ISystemMessageSubject* {
    IMessageCenter* center = messages();
    return center ? center->GetSystemMessageSubject() : nullptr;
  };
}

}  // namespace shell
