/*
 * Polls the telegraph roll for subscribers, keeps the flashes in a cache and loads earlier pages
 * on request. A background thread and Refresh both go through Fetch, where busy_ lets one run at a
 * time: it announces the start, reads pages into a local record, merges that into the cache,
 * delivers the result and then asks for counts. Work that may outlive the publisher reaches it
 * through life->Run, and a false from Run means stop. Locks are taken in the order
 * subscribers_.order, subscriber_mutex_, cache_mutex_; another order could deadlock.
 */
#include "newscenter/TelegraphPublisher.h"

#include <utility>

#include <algorithm>
#include <vector>

#include "PublisherSupport.h"
#include "ServiceSlots.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "network/Http.h"
#include "newscenter/CommonPublisher.h"
#include "newscenter/NewsCenter.h"
#include "newscenter/NewsUrlBuilder.h"

extern "C" ITelegraphPublisher* GetTelegraphPublisher() {
  return newscenter::ServiceInstance<CTelegraphPublisher>(newscenter::ServiceSlot::Telegraph);
}

namespace {
constexpr unsigned int kTelegraphTimeout = 30;
constexpr unsigned int kTelegraphEarlierTimeout = 5;
// With 40 flashes cached the newest 15 ids are sent for counts; with 8 cached, all 8.
constexpr size_t kTelegraphCountedItems = 15;
}  // namespace

CTelegraphPublisher::CTelegraphPublisher() : lifeline_(std::make_shared<newscenter::Lifeline>()) {
  // Started in the body, because the poll uses lifeline_ and the other members at once.
  thread_ = boost::thread([this] { PollThread(); });
}

CTelegraphPublisher::~CTelegraphPublisher() {
  // Late tasks and answers find the publisher gone from here on.
  lifeline_->Cut();
  // The interrupt is seen at the next interruption point, so join may first wait for a request in
  // progress. Joining here keeps the members alive until the thread has stopped using them.
  thread_.interrupt();
  if (thread_.joinable()) thread_.join();
}

int CTelegraphPublisher::GetRefreshInterval() { return 10000; }

std::wstring CTelegraphPublisher::GetRefreshUrl(uint64_t last_time, uint64_t time) {
  return CNewsUrlBuilder::GetInstance()->GetRollUrl(last_time, time, true);
}

void CTelegraphPublisher::Subscribe(FlashSubscriber* subscriber) {
  if (!subscriber) return;
  // Held from the snapshot to the delivery, so no poll can deliver an update in between and the
  // subscriber gets its events in order. Being recursive, it can be taken again on the same thread
  // from within a notification.
  std::lock_guard<std::recursive_mutex> order(subscribers_.order);
  ResponseTelegraphData record;
  {
    std::lock_guard<std::mutex> lock(subscriber_mutex_);
    // Fetch does nothing without subscribers, so the first one wakes the poll thread instead of
    // waiting out the rest of the period.
    if (subscribers_.members.empty()) poll_wake_.Wake();
    if (!subscribers_.Add(subscriber)) return;
    std::lock_guard<std::mutex> cache_lock(cache_mutex_);
    if (cache_.Empty()) return;
    record.added = cache_.ToList();
    record.modified = response_.modified;
    record.removed = response_.removed;
  }
  // A late subscriber gets everything known so far at once.
  subscribers_.deliveries.Deliver(subscriber_mutex_, subscribers_.members, subscriber, [&](FlashSubscriber* s) {
    s->OnStartUpdate();
    s->OnUpdate(0, &record);
  });
}

void CTelegraphPublisher::Unsubscribe(FlashSubscriber* subscriber) {
  std::unique_lock<std::mutex> lock(subscriber_mutex_);
  subscribers_.Remove(lock, subscriber);
}

void CTelegraphPublisher::Refresh() {
  CTelegraphPublisher* self = this;
  newscenter::LifelinePtr life = lifeline_;
  // The task may run after the destructor; the captured life tells Fetch whether self still
  // exists.
  base::TaskManagerInstance().AddTask([self, life] { Fetch(self, life, false); });
}

void CTelegraphPublisher::PollThread() {
  for (;;) {
    boost::this_thread::interruption_point();
    Fetch(this, lifeline_, true);
    const std::chrono::milliseconds period = base::ScaledMs(GetRefreshInterval());
    std::unique_lock<std::mutex> lock(subscriber_mutex_);
    poll_wake_.Wait(lock, period);
  }
}

