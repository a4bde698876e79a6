/*
 * Turns depth-list JSON into article and banner items and works out how newer or changed articles
 * alter a cache held as two lists, one for top articles and one for the rest. The parsers append
 * to or return plain lists, KeepNewerThanCache trims a list against the newest known scores, and
 * AddFetchedToRecord folds fetched articles into a change record. ApplyModifyList then plays a
 * record onto the cache and fills a response with what changed. Nothing here keeps state or takes
 * a lock, so the caller must guard the lists it passes in.
 */
#include "newscenter/DepthRules.h"

#include <QJsonArray>

#include "newscenter/NewsListRules.h"

namespace newsrules {

// Walks the keys that are present, so a field whose key is missing keeps its DepthArticleItem
// default and unknown keys are skipped. The entry's type is not looked at here; both list parsers
// below test it first.
DepthArticleItem ParseDepthArticle(const QJsonObject& object) {
  DepthArticleItem item;
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    const QString key = it.key();
    const QJsonValue v = it.value();
    if (key == QLatin1String("id")) {
      item.id = static_cast<unsigned long>(v.toInt());
    } else if (key == QLatin1String("short_title")) {
      item.short_title = reply::Text(v);
    } else if (key == QLatin1String("title")) {
      item.title = reply::Text(v);
    } else if (key == QLatin1String("author")) {
      item.author = reply::Text(v);
    } else if (key == QLatin1String("brief")) {
      item.brief = reply::Text(v);
    } else if (key == QLatin1String("img")) {
      item.img = reply::Text(v);
    } else if (key == QLatin1String("jump")) {
      item.jump = reply::Text(v);
    } else if (key == QLatin1String("ctime")) {
      item.ctime = reply::UInt64(v);
    } else if (key == QLatin1String("sort_score")) {
      item.sort_score = reply::UInt64(v);
    } else if (key == QLatin1String("recommend")) {
      item.recommend = reply::Bool(v);
    } else if (key == QLatin1String("is_top")) {
      item.is_top = reply::Bool(v);
    } else if (key == QLatin1String("reading_num")) {
      item.reading_num = reply::TruncatedInt(v);
    } else if (key == QLatin1String("comment_num")) {
      item.comment_num = reply::TruncatedInt(v);
    } else if (key == QLatin1String("status")) {
      item.status = v.toInt();
    } else if (key == QLatin1String("shareurl")) {
      item.shareurl = reply::Text(v);
    } else if (key == QLatin1String("showurl")) {
      item.showurl = reply::Text(v);
    } else if (key == QLatin1String("article_rec")) {
      // A value that is not an array gives an empty one, so the loop adds nothing.
      for (const QJsonValue& rv : v.toArray()) {
        const QJsonObject r = rv.toObject();
        DepthArticleRec rec;
        rec.article_id = reply::DecimalTextInt(r.value(QStringLiteral("article_id")));
        rec.name = reply::Text(r.value(QStringLiteral("name")));
        rec.showurl = reply::Text(r.value(QStringLiteral("showurl")));
        item.article_rec.push_back(rec);
      }
    }
  }
  return item;
}

DepthBannerItem ParseDepthBanner(const QJsonObject& object) {
  DepthBannerItem banner;
  banner.title = reply::Text(object.value(QStringLiteral("title")));
  banner.img = reply::Text(object.value(QStringLiteral("img")));
  banner.jump = reply::Text(object.value(QStringLiteral("jump")));
  return banner;
}

// Appends to both lists without clearing them. False means that data is absent, not an object or
// empty; true may still come with nothing appended.
bool ParseDepthResponse(const QJsonObject& root, std::list<DepthBannerItem>& banners,
                        std::list<DepthArticleItem>& articles) {
  const QJsonObject data = root.value(QStringLiteral("data")).toObject();
  if (data.isEmpty()) return false;
  for (const QJsonValue& v : data.value(QStringLiteral("banner")).toArray()) {
    banners.push_back(ParseDepthBanner(v.toObject()));
  }
  for (const QJsonValue& v : data.value(QStringLiteral("list")).toArray()) {
    const QJsonObject object = v.toObject();
    // A missing or non-numeric type counts as 0 and is skipped like any other type but 2.
    if (object.value(QStringLiteral("type")).toInt(0) != 2) continue;
    articles.push_back(ParseDepthArticle(object));
  }
  return true;
}

// Uses the same type filter as ParseDepthResponse but has no success flag, so an empty result can
// mean missing data as well as no matching entry.
std::list<DepthArticleItem> ParseDepthArticles(const QJsonObject& root) {
  std::list<DepthArticleItem> articles;
  const QJsonObject data = root.value(QStringLiteral("data")).toObject();
  for (const QJsonValue& v : data.value(QStringLiteral("list")).toArray()) {
    const QJsonObject object = v.toObject();
    if (object.value(QStringLiteral("type")).toInt(0) == 2) articles.push_back(ParseDepthArticle(object));
  }
  return articles;
}

