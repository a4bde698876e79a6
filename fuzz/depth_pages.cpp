// The depth poll: the article reply, then pages of the inform-modify stream,
// merged into the article cache as the polling thread does.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <QJsonObject>

#include "FuzzInput.h"
#include "newscenter/DepthRules.h"
#include "newscenter/NewsListRules.h"
#include "newscenter/NewsReply.h"

// The first part of the input serves as the article reply and each later part as one page of the
// modify stream. Articles and pages meet in one record, which is then applied to a cache. Record
// and cache are locals, so no input sees what an earlier one left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size);
  std::list<DepthBannerItem> banners;
  std::list<DepthArticleItem> articles;
  const reply::Reply answer = reply::ReadBody(parts[0].data(), parts[0].size(), newscenter::logtext::kDepthPoll);
  // A reference into answer, which must outlive it.
  const QJsonObject& root = answer.root;
  if (answer.parsed()) {
    newsrules::ParseDepthResponse(root, banners, articles);
    newsrules::ParseDepthArticles(root);
  }
  newsrules::KeepNewerThanCache(articles, 0, 0);

  ResponseDepthData record;
  uint64_t modify_time = 1, server_time = 0;
  size_t next = 1;
  // Ignores the times asked for and hands out parts in order: with three parts, two calls succeed
  // and the third returns false.
  const newsrules::InformModifyFetch fetch = [&](uint64_t, uint64_t, std::wstring& url, std::vector<char>& body) {
    url = L"http://127.0.0.1/pc/inform/modify";
    if (next >= parts.size()) return false;
    body.assign(parts[next].begin(), parts[next].end());
    ++next;
    return true;
  };
  newsrules::MergeInformModifyPages<DepthArticleItem>(record, modify_time, server_time, newsrules::InformModifyFilter(),
                                                      newsrules::ParseDepthArticle, fetch,
                                                      newscenter::logtext::kDepthPoll);
  // The reply's articles join before ApplyModifyList, so one call takes them and the pages
  // together.
  newsrules::AddFetchedToRecord(articles, record);
  newsrules::DepthArticleCache cache;
  ResponseDepthData response;
  newsrules::ApplyModifyList(record, newsrules::kNoScore, cache, response);
  newsrules::SameBanners(banners, response.banners);
  return 0;
}
