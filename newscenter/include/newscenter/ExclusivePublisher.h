/*
 * Keeps its state per column: a cache of articles, the oldest loaded score and a modification time
 * stand under each column id, while one server time serves them all. A single mutex covers the
 * whole set, because a page or a refresh of one column can touch several of these values together.
 * Results go back through the callback given with each request; there are no subscribers.
 */
#pragma once
// The exclusive columns of the internal-reference page: the column list, the
// pages of each column and the later changes to a column's loaded articles.
#include <cstdint>
#include <list>
#include <map>
#include <mutex>

#include "newscenter/ExclusiveRules.h"
#include "newscenter/ExclusiveTypes.h"
#include "newscenter/NewsReply.h"

class CExclusivePublisher : public IExclusivePublisher {
 public:
  CExclusivePublisher();
  void RequestColumnList(const ExclusiveColumnListCallback& callback) override;
  void RequestArticleList(unsigned int column_id, const ExclusiveArticleListCallback& callback) override;
  void RequestEarlierArticleList(unsigned int column_id, uint64_t last_time,
                                 const ExclusiveArticleListCallback& callback) override;
  void RequestArticleListOperation(unsigned int column_id, const ExclusiveOperationCallback& callback) override;
  virtual ~CExclusivePublisher();

 private:
  void SendArticleList(unsigned int column_id, uint64_t last_time, const newscenter::ReplyLogTexts& texts,
                       const ExclusiveArticleListCallback& callback);
  // Static, with `self` passed beside `life`, since an answer may outlive the publisher.
  static void OnArticleListOperation(CExclusivePublisher* self, const newscenter::LifelinePtr& life,
                                     unsigned int column_id, bool ok, const char* data, unsigned long long size,
                                     const ExclusiveOperationCallback& callback);

  std::mutex mutex_;  // everything below
  uint64_t server_time_ = 0;
  std::map<unsigned int, uint64_t> modify_times_;
  // The smaller score wins, so kNoScore, the largest uint64_t, yields to a real one: of kNoScore
  // and 1700, 1700 is kept. operator[] on a missing column inserts 0 instead, which would win
  // every later comparison.
  std::map<unsigned int, uint64_t> oldest_scores_;  // kNoScore: none
  std::map<unsigned int, std::list<ExclusiveColumnArticle>> column_cache_;
  newscenter::LifelinePtr lifeline_;
};