bool SameBanners(const std::list<DepthBannerItem>& a, const std::list<DepthBannerItem>& b) {
  // Equal sizes let the loop test only x for its end; without this check y could run past the end
  // of b.
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    if (x->title != y->title || x->img != y->img || x->jump != y->jump) return false;
  }
  return true;
}

// Each article is measured against the newest score of its own kind, and an equal score counts as
// already known. With newest_top 900 and newest_normal 500, a top article at 700 is dropped, a
// normal one at 700 stays and a normal one at 500 is dropped.
void KeepNewerThanCache(std::list<DepthArticleItem>& articles, uint64_t newest_top, uint64_t newest_normal) {
  articles.remove_if([&](const DepthArticleItem& a) {
    return a.sort_score <= (a.is_top ? newest_top : newest_normal);
  });
}

void AddFetchedToRecord(const std::list<DepthArticleItem>& fetched, ResponseDepthData& record) {
  for (const DepthArticleItem& article : fetched) {
    bool removed = false;
    for (unsigned long id : record.removed) {
      if (id == article.id) {
        removed = true;
        break;
      }
    }
    // A removal in the record wins over the fetched copy.
    if (removed) continue;
    auto mod = record.modified.begin();
    while (mod != record.modified.end() && mod->id != article.id) ++mod;
    if (mod != record.modified.end()) {
      // Only a strictly higher score lets the fetched version win. Fetched at 20 against modified
      // at 10 adds the fetched one and drops the modification; at 10 against 10 the modified
      // version is added and the modification stays.
      if (article.sort_score > mod->sort_score) {
        InsertBySortScore(article, record.added);
        record.modified.erase(mod);
      } else {
        // The stream's version is the later one.  A fetched article is newer
        // than every loaded one of its kind, so it is added with that version;
        // the modification still moves a copy loaded as the other kind.
        InsertBySortScore(*mod, record.added);
      }
      continue;
    }
    InsertBySortScore(article, record.added);
  }
}

namespace {

// Accepts any score when no oldest score is known. Otherwise the limit itself is in range: with
// oldest 100, a score of 100 passes and 99 does not.
bool InRange(uint64_t score, uint64_t oldest) { return oldest == kNoScore || score >= oldest; }

// Reports the article as added only if the insertion into the cache list returned true.
void InsertReported(const DepthArticleItem& article, std::list<DepthArticleItem>& into, ResponseDepthData& response) {
  if (InsertBySortScore(article, into)) InsertBySortScore(article, response.added);
}

// Gives end() when the id is not in the list, so callers compare before they dereference.
std::list<DepthArticleItem>::iterator FindId(std::list<DepthArticleItem>& list, unsigned long id) {
  auto it = list.begin();
  while (it != list.end() && it->id != id) ++it;
  return it;
}

}  // namespace

// Works in the order removed, added, modified, so a modification can still find and move an
// article that was inserted a moment earlier from the same record. The response is appended to,
// not cleared.
void ApplyModifyList(const ResponseDepthData& record, uint64_t oldest, DepthArticleCache& cache,
                     ResponseDepthData& response) {
  // Removed articles.
  for (unsigned long id : record.removed) {
    // The normal list is searched only when the top list had no match, and an id found in neither
    // is not reported.
    if (EraseFirstWithId(cache.top_items, id) || EraseFirstWithId(cache.normal_items, id)) {
      response.removed.push_back(id);
    }
  }
  // Shown (and new) articles.
  for (const DepthArticleItem& article : record.added) {
    if (!InRange(article.sort_score, oldest)) continue;
    InsertReported(article, article.is_top ? cache.top_items : cache.normal_items, response);
  }
  // Modified articles: in place when the position holds, else moved.
  for (const DepthArticleItem& m : record.modified) {
    // Each modification is passed on, even when the cache does not hold the article.
    response.modified.push_back(m);
    auto top = FindId(cache.top_items, m.id);
    if (top != cache.top_items.end()) {
      // Overwriting in place is right only while kind and score are unchanged, because the score
      // decides the position in the list.
      if (m.is_top && m.sort_score == top->sort_score) {
        *top = m;
        continue;
      }
      cache.top_items.erase(top);
      // A move is reported as a removal and, if the article goes back in, an addition. For
      // example, a top article that turns normal with score 50 while oldest is 60 is erased and
      // reported as removed, but not inserted again.
      response.removed.push_back(m.id);
      if (m.is_top) {
        InsertReported(m, cache.top_items, response);
      } else if (InRange(m.sort_score, oldest)) {
        InsertReported(m, cache.normal_items, response);
      }
      continue;
    }
    auto normal = FindId(cache.normal_items, m.id);
    // An article in neither list changes nothing in the cache.
    if (normal == cache.normal_items.end()) continue;
    if (!m.is_top && m.sort_score == normal->sort_score) {
      *normal = m;
      continue;
    }
    cache.normal_items.erase(normal);
    response.removed.push_back(m.id);
    InsertReported(m, m.is_top ? cache.top_items : cache.normal_items, response);
  }
}

}  // namespace newsrules
