/*
 * Parses columns, article lists and article details from JSON and maintains the article cache of a
 * column. MergeColumnCache folds a page into the cache, RemoveFromColumnCache takes an id out, and
 * UpdateOldest then records how far back the column has been loaded. The cache is kept in falling
 * score order, and nothing here sorts: a page must already arrive in that order. The functions
 * take no lock, so callers must guard the cache and the score map.
 */
#include "newscenter/ExclusiveRules.h"

#include <unordered_set>

#include <QJsonArray>

#include "newscenter/NewsListRules.h"

namespace newsrules {

ExclusiveColumn ParseExclusiveColumn(const QJsonObject& object) {
  ExclusiveColumn column;
  column.column_id = static_cast<unsigned int>(object.value(QStringLiteral("column_id")).toInt(0));
  column.title = reply::Text(object.value(QStringLiteral("title")));
  column.unread_pic = reply::Text(object.value(QStringLiteral("unread_pic")));
  column.frontpage_pic = reply::Text(object.value(QStringLiteral("frontpage_pic")));
  column.calendar_pic = reply::Text(object.value(QStringLiteral("calendar_pic")));
  column.calendar_color = reply::Text(object.value(QStringLiteral("calendar_color")));
  column.neican_pic = reply::Text(object.value(QStringLiteral("neican_pic")));
  return column;
}

// Looks up each field by name, so a missing key still goes through its converter. The publisher
// also passes this function on as the parser for the modification pages.
ExclusiveColumnArticle ParseExclusiveArticle(const QJsonObject& object) {
  ExclusiveColumnArticle article;
  article.id = static_cast<unsigned long>(object.value(QStringLiteral("id")).toInt(0));
  article.title = reply::Text(object.value(QStringLiteral("title")));
  article.author = reply::Text(object.value(QStringLiteral("author")));
  article.brief = reply::Text(object.value(QStringLiteral("brief")));
  article.comment_num = reply::TruncatedInt(object.value(QStringLiteral("comment_num")));
  article.reading_num = reply::TruncatedInt(object.value(QStringLiteral("reading_num")));
  article.ctime = reply::UInt64(object.value(QStringLiteral("ctime")));
  article.sort_score = reply::UInt64(object.value(QStringLiteral("sort_score")));
  article.status = object.value(QStringLiteral("status")).toInt(0);
  article.showurl = reply::Text(object.value(QStringLiteral("showurl")));
  article.neican_img = reply::Text(object.value(QStringLiteral("neican_img")));
  return article;
}

// An empty result stands for missing data as well as for a reply without columns.
std::list<ExclusiveColumn> ParseColumnList(const QJsonObject& root) {
  std::list<ExclusiveColumn> columns;
  const QJsonObject data = root.value(QStringLiteral("data")).toObject();
  if (data.isEmpty()) return columns;
  for (const QJsonValue& v : data.value(QStringLiteral("column_list")).toArray()) {
    columns.push_back(ParseExclusiveColumn(v.toObject()));
  }
  return columns;
}

std::list<ExclusiveColumnArticle> ParseColumnArticleList(const QJsonObject& root) {
  std::list<ExclusiveColumnArticle> articles;
  const QJsonObject data = root.value(QStringLiteral("data")).toObject();
  if (data.isEmpty()) return articles;
  for (const QJsonValue& v : data.value(QStringLiteral("list")).toArray()) {
    const QJsonObject object = v.toObject();
    const int type = object.value(QStringLiteral("type")).toInt(0);
    // Two types are accepted here, while the depth list takes only type 2. A missing type counts
    // as 0 and is skipped.
    if (type != 2 && type != 3) continue;
    articles.push_back(ParseExclusiveArticle(object));
  }
  return articles;
}

void MergeColumnCache(std::list<ExclusiveColumnArticle>& cache, const std::list<ExclusiveColumnArticle>& page) {
  // The page's articles that are not cached at this score, each id once;
  // cached entries of those ids (at another score) give way to them.
  std::list<ExclusiveColumnArticle> list;
  std::unordered_set<unsigned long> seen;
  for (const ExclusiveColumnArticle& article : page) {
    // The first copy of an id in the page wins, and later ones are ignored.
    if (!seen.insert(article.id).second) continue;
    bool same = false;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->id != article.id) continue;
      // At an unchanged score the cached entry stays as it is and the page's copy is not used.
      if (it->sort_score == article.sort_score) {
        same = true;
      } else {
        // Erasing invalidates the iterator, so the loop has to end before it would be advanced.
        cache.erase(it);
      }
      break;
    }
    if (!same) list.push_back(article);
  }
  if (list.empty()) return;
  // The erasures above may have emptied the cache, and its front and back are read next.
  if (cache.empty()) {
    cache = list;
    return;
  }
  // The whole page is at least as new as the cache, as with 90, 80 before 70, 60, so its nodes are
  // moved to the front without copying.
  if (list.back().sort_score >= cache.front().sort_score) {
    cache.splice(cache.begin(), list);
    return;
  }
  // The opposite case: a page of 50, 40 goes behind a cache of 70, 60.
  if (list.front().sort_score <= cache.back().sort_score) {
    cache.splice(cache.end(), list);
    return;
  }
  // The ranges overlap, so one forward pass merges them. With 90, 70, 50 cached and 80, 60 in the
  // page, 80 goes before 70 and 60 before 50. The cursor never moves back, which is why both lists
  // must be in falling order; at equal scores the new article goes first.
  auto cursor = cache.begin();
  for (const ExclusiveColumnArticle& article : list) {
    while (cursor != cache.end() && cursor->sort_score > article.sort_score) ++cursor;
    cache.insert(cursor, article);
  }
}

