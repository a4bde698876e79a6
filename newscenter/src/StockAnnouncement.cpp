#include "newscenter/StockAnnouncement.h"

#include <QJsonArray>
#include <QJsonObject>

#include "network/Http.h"
#include "newscenter/NewsUrlBuilder.h"

using namespace newscenter;

CStockAnnouncement::CStockAnnouncement() : lifeline_(std::make_shared<Lifeline>()) {}

CStockAnnouncement::~CStockAnnouncement() { lifeline_->Cut(); }

void CStockAnnouncement::RequestStockAnnouncementList(std::wstring stock, int page, int rn) {
  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetStockNoticeUrl(
      stock, static_cast<unsigned int>(page), static_cast<unsigned int>(rn));
  if (url.empty()) return;
  LifelinePtr lifeline = lifeline_;
  GetAsyn(
      url,
      [this, lifeline, stock](bool ok, const char* data, unsigned long long size) {
        lifeline->Run([&] { OnAnswer(ok, data, size, stock); });
      },
      ParamMap(), 30);
}

void CStockAnnouncement::OnAnswer(bool ok, const char* data, unsigned long long size, const std::wstring& stock) {
  QJsonObject root;
  if (ReadAsyncReply(ok, data, size, logtext::kStockAnnouncement, &root) != ReplyStatus::Read) return;
  StockAnnouncement record;
  const QJsonValue list = root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list"));
  for (const QJsonValue& element : list.toArray()) {
    const QJsonObject object = element.toObject();
    StockAnnouncementEntry entry;
    entry.hashid = json::WString(object.value(QStringLiteral("hashid")));
    entry.url = json::WString(object.value(QStringLiteral("url")));
    entry.title = json::WString(object.value(QStringLiteral("title")));
    entry.brief = json::WString(object.value(QStringLiteral("brief")));
    entry.location = json::WString(object.value(QStringLiteral("location")));
    entry.publish_time = json::UInt64(object.value(QStringLiteral("publish_time")));
    record.list.push_back(std::move(entry));
  }
  record.stock = stock;
  SetDataAndNotify(std::move(record));
}
