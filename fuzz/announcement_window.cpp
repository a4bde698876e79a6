// The announcement window's content: announcements of any texts, times and
// addresses; each opened in turn and its document link pressed.  Only a web
// address (http or https with a host) may reach the opener, and no picture
// or link of the server's may show in the window.
//
// Input: fuzz::Bytes.
#include <cstddef>
#include <cstdint>
#include <list>

#include <QUrl>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "MarketRecords.h"
#include "RichTextCheck.h"
#include "marketviews/tiles/StockAnnouncementDetail.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  fuzz::Bytes in(data, size);
  stock::InfoServices services;
  QList<QUrl> opened;
  services.openUrl = [&opened](const QUrl& url) { opened << url; };
  CStockAnouncementContentWidget content(nullptr, services);
  std::list<StockAnnouncementEntry> entries(in.Below(8));
  for (StockAnnouncementEntry& e : entries) {
    e.hashid = fuzz::WideText(in, 8);
    e.url = fuzz::WideText(in, 96);
    e.title = fuzz::WideText(in, 96);
    e.brief = fuzz::WideText(in, 64);
    e.publish_time = in.Take<uint64_t>();
  }
  const std::wstring hash = fuzz::WideText(in, 8);
  content.SetContent(L"sh600000", hash, entries);
  for (int row = -1; row <= static_cast<int>(entries.size()); ++row) {
    content.SelectAnnouncement(row);
    content.OnClickCheckFile();
    fuzz::Expect(fuzz::WidgetsClean(&content, {}));
  }
  for (const QUrl& url : opened) {
    const QString scheme = url.scheme().toLower();
    fuzz::Expect(url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty());
  }
  fuzz::RunPosted();
  return 0;
}
