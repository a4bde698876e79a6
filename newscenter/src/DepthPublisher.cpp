/*
 * Keeps the client's cache of depth articles and banners current and tells subscribers what each
 * refresh changed. The polling thread and queued Refresh tasks both run NotifySubscriber, which
 * claims busy_, fetches without holding the publisher's mutexes, merges the result into the cache,
 * delivers it and then asks for counts. RequestEarlierDepth extends the same cache backwards from
 * oldest_ and answers through its own callback. Work that can outlive the publisher touches it
 * only inside Lifeline::Run. Where the mutexes nest, the order is subscribers_.order, data_mutex_,
 * subscriber_mutex_.
 */
#include "newscenter/DepthPublisher.h"

#include <algorithm>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "PublisherSupport.h"
#include "ServiceSlots.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "network/Http.h"
#include "newscenter/CommonPublisher.h"
#include "newscenter/NewsCenter.h"
#include "newscenter/NewsUrlBuilder.h"

extern "C" IDepthPublisher* GetDepthPublisher() {
  return newscenter::ServiceInstance<CDepthPublisher>(newscenter::ServiceSlot::Depth);
}

namespace {
constexpr unsigned int kRequestTimeout = 30;
constexpr unsigned int kEarlierTimeout = 5;
constexpr size_t kCountedItems = 15;

const std::map<std::string, std::string>& NoParams() {
  static const std::map<std::string, std::string> none;
  return none;
}
}  // namespace

CDepthPublisher::CDepthPublisher() : lifeline_(std::make_shared<newscenter::Lifeline>()) {
  // Started in the body, after every member is constructed, because the thread uses the lifeline
  // and the mutexes.
  thread_ = boost::thread([this] { PollThread(); });
}

CDepthPublisher::~CDepthPublisher() {
  // The lifeline is cut before the join, so queued tasks and late replies no longer enter the
  // publisher. The interrupt then ends the polling sleep, which could otherwise hold up the join
  // for a whole period.
  lifeline_->Cut();
  thread_.interrupt();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(subscriber_mutex_);
  subscribers_.members.clear();
}

// Milliseconds: 600000 is ten minutes, before ScaledMs is applied.
int CDepthPublisher::GetRefreshInterval() { return 600000; }

std::wstring CDepthPublisher::GetRefreshUrl() { return CNewsUrlBuilder::GetInstance()->GetDepthUrl(true, 0, true); }

void CDepthPublisher::Subscribe(DepthNewsSubscriber* subscriber) {
  // Null is ignored and a second subscription of the same pointer changes nothing. Subscribing
  // starts no fetch.
  if (!subscriber) return;
  std::lock_guard<std::mutex> lock(subscriber_mutex_);
  subscribers_.Add(subscriber);
}

void CDepthPublisher::Unsubscribe(DepthNewsSubscriber* subscriber) {
  std::unique_lock<std::mutex> lock(subscriber_mutex_);
  subscribers_.Remove(lock, subscriber);
}

void CDepthPublisher::Refresh() { QueueRefresh(); }

void CDepthPublisher::QueueRefresh() {
  CDepthPublisher* self = this;
  newscenter::LifelinePtr life = lifeline_;
  // The task holds its own reference to the lifeline, so it can still ask whether the publisher
  // exists after the destructor has run.
  base::TaskManagerInstance().AddTask([self, life] { NotifySubscriber(self, life, false); });
}

// The pass at construction would find nobody subscribed, so the loop waits
// first: the first fetch comes from Refresh or one period later.
void CDepthPublisher::PollThread() {
  for (;;) {
    const long long ms = base::ScaledMs(GetRefreshInterval()).count();
    // An interruption point: the destructor's interrupt throws from here, which leaves the endless
    // loop and ends the thread.
    boost::this_thread::sleep(boost::posix_time::milliseconds(ms));
    boost::this_thread::interruption_point();
    NotifySubscriber(this, lifeline_, true);
  }
}

