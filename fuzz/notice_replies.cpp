// The announcement-list and land-mine replies of a stock, read by the
// subjects' own answer handlers: the notice entries, and the land mines'
// cache of date ranges that later requests are served from.
//
// Input: replies separated by fuzz::kPartSeparator.  Each begins with a line
// "<stock> <start yyyymmdd> <end yyyymmdd>" (what was asked); the rest is the
// body, given to the announcements and then to the land mines.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzInput.h"
#include "newscenter/StockAnnouncement.h"
#include "newscenter/StockLandMine.h"

namespace {

template <class Record>
class Count : public IUpdate1<Record> {
 public:
  void OnUpdate(const Record& record) override {
    for (const auto& entry : record.list) size_ += entry.title.size();
    ++records_;
  }
  std::size_t records_ = 0;
  std::size_t size_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CStockAnnouncement announcements;
  CStockLandMine land_mines;
  Count<StockAnnouncement> seen_announcements;
  Count<StockLandMine> seen_land_mines;
  announcements.Attach(&seen_announcements);
  land_mines.Attach(&seen_land_mines);
  for (const std::string& part : fuzz::SplitParts(data, size, 24)) {
    const std::size_t line_end = part.find('\n');
    const std::string head = part.substr(0, line_end);
    const std::string body = line_end == std::string::npos ? std::string() : part.substr(line_end + 1);
    std::istringstream fields(head);
    std::string stock;
    unsigned long start = 0, end = 0;
    fields >> stock >> start >> end;
    const std::wstring symbol(stock.begin(), stock.end());
    announcements.OnAnswer(true, body.data(), body.size(), symbol);
    land_mines.OnAnswer(true, body.data(), body.size(), symbol, start, end);
  }
  announcements.Detach(&seen_announcements);
  land_mines.Detach(&seen_land_mines);
  return 0;
}
