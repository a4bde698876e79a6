#pragma once
// How the exclusive-column publisher reads replies and keeps its column caches.
#include <cstdint>
#include <list>
#include <map>

#include <QJsonDocument>
#include <QJsonObject>

#include "newscenter/ExclusiveTypes.h"

namespace newsrules {

ExclusiveColumn ParseExclusiveColumn(const QJsonObject& object);
ExclusiveColumnArticle ParseExclusiveArticle(const QJsonObject& object);

// "data"."column_list" of a column list reply.
std::list<ExclusiveColumn> ParseColumnList(const QJsonObject& root);
// The articles of types 2 and 3 of "data"."list".
std::list<ExclusiveColumnArticle> ParseColumnArticleList(const QJsonObject& root);

// Merges a page (sort_score descending) into a column's cache, which keeps
// one entry per id: an article that comes back with another score replaces
// the cached one; with the same score the cached one stays.
void MergeColumnCache(std::list<ExclusiveColumnArticle>& cache, const std::list<ExclusiveColumnArticle>& page);

void RemoveFromColumnCache(std::list<ExclusiveColumnArticle>& cache, unsigned long id);

// The column's oldest loaded score: the smaller of the stored one and the
// cache's last article (kNoScore: none).
void UpdateOldest(std::map<unsigned int, uint64_t>& oldest_scores, unsigned int column_id,
                  const std::list<ExclusiveColumnArticle>& cache);

}  // namespace newsrules

// Fills `detail` from the reply's `data` object (a reply of
// /v2/information/get_exclusive_detail); nothing when it is empty or `detail` is null.
void ParseExclusiveDetail(const QJsonDocument& reply, ExclusiveArticleDetail* detail);
