/*
 * Requests columns and their articles over HTTP, keeps a merged article cache for each column and
 * hands results to callbacks. Article replies hold a share of the lifeline and touch the publisher
 * only inside its Run, which tells them whether the object is still there. Within Run, mutex_
 * guards the caches, oldest scores, modify times and server time. The operation request copies
 * that state out, does its further network work unlocked and writes the result back. Callbacks are
 * called with neither the mutex nor Run active.
 */
#include "newscenter/ExclusivePublisher.h"

#include <chrono>
#include <vector>

#include "ServiceSlots.h"
#include "network/Http.h"
#include "newscenter/NewsCenter.h"
#include "newscenter/NewsListRules.h"
#include "newscenter/NewsUrlBuilder.h"

extern "C" IExclusivePublisher* GetExclusivePublisher() {
  return newscenter::ServiceInstance<CExclusivePublisher>(newscenter::ServiceSlot::Exclusive);
}

namespace {
constexpr unsigned int kExclusiveTimeout = 30;

const std::map<std::string, std::string>& NoExclusiveParams() {
  static const std::map<std::string, std::string> none;
  return none;
}

// Wall-clock time in milliseconds, the unit in which modify times are kept.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}
}  // namespace

CExclusivePublisher::CExclusivePublisher() : lifeline_(std::make_shared<newscenter::Lifeline>()) {}

// Replies still on their way test the lifeline before they use the object, so it has to be cut
// before the members are destroyed.
CExclusivePublisher::~CExclusivePublisher() { lifeline_->Cut(); }

// The reply handler uses no member, so it needs no lifeline and calls back even if the publisher
// is gone. A failed reply gives an empty list rather than no call.
void CExclusivePublisher::RequestColumnList(const ExclusiveColumnListCallback& callback) {
  ExclusiveColumnListCallback done = callback;
  GetAsyn(
      CNewsUrlBuilder::GetInstance()->GetColumnListUrl(),
      [done](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = reply::Read(ok, data, size, newscenter::logtext::kRequestColumnList);
        const QJsonObject& root = answer.root;
        std::list<ExclusiveColumn> columns;
        if (answer.parsed()) {
          columns = newsrules::ParseColumnList(root);
        }
        // The list is local to the handler, so the pointer is good only during the callback.
        if (done) done(&columns);
      },
      NoExclusiveParams(), kExclusiveTimeout);
}

void CExclusivePublisher::RequestArticleList(unsigned int column_id, const ExclusiveArticleListCallback& callback) {
  SendArticleList(column_id, 0, newscenter::logtext::kRequestArticleList, callback);
}

void CExclusivePublisher::RequestEarlierArticleList(unsigned int column_id, uint64_t last_time,
                                                    const ExclusiveArticleListCallback& callback) {
  SendArticleList(column_id, last_time, newscenter::logtext::kRequestEarlierArticle, callback);
}

// Serves both article requests, which differ in last_time and log texts. The callback receives
// just the page of this reply, not the merged cache.
void CExclusivePublisher::SendArticleList(unsigned int column_id, uint64_t last_time,
                                          const newscenter::ReplyLogTexts& texts,
                                          const ExclusiveArticleListCallback& callback) {
  CExclusivePublisher* self = this;
  // The handler may run after this method has returned, so the lifeline, callback and log texts
  // are captured as copies instead of references to the arguments.
  newscenter::LifelinePtr life = lifeline_;
  ExclusiveArticleListCallback done = callback;
  const newscenter::ReplyLogTexts log = texts;
  GetAsyn(
      CNewsUrlBuilder::GetInstance()->GetColumnArticleListUrl(column_id, last_time),
      [self, life, column_id, done, log](bool ok, const char* data, unsigned long long size) {
        const reply::Reply answer = reply::Read(ok, data, size, log);
        const QJsonObject& root = answer.root;
        std::list<ExclusiveColumnArticle> page;
        if (answer.parsed()) {
          page = newsrules::ParseColumnArticleList(root);
        }
        const bool alive = life->Run([&] {
          // Leaving here avoids creating a cache entry for an empty page. It ends only the inner
          // lambda, so the callback still gets the empty list.
          if (page.empty()) return;
          std::lock_guard<std::mutex> lock(self->mutex_);
          auto& cache = self->column_cache_[column_id];
          newsrules::MergeColumnCache(cache, page);
          newsrules::UpdateOldest(self->oldest_scores_, column_id, cache);
        });
        // The mutex is released by now, so a callback may call back into the publisher without
        // deadlocking.
        if (alive && done) done(column_id, &page);
      },
      NoExclusiveParams(), kExclusiveTimeout);
}

