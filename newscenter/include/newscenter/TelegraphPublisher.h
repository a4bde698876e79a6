#pragma once
// The live stream of news flashes: one cache for the whole client, polled on
// a thread of its own while anybody subscribes.
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include <boost/thread/thread.hpp>

#include "newscenter/NewsListRules.h"
#include "newscenter/NewsReply.h"
#include "newscenter/Observer.h"
#include "newscenter/PollWake.h"
#include "newscenter/Subscribers.h"
#include "newscenter/TelegraphRules.h"
#include "newscenter/TelegraphTypes.h"

class CTelegraphPublisher : public ITelegraphPublisher {
 public:
  CTelegraphPublisher();
  void Subscribe(FlashSubscriber* subscriber) override;
  void Unsubscribe(FlashSubscriber* subscriber) override;
  void Refresh() override;
  void RequestEarlierTelegraph(uint64_t last_time, const TelegraphPageCallback& callback) override;
  virtual ~CTelegraphPublisher();
  // Polling period in milliseconds (before the timing test hook).
  virtual int GetRefreshInterval();
  virtual std::wstring GetRefreshUrl(uint64_t last_time, uint64_t time);

 private:
  void PollThread();
  // The fetch of one refresh.  Touches the publisher only through `life`,
  // so a task that runs late finds a deleted publisher gone.
  static void Fetch(CTelegraphPublisher* self, const newscenter::LifelinePtr& life, bool on_poll_thread);
  static void RequestCounts(CTelegraphPublisher* self, const newscenter::LifelinePtr& life);

  newscenter::Subscribers<FlashSubscriber> subscribers_;
  boost::thread thread_;
  std::mutex subscriber_mutex_;  // subscribers_, time_, last_time_, oldest_, busy_
  uint64_t time_ = 0;
  uint64_t last_time_ = 0;
  uint64_t oldest_ = newsrules::kNoScore;
  bool busy_ = false;
  newscenter::PollWake poll_wake_;  // under subscriber_mutex_
  std::mutex cache_mutex_;  // response_, cache_; taken after subscriber_mutex_
  ResponseTelegraphData response_;
  newsrules::TelegraphCache cache_;
  newscenter::LifelinePtr lifeline_;
};