void CDepthPublisher::NotifySubscriber(CDepthPublisher* self, const newscenter::LifelinePtr& life,
                                       bool on_poll_thread) {
  if (on_poll_thread) boost::this_thread::interruption_point();
  uint64_t server_time = 0;
  uint64_t modify_time = 0;
  bool start = false;
  life->Run([&] {
    std::lock_guard<std::mutex> lock(self->subscriber_mutex_);
    // A refresh requested while another is running is dropped, not queued, and nothing is fetched
    // while nobody subscribes.
    if (self->subscribers_.members.empty() || self->busy_) return;
    self->busy_ = true;
    server_time = self->server_time_;
    modify_time = self->modify_time_;
    start = true;
  });
  if (!start) return;

  std::wstring url;
  uint64_t newest_top = 0;
  uint64_t newest_normal = 0;
  if (!life->Run([&] {
        {
          std::lock_guard<std::recursive_mutex> order(self->subscribers_.order);
          self->subscribers_.Deliver(self->subscriber_mutex_, [](DepthNewsSubscriber* s) { s->OnStartUpdate(); });
        }
        std::lock_guard<std::mutex> data_lock(self->data_mutex_);
        self->response_ = ResponseDepthData();
        const auto& cache = self->cache_;
        // Without a stored position, modifications are read from the first normal article, or the
        // first top one if there are no normal ones; a score of 1700000000 gives 1700000000000.
        // With an empty cache it stays 0, which marks a first load below.
        if (modify_time == 0) {
          if (!cache.normal_items.empty()) {
            modify_time = cache.normal_items.front().sort_score * 1000;
          } else if (!cache.top_items.empty()) {
            modify_time = cache.top_items.front().sort_score * 1000;
          }
        }
        url = self->GetRefreshUrl();
      })) {
    return;
  }

  std::vector<char> body;
  const bool ok = GetSync(url, body, NoParams(), kRequestTimeout);

  std::list<DepthBannerItem> banners;
  std::list<DepthArticleItem> articles;
  bool banners_read = false;
  ResponseDepthData record;
  if (!body.empty()) {
    const reply::Reply answer = reply::ReadBody(body.data(), body.size(), newscenter::logtext::kDepthPoll);
    const QJsonObject& root = answer.root;
    if (answer.parsed()) {
      // Banners change only with a reply that was received and read: a
      // failed fetch keeps the carousel.
      banners_read = newsrules::ParseDepthResponse(root, banners, articles) && ok;
      // Read after the network call, because RequestEarlierDepth may have added to the cache while
      // no lock was held.
      if (!life->Run([&] {
            std::lock_guard<std::mutex> data_lock(self->data_mutex_);
            const auto& cache = self->cache_;
            newest_top = cache.top_items.empty() ? 0 : cache.top_items.front().sort_score;
            newest_normal = cache.normal_items.empty() ? 0 : cache.normal_items.front().sort_score;
          })) {
        return;
      }
      newsrules::KeepNewerThanCache(articles, newest_top, newest_normal);
      if (modify_time != 0) {
        newsrules::MergeInformModifyPages<DepthArticleItem>(
            record, modify_time, server_time, newsrules::InformModifyFilter(), newsrules::ParseDepthArticle,
            [](uint64_t last_time, uint64_t time, std::wstring& request_url, std::vector<char>& reply) {
              request_url = CNewsUrlBuilder::GetInstance()->GetInformModifyUrl(last_time, time);
              return GetSync(request_url, reply, NoParams(), kRequestTimeout);
            },
            newscenter::logtext::kDepthInformModify);
        newsrules::AddFetchedToRecord(articles, record);
      } else {
        // On a first load the whole page counts as added. modify_time is stored as 0 again, so the
        // next refresh derives it from the cache filled here.
        record.added = articles;
      }
    }
  }

  // Reached after a failed fetch too: the record is then empty, but subscribers still get their
  // OnUpdate with error 1 and busy_ is released.
  if (!life->Run([&] {
        std::lock_guard<std::recursive_mutex> order(self->subscribers_.order);
        ResponseDepthData published;
        {
          std::lock_guard<std::mutex> data_lock(self->data_mutex_);
          std::lock_guard<std::mutex> lock(self->subscriber_mutex_);
          if (banners_read && !newsrules::SameBanners(banners, self->banners_)) {
            self->banners_ = banners;
            self->response_.banners = banners;
          }
          newsrules::ApplyModifyList(record, self->oldest_, self->cache_, self->response_);
          // Subscribers get a copy, so the data lock can be dropped before they are called and
          // they may call back into the publisher.
          published = self->response_;
          const auto& cache = self->cache_;
          uint64_t tail = newsrules::kNoScore;
          if (!cache.normal_items.empty()) {
            tail = cache.normal_items.back().sort_score;
          } else if (!cache.top_items.empty()) {
            tail = cache.top_items.back().sort_score;
          }
          self->server_time_ = server_time;
          self->modify_time_ = modify_time;
          // oldest_ only moves down here: with 500 stored and a tail of 700 it stays 500, so pages
          // already loaded by RequestEarlierDepth are not requested again.
          if (tail != newsrules::kNoScore) self->oldest_ = std::min(self->oldest_, tail);
        }
        const int error = ok ? 0 : 1;
        self->subscribers_.Deliver(self->subscriber_mutex_,
                                   [&](DepthNewsSubscriber* s) { s->OnUpdate(error, &published); });
        std::lock_guard<std::mutex> lock(self->subscriber_mutex_);
        // Released only after delivery, so the next refresh cannot send OnStartUpdate before this
        // one's OnUpdate calls are done.
        self->busy_ = false;
      })) {
    return;
  }
  RequestCounts(self, life);
}

