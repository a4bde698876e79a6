#pragma once
// The time axis: days with big events, the events of a day, one event's text.
#include <list>
#include <string>
#include <utility>

#include <boost/function.hpp>

#include "newscenter/Export.h"

struct TimelineEventItem {
  int id = 0;
  std::wstring title;
  std::wstring content;
};

// A day as the server writes it, and its number of events.
typedef std::pair<std::wstring, unsigned int> TimelineReddot;

// Callbacks run on a transport thread; the pointer is valid during the call only.
typedef boost::function<void(std::list<TimelineReddot>*)> TimelineReddotCallback;
typedef boost::function<void(std::list<TimelineEventItem>*)> TimelineEventListCallback;
typedef boost::function<void(TimelineEventItem*)> TimelineEventDetailCallback;

class BRATHEON_EXPORT ITimelinePublisher {
 public:
  // Dates as "yyyyMMdd".
  virtual void RequestReddot(const wchar_t* start_date, const wchar_t* end_date, TimelineReddotCallback callback) = 0;
  virtual void RequestEventList(const wchar_t* date, TimelineEventListCallback callback) = 0;
  virtual void RequestEventDetail(unsigned int id, TimelineEventDetailCallback callback) = 0;
};

// Stateless: every call is one request whose answer goes to its callback.
class CTimelinePublisher : public ITimelinePublisher {
 public:
  void RequestReddot(const wchar_t* start_date, const wchar_t* end_date, TimelineReddotCallback callback) override;
  void RequestEventList(const wchar_t* date, TimelineEventListCallback callback) override;
  void RequestEventDetail(unsigned int id, TimelineEventDetailCallback callback) override;
  virtual ~CTimelinePublisher() = default;
};
