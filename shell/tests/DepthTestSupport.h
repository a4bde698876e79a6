#pragma once
// What the depth page's tests share: a depth publisher that answers when the
// test says so, and article records.
#include <list>
#include <string>
#include <thread>

#include "newscenter/DepthTypes.h"
#include "newscenter/Observer.h"

namespace depthtest {

class FakeDepthPublisher : public IDepthPublisher {
 public:
  void Subscribe(DepthNewsSubscriber* subscriber) override { subscribers.push_back(subscriber); }
  void Unsubscribe(DepthNewsSubscriber* subscriber) override { subscribers.remove(subscriber); }
  void Refresh() override { ++refreshes; }
  void RequestEarlierDepth(const DepthPageCallback& callback) override {
    ++requests;
    pending = callback;
  }
  // Answers the last request for older articles from another thread.
  void AnswerEarlier(std::list<DepthArticleItem> articles) {
    DepthPageCallback callback = pending;
    std::thread([callback, articles]() mutable { callback(&articles); }).join();
  }

  std::list<DepthNewsSubscriber*> subscribers;
  DepthPageCallback pending;
  int refreshes = 0;
  int requests = 0;
};

inline DepthArticleItem DepthArticle(unsigned long id, uint64_t score, bool top = false) {
  DepthArticleItem article;
  article.id = id;
  article.sort_score = score;
  article.is_top = top;
  article.title = L"Article " + std::to_wstring(id);
  article.brief = L"Summary of article " + std::to_wstring(id);
  article.showurl = L"http://127.0.0.1:9/article/" + std::to_wstring(id);
  article.ctime = 1700000000;
  return article;
}

}  // namespace depthtest