void RemoveFromColumnCache(std::list<ExclusiveColumnArticle>& cache, unsigned long id) {
  EraseFirstWithId(cache, id);
}

// The stored score only ever goes down. From 100, a cache ending at 80 lowers it to 80, while one
// ending at 120, say after a removal, leaves it at 100. The first call for a column stores a value
// even when the cache is empty, namely kNoScore.
void UpdateOldest(std::map<unsigned int, uint64_t>& oldest_scores, unsigned int column_id,
                  const std::list<ExclusiveColumnArticle>& cache) {
  const uint64_t last = cache.empty() ? kNoScore : cache.back().sort_score;
  auto found = oldest_scores.find(column_id);
  if (found == oldest_scores.end()) {
    oldest_scores[column_id] = last;
  } else if (last < found->second) {
    found->second = last;
  }
}

}  // namespace newsrules

// Overwrites only the fields whose keys are present, so the others keep what the caller had in
// them; a null detail or empty data changes nothing. The parameter named reply does not hide the
// namespace reply, because a name before :: is looked up only among namespaces and types.
void ParseExclusiveDetail(const QJsonDocument& reply, ExclusiveArticleDetail* detail) {
  if (detail == nullptr) return;
  const QJsonObject data = reply.object().value(QStringLiteral("data")).toObject();
  if (data.isEmpty()) return;
  // A key that is present with a null or non-numeric value still sets the field, to 0.
  if (data.contains(QStringLiteral("article_id")))
    detail->article_id = data.value(QStringLiteral("article_id")).toInt(0);
  if (data.contains(QStringLiteral("title"))) detail->title = reply::Text(data.value(QStringLiteral("title")));
  if (data.contains(QStringLiteral("author"))) detail->author = reply::Text(data.value(QStringLiteral("author")));
  if (data.contains(QStringLiteral("content"))) detail->content = reply::Text(data.value(QStringLiteral("content")));
  if (data.contains(QStringLiteral("brief"))) detail->brief = reply::Text(data.value(QStringLiteral("brief")));
  if (data.contains(QStringLiteral("comment_num")))
    detail->comment_num = reply::TruncatedInt(data.value(QStringLiteral("comment_num")));
  if (data.contains(QStringLiteral("reading_num")))
    detail->reading_num = reply::TruncatedInt(data.value(QStringLiteral("reading_num")));
  if (data.contains(QStringLiteral("ctime"))) detail->ctime = reply::UInt64(data.value(QStringLiteral("ctime")));
  if (data.contains(QStringLiteral("shareurl"))) detail->shareurl = reply::Text(data.value(QStringLiteral("shareurl")));
  if (data.contains(QStringLiteral("column_id"))) detail->column_id = data.value(QStringLiteral("column_id")).toInt(0);
  if (data.contains(QStringLiteral("column_name")))
    detail->column_name = reply::Text(data.value(QStringLiteral("column_name")));
}
