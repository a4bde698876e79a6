/*
 * Plain value records for columns, their articles and one article's full text, with the callback
 * types and the interface that deliver them. List results are handed over by pointer, and a column
 * refresh reports three separate lists of changes instead of a whole new list.
 */
#pragma once
// Records and interface of the exclusive-column publisher.
#include <cstdint>
#include <list>
#include <string>

#include <boost/function.hpp>

#include "newscenter/Export.h"

struct ExclusiveColumn {
  unsigned int column_id = 0;
  std::wstring title;
  std::wstring unread_pic;
  std::wstring frontpage_pic;
  std::wstring calendar_pic;
  std::wstring calendar_color;
  std::wstring neican_pic;
};

struct ExclusiveColumnArticle {
  // The list templates in NewsListRules.h read `id` and `sort_score` by these names, so renaming
  // either breaks them.
  unsigned long id = 0;
  std::wstring title;
  std::wstring author;
  std::wstring brief;
  int comment_num = 0;
  int reading_num = 0;
  uint64_t ctime = 0;
  // Position key, separate from ctime. InsertBySortScore puts a new article with score 300 into
  // 500, 300, 100 as the third entry, after its equal.
  uint64_t sort_score = 0;
  int status = 0;
  std::wstring showurl;
  std::wstring neican_img;
};

// The result of a column refresh.
struct ExclusiveArticleListOperation {
  // These three member names fit the Record that ApplyInformModifyList fills. There a "show" of id
  // 7 followed by a "del" of 7 leaves 7 in `removed` only, and a later "show" takes it out of
  // `removed` again.
  std::list<ExclusiveColumnArticle> added;     // new to the caller
  std::list<ExclusiveColumnArticle> modified;  // new versions, sort_score descending
  std::list<unsigned long> removed;            // withdrawn or hidden, in operation order
};

struct ExclusiveArticleDetail {
  // Signed here, while ExclusiveColumnArticle::id is unsigned long, so matching a detail to its
  // list entry involves a conversion.
  int article_id = 0;
  std::wstring title;
  std::wstring author;
  std::wstring content;
  std::wstring brief;
  int comment_num = 0;
  int reading_num = 0;
  uint64_t ctime = 0;
  std::wstring shareurl;
  int column_id = 0;
  std::wstring column_name;
};

typedef boost::function<void(std::list<ExclusiveColumn>*)> ExclusiveColumnListCallback;
typedef boost::function<void(unsigned int, std::list<ExclusiveColumnArticle>*)> ExclusiveArticleListCallback;
typedef boost::function<void(unsigned int, ExclusiveArticleListOperation*)> ExclusiveOperationCallback;

class BRATHEON_EXPORT IExclusivePublisher {
 public:
  virtual void RequestColumnList(const ExclusiveColumnListCallback& callback) = 0;
  virtual void RequestArticleList(unsigned int column_id, const ExclusiveArticleListCallback& callback) = 0;
  virtual void RequestEarlierArticleList(unsigned int column_id, uint64_t last_time,
                                         const ExclusiveArticleListCallback& callback) = 0;
  virtual void RequestArticleListOperation(unsigned int column_id, const ExclusiveOperationCallback& callback) = 0;
};
