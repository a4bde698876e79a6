#pragma once
// The services the news tiles and the per-stock information tabs call, in
// one struct.  Members are functions: a service is made on first use and is
// gone (null) after its teardown, so each is looked up when it is needed.
// InfoServicesOf() takes them from the frame's services; tests hand in fakes.
#include <cstdint>
#include <functional>

#include <QString>
#include <QUrl>

#include "marketviews/Export.h"
#include "widgets/framework/ShellServices.h"

class QWidget;
class ITelegraphPublisher;
class IInformationEssence;
class IStockNews;
class IStockAnnouncement;
class IStockUnusualTrading;
class ICurrentStock;
class ISingleStockMarket;
class IStockUnusualEvent;

namespace stock {

struct CHARVELLA_EXPORT InfoServices {
  std::function<ITelegraphPublisher*()> flashes = [] { return static_cast<ITelegraphPublisher*>(nullptr); };
  std::function<IInformationEssence*()> essence = [] { return static_cast<IInformationEssence*>(nullptr); };
  std::function<IStockNews*()> stockNews = [] { return static_cast<IStockNews*>(nullptr); };
  std::function<IStockAnnouncement*()> announcements = [] { return static_cast<IStockAnnouncement*>(nullptr); };
  std::function<IStockUnusualTrading*()> unusualTrading = [] { return static_cast<IStockUnusualTrading*>(nullptr); };
  std::function<ICurrentStock*()> currentStock = [] { return static_cast<ICurrentStock*>(nullptr); };
  std::function<ISingleStockMarket*()> quotes = [] { return static_cast<ISingleStockMarket*>(nullptr); };
  std::function<IStockUnusualEvent*()> unusualEvents = [] { return static_cast<IStockUnusualEvent*>(nullptr); };
  // Today's server date, yyyymmdd (China time).
  std::function<int()> today = [] { return 0; };
  // The article window with a page and the title bar's time, placed on the
  // screen of `anchor`.
  std::function<void(const QString& url, const QString& time, QWidget* anchor)> openArticle =
      [](const QString&, const QString&, QWidget*) {};
  // Hands an address to the desktop (the system browser); only http and
  // https addresses ever reach it.
  std::function<void(const QUrl& url)> openUrl = [](const QUrl&) {};
};

// Over the frame's services: the news and market data services, the article
// window and the desktop's URL handler.
CHARVELLA_EXPORT InfoServices InfoServicesOf(const shell::Services& frame);

}  // namespace stock
