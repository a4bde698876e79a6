/*
 * Requests one page of a stock's announcements and publishes the parsed list to the observers. The
 * answer comes back on the transport's thread, where OnAnswer replaces the data only if the reply
 * was parsed; otherwise the previous data stays and nobody is notified.
 */
#include "newscenter/StockAnnouncement.h"

#include <QJsonObject>

#include "PublisherSupport.h"

using namespace newscenter;

CStockAnnouncement::CStockAnnouncement() : lifeline_(std::make_shared<Lifeline>()) {}

// Pending callbacks hold a bare this; cutting the lifeline keeps later answers from using it.
CStockAnnouncement::~CStockAnnouncement() { lifeline_->Cut(); }

void CStockAnnouncement::RequestStockAnnouncementList(std::wstring stock, int page, int rn) {
  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetStockNoticeUrl(
      stock, static_cast<unsigned int>(page), static_cast<unsigned int>(rn));
  if (url.empty()) return;
  GetAsynWhileAlive(url, lifeline_, [this, stock](bool ok, const char* data, unsigned long long size) {
    OnAnswer(ok, data, size, stock);
  });
}

void CStockAnnouncement::OnAnswer(bool ok, const char* data, unsigned long long size, const std::wstring& stock) {
  const reply::Reply answer = reply::Read(ok, data, size, logtext::kStockAnnouncement);
  const QJsonObject& root = answer.root;
  if (!answer.parsed()) return;
  StockAnnouncement record;
  record.list = ReadNoticeEntries(root, QStringLiteral("hashid"), &StockAnnouncementEntry::hashid);
  record.stock = stock;
  SetDataAndNotify(std::move(record));
}
