/*
 * Each accessor looks at its stored function on every call and uses the standard service when that
 * is empty, so no setup is needed before first use.
 */
#include "Services.h"

#include "newscenter/NewsCenter.h"

namespace reference {
namespace {
std::function<IExclusivePublisher*()> g_exclusive;
std::function<ICommonPublisher*()> g_counts;
ImageLoader g_images;
}  // namespace

IExclusivePublisher* Exclusive() { return g_exclusive ? g_exclusive() : GetExclusivePublisher(); }
ICommonPublisher* Counts() { return g_counts ? g_counts() : GetCommonPublisher(); }

void LoadImage(const QString& url, int width, int height, const ImageProcessCache::Callback2& callback,
               AdditionalInfo info) {
  if (g_images) {
    g_images(url, width, height, callback, info);
  } else {
    ImageProcessCache::Instance()->AsynImageCache2(url, width, height, callback, info);
  }
}

// Replaces all three together, without a lock: call it while no other thread uses these services.
void SetServicesForTest(std::function<IExclusivePublisher*()> exclusive, std::function<ICommonPublisher*()> counts,
                        ImageLoader images) {
  g_exclusive = std::move(exclusive);
  g_counts = std::move(counts);
  g_images = std::move(images);
}

}  // namespace reference
