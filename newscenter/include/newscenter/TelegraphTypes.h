#pragma once
// Records and interface of the telegraph (news flash) publisher.
#include <cstdint>
#include <list>
#include <string>

#include <boost/function.hpp>

#include "newscenter/Export.h"

class ISubscriber;

struct TelegraphItem {
  int id = 0;
  std::wstring author;
  std::wstring content;
  bool bold = false;
  int reading_num = 0;
  int comment_num = 0;
  bool recommend = false;
  uint64_t ctime = 0;
  uint64_t sort_score = 0;
  std::wstring shareurl;
  std::wstring showurl;
  int status = 0;
  bool collection = false;
};

// What one refresh changed, handed to ISubscriber::OnUpdate.
struct ResponseTelegraphData {
  std::list<TelegraphItem> added;     // sort_score descending
  std::list<TelegraphItem> modified;  // sort_score descending
  std::list<unsigned long> removed;   // in reported order, each id once
};

// (1 when the request failed at the transport, else 0; the page's flashes)
typedef boost::function<void(int, std::list<TelegraphItem>*)> TelegraphPageCallback;

class BRATHEON_EXPORT ITelegraphPublisher {
 public:
  virtual ~ITelegraphPublisher() = default;
  virtual void Subscribe(ISubscriber* subscriber) = 0;
  virtual void Unsubscribe(ISubscriber* subscriber) = 0;
  virtual void Refresh() = 0;
  virtual void RequestEarlierTelegraph(uint64_t last_time, const TelegraphPageCallback& callback) = 0;
};