void CDepthPublisher::RequestCounts(CDepthPublisher* self, const newscenter::LifelinePtr& life) {
  std::vector<unsigned long> ids;
  life->Run([&] {
    std::lock_guard<std::mutex> data_lock(self->data_mutex_);
    // Top articles use up the limit first: with 4 of them cached, at most 11 normal ones follow.
    for (const DepthArticleItem& a : self->cache_.top_items) {
      if (ids.size() >= kCountedItems) break;
      ids.push_back(a.id);
    }
    for (const DepthArticleItem& a : self->cache_.normal_items) {
      if (ids.size() >= kCountedItems) break;
      ids.push_back(a.id);
    }
  });
  newscenter::RequestCountsForSubscribers(ids, life, self->subscriber_mutex_, self->subscribers_);
}

void CDepthPublisher::RequestEarlierDepth(const DepthPageCallback& callback) {
  bool empty = false;
  {
    std::lock_guard<std::mutex> data_lock(data_mutex_);
    empty = cache_.Empty();
  }
  // There is nothing to page back from, so the positions are reset and an ordinary refresh is
  // queued. The callback gets an empty page at once, on the caller's thread; the articles
  // themselves reach subscribers through OnUpdate.
  if (empty) {
    {
      std::lock_guard<std::mutex> lock(subscriber_mutex_);
      server_time_ = 0;
      modify_time_ = 0;
      oldest_ = newsrules::kNoScore;
    }
    QueueRefresh();
    if (callback) {
      std::list<DepthArticleItem> none;
      callback(&none);
    }
    return;
  }
  if (!callback) return;
  uint64_t oldest = 0;
  bool stickies = false;
  {
    std::lock_guard<std::mutex> data_lock(data_mutex_);
    std::lock_guard<std::mutex> lock(subscriber_mutex_);
    oldest = oldest_ == newsrules::kNoScore ? 0 : oldest_;
    stickies = cache_.normal_items.empty();
  }
  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetDepthUrl(false, oldest, stickies);
  CDepthPublisher* self = this;
  newscenter::LifelinePtr life = lifeline_;
  DepthPageCallback done = callback;
  GetAsyn(
      url,
      [self, life, done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = reply::Read(ok, data, size, newscenter::logtext::kRequestEarlierDepth);
        const QJsonObject& root = answer.root;
        std::list<DepthArticleItem> page;
        if (answer.parsed()) {
          page = newsrules::ParseDepthArticles(root);
        }
        const bool alive = life->Run([&] {
          if (page.empty()) return;
          {
            std::lock_guard<std::mutex> lock(self->subscriber_mutex_);
            // Taken before cached articles are erased from the page, so paging moves on even when
            // every entry is a duplicate. Scores 90, 80, 70 leave 70 as the next starting point.
            self->oldest_ = page.back().sort_score;
          }
          std::lock_guard<std::mutex> data_lock(self->data_mutex_);
          auto& cache = self->cache_;
          for (auto it = page.begin(); it != page.end();) {
            const unsigned long id = it->id;
            auto has = [id](const DepthArticleItem& a) { return a.id == id; };
            if (std::any_of(cache.top_items.begin(), cache.top_items.end(), has) ||
                std::any_of(cache.normal_items.begin(), cache.normal_items.end(), has)) {
              // The callback receives only articles new to the cache. An id repeated within the
              // page is dropped as well, since its first occurrence has been inserted by then.
              it = page.erase(it);
            } else {
              newsrules::InsertBySortScore(*it, it->is_top ? cache.top_items : cache.normal_items);
              ++it;
            }
          }
        });
        // Called with no mutex of the publisher held. A failed request gives an empty page, and a
        // publisher already gone gives no call.
        if (alive && done) done(&page);
      },
      NoParams(), kEarlierTimeout);
}
