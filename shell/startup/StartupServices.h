#pragma once
// What the start-up modules call outside the shell: the user centre, the
// market reference data, the portrait download, the system browser and the
// service's web site.  Looked up when needed (a service may be gone after
// its teardown); tests hand fakes.
#include <functional>

#include <QString>
#include <QUrl>

#include <cstdint>

#include "widgets/framework/ShellServices.h"

class IUserCenter;
class IStockCommon;

namespace startup {

struct Services {
  std::function<IUserCenter*()> users;
  std::function<IStockCommon*()> market;
  // Downloads `url` as a 72 x 72 portrait into the persistent picture
  // cache; `done` gets whether it came and its local file, on any thread.
  std::function<void(const QString& url, std::function<void(bool ok, const QString& path)> done)> loadPortrait;
  std::function<void(const QUrl& url)> openUrl;
  // The service's web site, without a trailing "/".
  std::function<QString()> webSite;
};

// Over the frame's services.
Services ServicesOf(const shell::Services& frame);

// The signed-in user's id through `services` (0 when there is no user centre).
uint32_t SignedInUid(const Services& services);

}  // namespace startup
