/*
 * Requests a list of market news for a key and publishes it to the observers as one StockNewsInfo.
 * The request is stamped with the local clock, and the answer is read on the transport's thread.
 * Each published list replaces the one before; entries of successive requests are not joined here.
 */
#include "newscenter/StockNews.h"

#include <chrono>

#include <QJsonArray>
#include <QJsonObject>

#include "PublisherSupport.h"

using namespace newscenter;

CStockNews::CStockNews() : lifeline_(std::make_shared<Lifeline>()) {}

CStockNews::~CStockNews() { lifeline_->Cut(); }

void CStockNews::RequestStockNewsList(int type, std::wstring unique_key, unsigned long long last_time,
                                      int refresh_type, int rn) {
  // The client's own clock, whole seconds.
  const long long now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // The time goes out in whole seconds, the division dropping the rest: 1999 ms becomes 1. The URL
  // is empty for a type other than 1 or 2, and then nothing is sent.
  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetMarketListUrl(
      static_cast<unsigned int>(type), unique_key, last_time, static_cast<unsigned int>(refresh_type),
      static_cast<unsigned int>(rn), static_cast<unsigned long long>(now_ms / 1000));
  if (url.empty()) return;
  // The key is copied into the callback because the answer may come long after this call has
  // returned.
  GetAsynWhileAlive(url, lifeline_, [this, unique_key](bool ok, const char* data, unsigned long long size) {
    OnAnswer(ok, data, size, unique_key);
  });
}

void CStockNews::OnAnswer(bool ok, const char* data, unsigned long long size, const std::wstring& unique_key) {
  const reply::Reply answer = reply::Read(ok, data, size, logtext::kStockNews);
  const QJsonObject& root = answer.root;
  if (!answer.parsed()) return;
  StockNewsInfo info;
  info.unique_key = unique_key;
  // Here "data" is itself the array; if it is missing, an empty list is still published.
  for (const QJsonValue& element : root.value(QStringLiteral("data")).toArray()) {
    const QJsonObject object = element.toObject();
    StockNewsEntry entry;
    entry.id = reply::Text(object.value(QStringLiteral("id")));
    // The type and the column are read as decimal text, whereas the times below are read as JSON
    // numbers.
    entry.type = reply::DecimalTextInt(object.value(QStringLiteral("type")));
    entry.column_id = reply::DecimalTextInt(object.value(QStringLiteral("column_id")));
    entry.type_name = reply::Text(object.value(QStringLiteral("type_name")));
    entry.title = reply::Text(object.value(QStringLiteral("title")));
    entry.img = reply::Text(object.value(QStringLiteral("img")));
    entry.level = reply::Text(object.value(QStringLiteral("level")));
    entry.brief = reply::Text(object.value(QStringLiteral("brief")));
    entry.ctime = reply::UInt64(object.value(QStringLiteral("ctime")));
    entry.operation_time = reply::UInt64(object.value(QStringLiteral("operation_time")));
    entry.showurl = reply::Text(object.value(QStringLiteral("showurl")));
    info.list.push_back(std::move(entry));
  }
  SetDataAndNotify(std::move(info));
}
