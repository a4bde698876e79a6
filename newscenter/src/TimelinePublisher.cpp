/*
 * Sends the three timeline requests, for the days with their counts, the events of a day and one
 * event, and turns each JSON reply into items for the caller. The methods share no state: each
 * builds a URL, starts an asynchronous GET and captures just the callback, not this, so an answer
 * does not need the publisher to be alive. The callback is run whether or not the reply parsed.
 */
#include "newscenter/TimelinePublisher.h"

#include <QJsonArray>
#include <QJsonObject>

#include "network/Http.h"
#include "newscenter/NewsReply.h"
#include "newscenter/NewsUrlBuilder.h"

using namespace newscenter;

namespace {

// Building a std::wstring from a null pointer is undefined, so a missing date becomes an empty
// one.
std::wstring OrEmpty(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

}  // namespace

void CTimelinePublisher::RequestReddot(const wchar_t* start_date, const wchar_t* end_date,
                                       TimelineReddotCallback callback) {
  const std::wstring url =
      CNewsUrlBuilder::GetInstance()->GetTimeAxisReddotUrl(OrEmpty(start_date), OrEmpty(end_date));
  GetAsyn(
      url,
      [callback](bool ok, const char* data, unsigned long long size) {
        std::list<TimelineReddot> days;
        const reply::Reply answer = reply::Read(ok, data, size, logtext::kRequestReddot);
        const QJsonObject& root = answer.root;
        if (answer.parsed()) {
          for (const QJsonValue& element : root.value(QStringLiteral("data")).toArray()) {
            const QJsonObject day = element.toObject();
            days.emplace_back(reply::Text(day.value(QStringLiteral("date"))),
                              static_cast<unsigned int>(reply::Int(day.value(QStringLiteral("nums")))));
          }
        }
        // days is empty when the reply did not parse or held no days. The list is local to this
        // lambda, so the pointer is good only during the call.
        if (callback) callback(&days);
      },
      ParamMap(), 30);
}

void CTimelinePublisher::RequestEventList(const wchar_t* date, TimelineEventListCallback callback) {
  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetTimeAxisListUrl(OrEmpty(date));
  GetAsyn(
      url,
      [callback](bool ok, const char* data, unsigned long long size) {
        std::list<TimelineEventItem> events;
        const reply::Reply answer = reply::Read(ok, data, size, logtext::kRequestEventList);
        const QJsonObject& root = answer.root;
        if (answer.parsed()) {
          for (const QJsonValue& element : root.value(QStringLiteral("data")).toArray()) {
            const QJsonObject object = element.toObject();
            TimelineEventItem item;
            item.id = reply::Int(object.value(QStringLiteral("id")));
            item.title = reply::Text(object.value(QStringLiteral("title")));
            // The list reply has its text under "brief", the detail reply below under "content";
            // both land in item.content.
            item.content = reply::Text(object.value(QStringLiteral("brief")));
            events.push_back(std::move(item));
          }
        }
        if (callback) callback(&events);
      },
      ParamMap(), 30);
}

void CTimelinePublisher::RequestEventDetail(unsigned int id, TimelineEventDetailCallback callback) {
  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetTimeAxisInfoUrl(id);
  GetAsyn(
      url,
      [callback](bool ok, const char* data, unsigned long long size) {
        // Keeps its defaults when the reply does not parse, and the callback gets it all the same.
        TimelineEventItem item;
        const reply::Reply answer = reply::Read(ok, data, size, logtext::kRequestEventDetail);
        const QJsonObject& root = answer.root;
        if (answer.parsed()) {
          const QJsonObject object = root.value(QStringLiteral("data")).toObject();
          item.id = reply::Int(object.value(QStringLiteral("id")));
          item.title = reply::Text(object.value(QStringLiteral("title")));
          item.content = reply::Text(object.value(QStringLiteral("content")));
        }
        if (callback) callback(&item);
      },
      ParamMap(), 30);
}
