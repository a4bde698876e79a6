#include "startup/StartupServices.h"

#include <QDesktopServices>

#include "qtservices/ServiceHosts.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/PictureControl.h"

namespace startup {

Services FactoryServices() {
  Services services;
  services.users = [] { return GetUserCenter(); };
  services.market = [] { return GetStockCommon(); };
  services.loadPortrait = [](const QString& url, std::function<void(bool, const QString&)> done) {
    PictureControl::CreatePictureCacheAsyn(
        "Portrait", url, 72, 72, [done](bool ok, const QString& path) { done(ok, path); }, true);
  };
  services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  services.webSite = [] {
    QString home = QString::fromStdWString(lumisk::ServiceHosts::HomePage());
    while (home.endsWith('/')) home.chop(1);
    return home;
  };
  return services;
}

uint32_t SignedInUid(const Services& services) {
  IUserCenter* users = services.users ? services.users() : nullptr;
  return users ? users->GetUid() : 0;
}

}  // namespace startup
