#pragma once
// Observer interfaces through which the news service reaches the views.
// Observers are called on the service's own threads, outside the service's
// locks and one notification at a time: copy what is needed and post the work
// to the GUI thread.  An observer may unsubscribe (detach) from inside its own
// call; once Unsubscribe (Detach) has returned, no call reaches it.
#include "base/Observer.h"  // IUpdate1, ISubject
#include "newscenter/Export.h"
#include "newscenter/NewsTypes.h"

// Observer of the list publishers (telegraph, depth): what every subscriber
// is told.  A subscriber is a ListSubscriber of its publisher's record.
class BRATHEON_EXPORT ISubscriber {
 public:
  virtual ~ISubscriber() = default;
  virtual void OnStartUpdate() {}
  virtual void OnUpdateCountInfo(CountInfoMap counts) { (void)counts; }
};

// A subscriber of the publisher whose refreshes hand `Record`
// (FlashSubscriber, DepthNewsSubscriber): each publisher takes only its own.
template <class Record>
class ListSubscriber : public ISubscriber {
 public:
  // error: 1 when the refresh's requests failed at the transport level.
  // record: the publisher's response record, valid during the call only.
  virtual void OnUpdate(int error, const Record* record) = 0;
};
