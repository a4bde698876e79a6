#pragma once
// Read and comment counts of news items.
#include <mutex>
#include <vector>

#include <boost/function.hpp>

#include "newscenter/Export.h"
#include "newscenter/NewsReply.h"
#include "newscenter/NewsTypes.h"

// Called on a transport thread with a map that lives only during the call;
// only when an answer arrived and could be parsed.  It may run after its
// requester was deleted (the teardown deletes the list publishers first), so
// a requester's callback holds a Lifeline (NewsReply.h), not a bare `this`.
typedef boost::function<void(CountInfoMap*)> CountInfoCallback;

class BRATHEON_EXPORT ICommonPublisher {
 public:
  virtual void RequestCountInfo(const std::vector<unsigned long>& ids, CountInfoCallback callback) = 0;
};

class CCommonPublisher : public ICommonPublisher {
 public:
  CCommonPublisher();
  void RequestCountInfo(const std::vector<unsigned long>& ids, CountInfoCallback callback) override;
  virtual ~CCommonPublisher();

  // The text sent as `ids`: the ids that are not 0, comma-separated.
  static std::wstring JoinIds(const std::vector<unsigned long>& ids);

 private:
  std::mutex mutex_;
  unsigned long long time_ = 0;  // top-level `time` of the last parsed answer
  newscenter::LifelinePtr lifeline_;
};