void CExclusivePublisher::RequestArticleListOperation(unsigned int column_id,
                                                      const ExclusiveOperationCallback& callback) {
  CExclusivePublisher* self = this;
  newscenter::LifelinePtr life = lifeline_;
  ExclusiveOperationCallback done = callback;
  GetAsyn(
      CNewsUrlBuilder::GetInstance()->GetColumnArticleListUrl(column_id, 0),
      [self, life, column_id, done](bool ok, const char* data, unsigned long long size) {
        OnArticleListOperation(self, life, column_id, ok, data, size, done);
      },
      NoExclusiveParams(), kExclusiveTimeout);
}

// Works in three steps: copy the column's state under the lock, build the operation without it,
// then store the result under the lock. If the publisher is gone at either locked step, the method
// returns without calling back.
void CExclusivePublisher::OnArticleListOperation(CExclusivePublisher* self, const newscenter::LifelinePtr& life,
                                                 unsigned int column_id, bool ok, const char* data,
                                                 unsigned long long size,
                                                 const ExclusiveOperationCallback& callback) {
  const reply::Reply answer = reply::Read(ok, data, size, newscenter::logtext::kRequestArticleListOp);
  const QJsonObject& root = answer.root;
  ExclusiveArticleListOperation op;

  uint64_t server_time = 0;
  uint64_t modify_time = 0;
  uint64_t newest = 0;
  uint64_t oldest = newsrules::kNoScore;
  if (!life->Run([&] {
        std::lock_guard<std::mutex> lock(self->mutex_);
        server_time = self->server_time_;
        const auto cached = self->column_cache_.find(column_id);
        const bool has_articles = cached != self->column_cache_.end() && !cached->second.empty();
        // The cache is ordered by falling score, so its front is the newest article.
        newest = has_articles ? cached->second.front().sort_score : 0;
        const auto modified = self->modify_times_.find(column_id);
        if (modified != self->modify_times_.end()) {
          modify_time = modified->second;
        } else {
          // With no stored modify time, the newest score is scaled from seconds to milliseconds:
          // 1700 becomes 1700000. An empty column gives 0 and starts from the current time
          // instead.
          modify_time = newest * 1000;
          if (modify_time == 0) modify_time = NowMs();
        }
        const auto old = self->oldest_scores_.find(column_id);
        if (old != self->oldest_scores_.end()) oldest = old->second;
      })) {
    return;
  }

  if (answer.parsed()) {
    op.added = newsrules::ParseColumnArticleList(root);
    newsrules::TruncateBelow(op.added, newest);
    newsrules::InformModifyFilter filter;
    filter.exclusive = true;
    filter.column_id = column_id;
    // The page requests made here are synchronous and can take long, which is why no lock is held.
    // Both times are passed in, and what they hold afterwards is stored below.
    newsrules::MergeInformModifyPages<ExclusiveColumnArticle>(
        op, modify_time, server_time, filter, newsrules::ParseExclusiveArticle,
        [](uint64_t last_time, uint64_t time, std::wstring& request_url, std::vector<char>& reply) {
          request_url = CNewsUrlBuilder::GetInstance()->GetInformModifyUrl(last_time, time);
          return GetSync(request_url, reply, NoExclusiveParams(), kExclusiveTimeout);
        },
        newscenter::logtext::kExclusiveInformModify);
    // Nothing older than the oldest loaded article is handed out.
    if (oldest == newsrules::kNoScore || oldest == 0) {
      op.added.clear();
      op.modified.clear();
    } else {
      // The limit is one less than oldest so that an article at exactly that score stays: oldest
      // 100 passes 99.
      newsrules::TruncateBelow(op.added, oldest - 1);
      newsrules::TruncateBelow(op.modified, oldest - 1);
    }
  }

  // The publisher may have been destroyed during the synchronous requests, so the lifeline is
  // tested again before self is used.
  if (!life->Run([&] {
        std::lock_guard<std::mutex> lock(self->mutex_);
        // This is stored after a failed reply too, which then fixes the starting time chosen above
        // for a column that had none.
        self->modify_times_[column_id] = modify_time;
        self->server_time_ = server_time;
        auto& cache = self->column_cache_[column_id];
        newsrules::MergeColumnCache(cache, op.added);
        // Removals come after the merge, so an id that is in both lists ends up out of the cache.
        for (unsigned long id : op.removed) newsrules::RemoveFromColumnCache(cache, id);
        newsrules::UpdateOldest(self->oldest_scores_, column_id, cache);
      })) {
    return;
  }
  if (callback) callback(column_id, &op);
}
