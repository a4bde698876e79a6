// The exclusive columns: the column list, article pages of a column with the
// inform-modify stream filtered to that column, and an article's detail.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

#include "FuzzInput.h"
#include "newscenter/ExclusiveRules.h"
#include "newscenter/NewsListRules.h"
#include "newscenter/NewsReply.h"

// The first part is read twice, as a reply holding columns and articles and as an article's
// detail; later parts are modify pages. Articles from the reply fill the cache, then the pages'
// additions and removals change it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size);
  const reply::Reply answer =
      reply::ReadBody(parts[0].data(), parts[0].size(), newscenter::logtext::kRequestColumnList);
  const QJsonObject& root = answer.root;
  std::list<ExclusiveColumnArticle> cache;
  std::map<unsigned int, uint64_t> oldest;
  if (answer.parsed()) {
    newsrules::ParseColumnList(root);
    const std::list<ExclusiveColumnArticle> page = newsrules::ParseColumnArticleList(root);
    newsrules::MergeColumnCache(cache, page);
    newsrules::UpdateOldest(oldest, 7, cache);
  }
  ExclusiveArticleDetail detail;
  // Runs even when the reply did not parse: fromJson then gives a null document, which the detail
  // reader has to take.
  ParseExclusiveDetail(QJsonDocument::fromJson(QByteArray(parts[0].data(), int(parts[0].size()))), &detail);

  ExclusiveArticleListOperation op;
  uint64_t modify_time = 1, server_time = 0;
  newsrules::InformModifyFilter filter;
  filter.exclusive = true;
  // The same column number keys both UpdateOldest calls; change them together.
  filter.column_id = 7;
  // Part 0 was the reply, so pages start at 1; fetch advances this by reference.
  size_t next = 1;
  const newsrules::InformModifyFetch fetch = [&](uint64_t, uint64_t, std::wstring& url, std::vector<char>& body) {
    url = L"http://127.0.0.1/pc/inform/modify";
    if (next >= parts.size()) return false;
    body.assign(parts[next].begin(), parts[next].end());
    ++next;
    return true;
  };
  newsrules::MergeInformModifyPages<ExclusiveColumnArticle>(op, modify_time, server_time, filter,
                                                            newsrules::ParseExclusiveArticle, fetch,
                                                            newscenter::logtext::kRequestArticleListOp);
  newsrules::MergeColumnCache(cache, op.added);
  // Removals follow the additions, so an id named in both lists is taken out after it was merged.
  for (unsigned long id : op.removed) newsrules::RemoveFromColumnCache(cache, id);
  // Repeated last, because the cache has changed since the first call.
  newsrules::UpdateOldest(oldest, 7, cache);
  return 0;
}
