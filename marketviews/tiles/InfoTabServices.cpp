#include "marketviews/tiles/InfoTabServices.h"

#include <QDesktopServices>

#include "common/TimeUtils.h"
#include "newscenter/NewsCenter.h"
#include "stockmarket/StockMarket.h"
#include "stockmarket/StockUnusualEvent.h"
#include "usercenter/UserCenter.h"
#include "widgets/web/CWebLocalView.h"

namespace stock {

InfoServices FactoryInfoServices() {
  InfoServices s;
  s.flashes = [] { return GetTelegraphPublisher(); };
  s.essence = [] { return GetInformationEssence(); };
  s.stockNews = [] { return GetStockNews(); };
  s.announcements = [] { return GetStockAnnouncement(); };
  s.unusualTrading = [] { return GetStockUnusualTrading(); };
  s.currentStock = [] { return GetCurrentStock(); };
  s.quotes = [] { return GetSingleStockMarket(); };
  s.unusualEvents = [] { return GetStockUnusualEvent(); };
  s.today = [] { return static_cast<int>(common::GetCurrentServerDate()); };
  s.openArticle = [](const QString& url, const QString& time, QWidget* anchor) {
    shell::Services services;
    services.users = [] { return GetUserCenter(); };
    CWebLocalView::CreateWebLoaclView(services, url, time, anchor);
  };
  s.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return s;
}

QDateTime ChinaDateTime(std::uint64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::OffsetFromUTC, 8 * 3600);
}

}  // namespace stock
