#pragma once
// Pieces the publishers and subjects share: an answer that reaches its
// service object only while it lives, and the count request of the list
// publishers.
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>
#include <boost/function.hpp>

#include "network/Http.h"
#include "newscenter/NewsReply.h"
#include "newscenter/NewsUrlBuilder.h"
#include "newscenter/Observer.h"
#include "newscenter/Subscribers.h"

namespace newscenter {

constexpr unsigned int kRequestTimeoutSeconds = 30;

// GetAsyn with the usual 30 s; `on_answer` (the HttpResponseCallback
// arguments) runs on the transport's thread, and only while `life` says its
// owner is there.
template <class Handler>
void GetAsynWhileAlive(const std::wstring& url, const LifelinePtr& life, Handler on_answer) {
  GetAsyn(
      url,
      [life, on_answer](bool ok, const char* data, unsigned long long size) {
        life->Run([&] { on_answer(ok, data, size); });
      },
      ParamMap(), kRequestTimeoutSeconds);
}

// Asks the read and comment counts of `ids` (nothing when there are none);
// publish(counts) runs on the transport's thread while `life` says the
// publisher is there.
void RequestCounts(const std::vector<unsigned long>& ids, const LifelinePtr& life,
                   const boost::function<void(const CountInfoMap&)>& publish);

// RequestCounts that hands a copy to every subscriber.
template <class Subscriber>
void RequestCountsForSubscribers(const std::vector<unsigned long>& ids, const LifelinePtr& life,
                                 std::mutex& subscriber_mutex, Subscribers<Subscriber>& subscribers) {
  std::mutex* mutex = &subscriber_mutex;
  Subscribers<Subscriber>* list = &subscribers;
  RequestCounts(ids, life, [mutex, list](const CountInfoMap& counts) {
    std::lock_guard<std::recursive_mutex> order(list->order);
    list->Deliver(*mutex, [&](Subscriber* s) { s->OnUpdateCountInfo(counts); });
  });
}

// The entries of "data"."list" of a notice reply (announcements, land mines),
// in reply order: `key` is read into `key_field`, the other fields from keys
// of their own names.  No list, no entries.
template <class Entry>
std::list<Entry> ReadNoticeEntries(const QJsonObject& root, const QString& key, std::wstring Entry::*key_field) {
  std::list<Entry> entries;
  const QJsonValue list = root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list"));
  for (const QJsonValue& element : list.toArray()) {
    const QJsonObject object = element.toObject();
    Entry entry;
    entry.*key_field = reply::Text(object.value(key));
    entry.url = reply::Text(object.value(QStringLiteral("url")));
    entry.title = reply::Text(object.value(QStringLiteral("title")));
    entry.brief = reply::Text(object.value(QStringLiteral("brief")));
    entry.location = reply::Text(object.value(QStringLiteral("location")));
    entry.publish_time = reply::UInt64(object.value(QStringLiteral("publish_time")));
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace newscenter
