#pragma once
// Records and interface of the depth article publisher.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <boost/function.hpp>

#include "newscenter/Export.h"

template <class Record>
class ListSubscriber;

struct DepthArticleRec {
  int article_id = 0;
  std::wstring name;
  std::wstring showurl;
};

struct DepthArticleItem {
  unsigned long id = 0;
  std::wstring short_title;
  std::wstring title;
  std::wstring author;
  std::wstring brief;
  std::wstring img;
  std::wstring jump;
  uint64_t ctime = 0;
  uint64_t sort_score = 0;
  bool recommend = false;
  bool is_top = false;  // a sticky article
  int reading_num = 0;
  int comment_num = 0;
  int status = 0;
  std::wstring shareurl;
  std::wstring showurl;
  std::vector<DepthArticleRec> article_rec;
};

struct DepthBannerItem {
  std::wstring title;
  std::wstring img;
  std::wstring jump;
};

// What one refresh changed, handed to DepthNewsSubscriber::OnUpdate.  Also used
// inside the publisher as the record of server-side modifications (then
// `banners` stays empty).
struct ResponseDepthData {
  std::list<DepthBannerItem> banners;    // the new banners when they changed, else empty
  std::list<DepthArticleItem> added;     // sort_score descending
  std::list<DepthArticleItem> modified;  // in the order they were applied
  std::list<unsigned long> removed;      // in the order they were removed
};

// A subscriber of the depth articles (newscenter/Observer.h).
typedef ListSubscriber<ResponseDepthData> DepthNewsSubscriber;

typedef boost::function<void(std::list<DepthArticleItem>*)> DepthPageCallback;

class BRATHEON_EXPORT IDepthPublisher {
 public:
  virtual void Subscribe(DepthNewsSubscriber* subscriber) = 0;
  virtual void Unsubscribe(DepthNewsSubscriber* subscriber) = 0;
  virtual void Refresh() = 0;
  virtual void RequestEarlierDepth(const DepthPageCallback& callback) = 0;
};