void CTelegraphPublisher::Fetch(CTelegraphPublisher* self, const newscenter::LifelinePtr& life, bool on_poll_thread) {
  newsrules::RollCursor cursor;
  uint64_t oldest = newsrules::kNoScore;
  bool start = false;
  life->Run([&] {
    std::lock_guard<std::mutex> lock(self->subscriber_mutex_);
    // busy_ is tested and set under one lock, so of a poll and a Refresh arriving together one
    // goes on and the other returns without fetching.
    if (self->subscribers_.members.empty() || self->busy_) return;
    self->busy_ = true;
    self->poll_wake_.Clear();
    cursor.last_time = self->last_time_;
    cursor.time = self->time_;
    oldest = self->oldest_;
    start = true;
  });
  if (!start) return;
  if (on_poll_thread) boost::this_thread::interruption_point();

  if (!life->Run([&] {
        std::lock_guard<std::recursive_mutex> order(self->subscribers_.order);
        self->subscribers_.Deliver(self->subscriber_mutex_, [](FlashSubscriber* s) { s->OnStartUpdate(); });
        std::lock_guard<std::mutex> cache_lock(self->cache_mutex_);
        self->response_ = ResponseTelegraphData();
      })) {
    return;
  }

  ResponseTelegraphData local;
  bool some_request_succeeded = false;
  for (int pages = 0;;) {
    std::wstring url;
    if (!life->Run([&] { url = self->GetRefreshUrl(cursor.last_time, cursor.time); })) return;
    std::vector<char> body;
    if (GetSync(url, body, std::map<std::string, std::string>(), kTelegraphTimeout)) some_request_succeeded = true;
    const uint64_t before = cursor.last_time;
    const newsrules::RollPage page = newsrules::ReadRollPage(body.data(), body.size(), cursor, oldest, local);
    if (!page.read) break;
    ++pages;
    if (!newsrules::WantNextPage(page.page_size, before, cursor.last_time, pages)) break;
  }

  if (!life->Run([&] {
        std::lock_guard<std::recursive_mutex> order(self->subscribers_.order);
        ResponseTelegraphData published;
        {
          std::lock_guard<std::mutex> lock(self->subscriber_mutex_);
          std::lock_guard<std::mutex> cache_lock(self->cache_mutex_);
          // The order matters: flashes already cached, say by an earlier-page request, leave local
          // first so they are not announced as added again; the copy for subscribers is made next,
          // because the merge then moves local away.
          newsrules::DropCachedAdded(self->cache_, local);
          published = local;
          newsrules::MergeTelegraphResponse(self->cache_, std::move(local));
          // A late subscriber takes the added flashes from the cache, so
          // only the poll's edits and removals are kept for it.
          self->response_.added.clear();
          self->response_.modified = published.modified;
          self->response_.removed = published.removed;
          self->time_ = cursor.time;
          if (self->cache_.Empty()) {
            self->last_time_ = 0;  // load afresh next time
          } else {
            self->last_time_ = cursor.last_time;
            // Lowers the bound when the cache reaches further back: 500 with a last cached score
            // of 450 becomes 450. The next poll passes it on as oldest, and a show entry scored
            // below it is not added.
            self->oldest_ = std::min(self->oldest_, self->cache_.Back().sort_score);
          }
        }
        const int error = some_request_succeeded ? 0 : 1;
        self->subscribers_.Deliver(self->subscriber_mutex_,
                                   [&](FlashSubscriber* s) { s->OnUpdate(error, &published); });
        // Cleared after the delivery, so another fetch cannot start while this result is still
        // going out.
        std::lock_guard<std::mutex> lock(self->subscriber_mutex_);
        self->busy_ = false;
      })) {
    return;
  }
  RequestCounts(self, life);
}

void CTelegraphPublisher::RequestCounts(CTelegraphPublisher* self, const newscenter::LifelinePtr& life) {
  std::vector<unsigned long> ids;
  life->Run([&] {
    std::lock_guard<std::mutex> cache_lock(self->cache_mutex_);
    ids = self->cache_.NewestIds(kTelegraphCountedItems);
  });
  newscenter::RequestCountsForSubscribers(ids, life, self->subscriber_mutex_, self->subscribers_);
}

void CTelegraphPublisher::RequestEarlierTelegraph(uint64_t last_time, const TelegraphPageCallback& callback) {
  uint64_t time = 0;
  {
    std::lock_guard<std::mutex> lock(subscriber_mutex_);
    time = time_;
  }
  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetRollUrl(last_time, time, false);
  CTelegraphPublisher* self = this;
  newscenter::LifelinePtr life = lifeline_;
  TelegraphPageCallback done = callback;
  GetAsyn(
      url,
      [self, life, done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = reply::Read(ok, data, size, newscenter::logtext::kRequestEarlierTelegraph);
        const QJsonObject& root = answer.root;
        std::list<TelegraphItem> page;
        if (answer.parsed()) {
          page = newsrules::ParseEarlierTelegraphs(root);
        }
        const bool alive = life->Run([&] {
          std::lock_guard<std::mutex> lock(self->subscriber_mutex_);
          std::lock_guard<std::mutex> cache_lock(self->cache_mutex_);
          for (const TelegraphItem& item : page) self->cache_.Insert(item);
          if (!page.empty() && !self->cache_.Empty()) {
            self->oldest_ = std::min(self->oldest_, self->cache_.Back().sort_score);
          }
        });
        // Called outside Run and without the locks. page lives until the callback returns, so a
        // receiver that keeps the flashes must copy them.
        if (alive && done) done(ok ? 0 : 1, &page);
      },
      std::map<std::string, std::string>(), kTelegraphEarlierTimeout);
}
