#pragma once
// Records and interface of the telegraph (news flash) publisher.
#include <cstdint>
#include <list>
#include <string>

#include <boost/function.hpp>

#include "newscenter/Export.h"

template <class Record>
class ListSubscriber;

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

// What one refresh changed, handed to FlashSubscriber::OnUpdate.
struct ResponseTelegraphData {
  std::list<TelegraphItem> added;     // sort_score descending
  std::list<TelegraphItem> modified;  // sort_score descending
  std::list<unsigned long> removed;   // in reported order, each id once
};

// A subscriber of the flashes (newscenter/Observer.h).
typedef ListSubscriber<ResponseTelegraphData> FlashSubscriber;

// (1 when the request failed at the transport, else 0; the page's flashes)
typedef boost::function<void(int, std::list<TelegraphItem>*)> TelegraphPageCallback;

class BRATHEON_EXPORT ITelegraphPublisher {
 public:
  virtual ~ITelegraphPublisher() = default;
  virtual void Subscribe(FlashSubscriber* subscriber) = 0;
  virtual void Unsubscribe(FlashSubscriber* subscriber) = 0;
  virtual void Refresh() = 0;
  virtual void RequestEarlierTelegraph(uint64_t last_time, const TelegraphPageCallback& callback) = 0;
};
