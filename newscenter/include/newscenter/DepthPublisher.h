#pragma once
// Depth articles (with stickies) and the banners of the depth page, polled
// every ten minutes on a thread of its own while anybody subscribes.
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include <boost/thread/thread.hpp>

#include "newscenter/DepthRules.h"
#include "newscenter/DepthTypes.h"
#include "newscenter/NewsListRules.h"
#include "newscenter/NewsReply.h"
#include "newscenter/Observer.h"
#include "newscenter/Subscribers.h"

class CDepthPublisher : public IDepthPublisher {
 public:
  CDepthPublisher();
  void Subscribe(DepthNewsSubscriber* subscriber) override;
  void Unsubscribe(DepthNewsSubscriber* subscriber) override;
  void Refresh() override;
  void RequestEarlierDepth(const DepthPageCallback& callback) override;
  virtual ~CDepthPublisher();
  // Polling period in milliseconds (before the timing test hook).
  virtual int GetRefreshInterval();
  virtual std::wstring GetRefreshUrl();

 private:
  void PollThread();
  // The fetch and notification.  Touches the publisher only through `life`.
  static void NotifySubscriber(CDepthPublisher* self, const newscenter::LifelinePtr& life, bool on_poll_thread);
  static void RequestCounts(CDepthPublisher* self, const newscenter::LifelinePtr& life);
  void QueueRefresh();

  newscenter::Subscribers<DepthNewsSubscriber> subscribers_;
  boost::thread thread_;
  std::mutex subscriber_mutex_;  // subscribers_, server_time_, modify_time_, oldest_, busy_
  uint64_t server_time_ = 0;
  uint64_t modify_time_ = 0;
  uint64_t oldest_ = newsrules::kNoScore;
  bool busy_ = false;
  std::mutex data_mutex_;  // response_, banners_, cache_; taken before subscriber_mutex_
  ResponseDepthData response_;
  std::list<DepthBannerItem> banners_;
  newsrules::DepthArticleCache cache_;
  newscenter::LifelinePtr lifeline_;
};
