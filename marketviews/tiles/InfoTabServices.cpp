/*
 * Builds the services the news tiles work with from the frame's own: the factories are passed on
 * as they are, while today's date and the opening of an article are wrapped in small functions.
 */
#include "marketviews/tiles/InfoTabServices.h"

#include "common/TimeUtils.h"
#include "widgets/web/CWebLocalView.h"

namespace stock {

InfoServices InfoServicesOf(const shell::Services& frame) {
  InfoServices s;
  s.flashes = frame.flashes;
  s.essence = frame.essence;
  s.stockNews = frame.stockNews;
  s.announcements = frame.announcements;
  s.unusualTrading = frame.unusualTrading;
  s.currentStock = frame.currentStock;
  s.quotes = frame.quotes;
  s.unusualEvents = frame.unusualEvents;
  s.today = [] { return static_cast<int>(common::GetCurrentServerDate()); };
  // Captures the frame's services by value, because the function is called long after the caller's
  // reference may have ended.
  s.openArticle = [frame](const QString& url, const QString& time, QWidget* anchor) {
    CWebLocalView::CreateWebLoaclView(frame, url, time, anchor);
  };
  s.openUrl = frame.openUrl;
  return s;
}

}  // namespace stock
