#pragma once
// Where the message tabs find the message centre's subjects; tests put
// their own subjects in place.
#include "usercenter/MessageTypes.h"

namespace messageui {

ICommentMessageSubject* CommentSubject();
ISystemMessageSubject* SystemSubject();
// Null puts the message centre's subject back.
void SetSubjectsForTest(ICommentMessageSubject* comments, ISystemMessageSubject* system);

}  // namespace messageui
