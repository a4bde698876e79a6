/*
 * Records what the internal-reference page asks for (column lists, article pages, change
 * operations, read counts and pictures) and hands back prepared data when a test calls an answer
 * method. Requests pile up in vectors and are never removed, so tests compare sizes before and
 * after an action. An answer goes to the newest request, runs its callback directly on the calling
 * thread and passes a pointer to data that lives only for that call. At least one request must
 * have been recorded before an answer method is called.
 */
#pragma once
// Stand-in exclusive-column and count publishers and image loader for the
// internal-reference tests: they record every request and answer when the
// test says so.
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include <QString>

#include "qtservices/ImageProcessCache.h"
#include "widgets/framework/ShellServices.h"
#include "newscenter/CommonPublisher.h"
#include "newscenter/ExclusiveTypes.h"

namespace shelltest {

// First-page requests are stored with lastTime 0 and older false; requests for earlier articles
// carry their time cursor and older true.
struct ArticleRequest {
  unsigned int column = 0;
  uint64_t lastTime = 0;
  bool older = false;
  ExclusiveArticleListCallback callback;
};

class FakeExclusive : public IExclusivePublisher {
 public:
  void RequestColumnList(const ExclusiveColumnListCallback& callback) override { columnRequests.push_back(callback); }
  void RequestArticleList(unsigned int column, const ExclusiveArticleListCallback& callback) override {
    pages.push_back({column, 0, false, callback});
  }
  void RequestEarlierArticleList(unsigned int column, uint64_t lastTime,
                                 const ExclusiveArticleListCallback& callback) override {
    pages.push_back({column, lastTime, true, callback});
  }
  void RequestArticleListOperation(unsigned int column, const ExclusiveOperationCallback& callback) override {
    operations.push_back({column, callback});
  }

  // Answers the last column-list request.
  void AnswerColumns(std::list<ExclusiveColumn> columns) {
    // Copied out first, because the callback may cause a new request whose push_back would move
    // the vector's elements while one of them is running.
    auto callback = columnRequests.back();
    callback(&columns);
  }
  // Answers the last page request.
  void AnswerPage(std::list<ExclusiveColumnArticle> articles) {
    ArticleRequest request = pages.back();
    request.callback(request.column, &articles);
  }
  void AnswerOperation(ExclusiveArticleListOperation operation) {
    auto request = operations.back();
    request.second(request.first, &operation);
  }

  std::vector<ExclusiveColumnListCallback> columnRequests;
  std::vector<ArticleRequest> pages;
  std::vector<std::pair<unsigned int, ExclusiveOperationCallback>> operations;
};

class FakeCounts : public ICommonPublisher {
 public:
  void RequestCountInfo(const std::vector<unsigned long>& ids, CountInfoCallback callback) override {
    requests.push_back(ids);
    pending = callback;
  }
  // Every id list is kept, but just the newest callback, so an earlier count request can no longer
  // be answered.
  void Answer(CountInfoMap counts) { pending(&counts); }

  std::vector<std::vector<unsigned long>> requests;
  CountInfoCallback pending;
};

struct ImageRequest {
  QString url;
  int width = 0;
  int height = 0;
  ImageProcessCache::Callback2 callback;
  AdditionalInfo info;
};

struct ReferenceServices {
  // `base` with the fakes in for the columns, the read counts and pictures.
  shell::Services Over(shell::Services base) {
    // The lambdas hold this object's address, so it must stay in place and outlive whatever uses
    // the returned services.
    base.exclusiveColumns = [this] { return &exclusive; };
    base.readCounts = [this] { return &counts; };
    base.loadImage = [this](const QString& url, int w, int h, shell::Services::ImageDone done) {
      // The page's callback takes two arguments, while the recorded one takes three; the wrapper
      // drops the AdditionalInfo.
      images.push_back({url, w, h, [done](bool ok, const QString& path, AdditionalInfo) { done(ok, path); }, {}});
    };
    return base;
  }
  FakeExclusive exclusive;
  FakeCounts counts;
  std::vector<ImageRequest> images;
};

inline ExclusiveColumn Column(unsigned int id, const std::wstring& title, const std::wstring& pic = L"") {
  ExclusiveColumn column;
  column.column_id = id;
  column.title = title;
  column.neican_pic = pic;
  column.calendar_color = L"#ff0000";
  return column;
}

// Both URLs are built from the id, so a test can tell from a shown URL which article it came from:
// id 503 gives a path ending in article/503 and a picture named 503.png.
inline ExclusiveColumnArticle Article(unsigned long id, uint64_t score, int reads = 0) {
  ExclusiveColumnArticle article;
  article.id = id;
  article.title = L"article " + std::to_wstring(id);
  article.sort_score = score;
  article.reading_num = reads;
  article.showurl = L"http://127.0.0.1:1/article/" + std::to_wstring(id);
  article.neican_img = L"http://127.0.0.1:1/img/" + std::to_wstring(id) + L".png";
  return article;
}

}  // namespace shelltest
