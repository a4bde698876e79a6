#pragma once
// How the depth publisher reads its pages and merges changes into its cache.
#include <cstdint>
#include <list>

#include <QJsonObject>

#include "newscenter/DepthTypes.h"

namespace newsrules {

DepthArticleItem ParseDepthArticle(const QJsonObject& object);
DepthBannerItem ParseDepthBanner(const QJsonObject& object);

// Reads `data` of a depth reply: its banners and its articles of type 2.
// False when `data` is empty (nothing read).
bool ParseDepthResponse(const QJsonObject& root, std::list<DepthBannerItem>& banners,
                        std::list<DepthArticleItem>& articles);

// The articles of type 2 of "data"."list" (a page of earlier articles).
std::list<DepthArticleItem> ParseDepthArticles(const QJsonObject& root);

bool SameBanners(const std::list<DepthBannerItem>& a, const std::list<DepthBannerItem>& b);

// Keeps the articles newer than the newest cached one of their kind.
void KeepNewerThanCache(std::list<DepthArticleItem>& articles, uint64_t newest_top, uint64_t newest_normal);

// Adds the freshly fetched articles to the modification record, in the light
// of what the inform-modify stream reported for them: a removed one is left
// out; one the stream modified is added with the later of the two versions.
void AddFetchedToRecord(const std::list<DepthArticleItem>& fetched, ResponseDepthData& record);

// The cache of loaded articles.
struct DepthArticleCache {
  std::list<DepthArticleItem> top_items;     // stickies
  std::list<DepthArticleItem> normal_items;
  bool Empty() const { return top_items.empty() && normal_items.empty(); }
};

// Applies a modification record to the cache and writes what changed to
// `response` (its banners untouched).  `oldest` (kNoScore: none) bounds the
// loaded range: older articles are not brought in.
void ApplyModifyList(const ResponseDepthData& record, uint64_t oldest, DepthArticleCache& cache,
                     ResponseDepthData& response);

}  // namespace newsrules
