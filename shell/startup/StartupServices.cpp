/*
 * Adapts the frame's services to the set the start-up modules call, as functions that look things
 * up when invoked.
 */
#include "startup/StartupServices.h"

#include "qtservices/ServiceHosts.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/PictureControl.h"

namespace startup {

Services ServicesOf(const shell::Services& frame) {
  Services services;
  services.users = frame.users;
  services.market = frame.stockCommon;
  services.loadPortrait = [](const QString& url, std::function<void(bool, const QString&)> done) {
    PictureControl::CreatePictureCacheAsyn(
        "Portrait", url, 72, 72, [done](bool ok, const QString& path) { done(ok, path); }, true);
  };
  services.openUrl = frame.openUrl;
  // Read at each call; a home page ending in two slashes loses both.
  services.webSite = [] {
    QString home = QString::fromStdWString(lumisk::ServiceHosts::HomePage());
    while (home.endsWith('/')) home.chop(1);
    return home;
  };
  return services;
}

uint32_t SignedInUid(const Services& services) {
  // An unset function is not called, as that would throw.
  IUserCenter* users = services.users ? services.users() : nullptr;
  return users ? users->GetUid() : 0;
}

}  // namespace startup
