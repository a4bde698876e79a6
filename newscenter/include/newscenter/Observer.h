#pragma once
// Observer interfaces through which the news service reaches the views.
// Observers are called on the service's own threads with the service's locks
// held: copy what is needed, post the work to the GUI thread, and never call
// back into the same publisher or subject from inside a notification.
#include "base/Observer.h"  // IUpdate1, ISubject
#include "newscenter/Export.h"
#include "newscenter/NewsTypes.h"

// Observer of the list publishers (telegraph, depth).
class BRATHEON_EXPORT ISubscriber {
 public:
  virtual ~ISubscriber() = default;
  virtual void OnStartUpdate() {}
  // error: 1 when the refresh's requests failed at the transport level.
  // data: the publisher's response record, valid during the call only.
  virtual void OnUpdate(int error, const void* data) = 0;
  virtual void OnUpdateCountInfo(CountInfoMap counts) { (void)counts; }
};
