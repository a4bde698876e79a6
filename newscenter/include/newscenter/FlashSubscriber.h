#pragma once
// A subscriber of the telegraph publisher that takes its updates typed: the
// publisher's record reaches it as the `ResponseTelegraphData` it is, read
// in this one place instead of from a `const void*` in each subscriber.
#include "newscenter/Observer.h"
#include "newscenter/TelegraphTypes.h"

class FlashSubscriber : public ISubscriber {
 public:
  // The publisher's thread (or the subscribing one): `flashes` is the record
  // of one refresh, valid during the call only; null when there is none.
  virtual void OnFlashes(int error, const ResponseTelegraphData* flashes) = 0;

  // The telegraph publisher hands every subscriber a `ResponseTelegraphData`.
  void OnUpdate(int error, const void* data) final {
    OnFlashes(error, static_cast<const ResponseTelegraphData*>(data));
  }
};
