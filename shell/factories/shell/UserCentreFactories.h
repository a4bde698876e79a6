#pragma once
// The user centre's members of the frame's services struct, over the user
// centre's own factories.  This is part of the frame's assembly
// (shell::FactoryServices); only programs that assemble services include
// it: the frame, and the tests, fuzz targets and benchmarks that cannot link
// the shell.  No widget library calls a factory (the services call each
// other's only where shell/README.md says).
#include "usercenter/MessageCenter.h"
#include "usercenter/UserCenter.h"
#include "widgets/framework/ShellServices.h"

namespace shell {

// Sets the user centre, the signed-in uid, collections, comments, the
// watch-list, and the message centre with its two subjects.
inline void AddUserCentreFactories(Services& services) {
  services.users = [] { return GetUserCenter(); };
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
