#pragma once

#include <functional>

#include <QString>

#include "qtservices/ImageProcessCache.h"

class IExclusivePublisher;
class ICommonPublisher;

// The services the internal-reference page calls: the news service's
// exclusive-column and count publishers and the image cache, unless a test
// put others in.
namespace reference {

typedef std::function<void(const QString& url, int width, int height, const ImageProcessCache::Callback2& callback,
                           AdditionalInfo info)>
    ImageLoader;

IExclusivePublisher* Exclusive();
ICommonPublisher* Counts();
void LoadImage(const QString& url, int width, int height, const ImageProcessCache::Callback2& callback,
               AdditionalInfo info);
// Null functions restore the services' own.
void SetServicesForTest(std::function<IExclusivePublisher*()> exclusive, std::function<ICommonPublisher*()> counts,
                        ImageLoader images);

}  // namespace reference
