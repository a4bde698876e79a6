/*
 * Supplies a stock's land mine notices for a range of dates, from a cache of earlier replies where
 * possible and otherwise from the server. A request first publishes an empty record, then either
 * filters a cached range or sends a request whose answer is merged into the cache and published.
 * data_mutex_ guards both the cache and the current data, because answers arrive on the
 * transport's thread.
 */
#include "newscenter/StockLandMine.h"

#include <limits>

#include <QJsonObject>

#include "PublisherSupport.h"
#include "common/MarketStatus.h"
#include "common/TimeUtils.h"

using namespace newscenter;

namespace {

long long T0(unsigned long date) { return common::DateToTime(date, 0, 0, 0); }
long long T1(unsigned long date) { return common::DateToTime(date, 23, 59, 59); }

// Clamped so that a huge unsigned time cannot turn negative and pass for a very old notice.
long long AsTime(unsigned long long publish_time) {
  const unsigned long long max = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  return static_cast<long long>(publish_time > max ? max : publish_time);
}

}  // namespace

CStockLandMine::CStockLandMine() : lifeline_(std::make_shared<Lifeline>()) {}

CStockLandMine::~CStockLandMine() { lifeline_->Cut(); }

void CStockLandMine::RequestStockLandMineList(std::wstring stock, unsigned long start_date, unsigned long end_date) {
  // Published before any check, so observers drop the previous stock's notices even when the
  // request is then refused or fails.
  StockLandMine empty;
  empty.stock = stock;
  SetDataAndNotify(std::move(empty));

  if (stock.empty()) return;
  if (stock::CheckSymbol(stock.c_str()) == stock::kIndexSymbol) return;  // indexes have no notices
  // Today is fixed here, once: the request and the cache merge must cover the same range.
  const unsigned long end = end_date != 0 ? end_date : common::GetCurrentServerDate();
  if (start_date == 0 || start_date > end) return;

  bool cached = false;
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    for (const StockLandMineRange& range : cache_) {
      if (range.stock != stock) continue;
      // Only a range that covers the whole request will do; a partial overlap goes to the server.
      if (range.start_date <= start_date && end <= range.end_date) {
        StockLandMine record;
        record.stock = stock;
        const long long from = T0(start_date), to = T1(end);
        for (const StockLandMineEntry& entry : range.list) {
          const long long t = AsTime(entry.publish_time);
          if (from <= t && t <= to) record.list.push_back(entry);
        }
        data_ = std::move(record);
        cached = true;
      }
      // The cache holds at most one range per stock, so the search ends at the first match.
      break;
    }
  }
  // Notified after the lock is released, so an observer may read the data back without meeting a
  // held mutex.
  if (cached) {
    Notify();
    return;
  }

  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetStockLandMineUrl(stock, start_date, end);
  if (url.empty()) return;
  GetAsynWhileAlive(url, lifeline_,
                    [this, stock, start_date, end](bool ok, const char* data, unsigned long long size) {
                      OnAnswer(ok, data, size, stock, start_date, end);
                    });
}

void CStockLandMine::OnAnswer(bool ok, const char* data, unsigned long long size, const std::wstring& stock,
                              unsigned long start_date, unsigned long end_date) {
  const reply::Reply answer = reply::Read(ok, data, size, logtext::kStockLandMine);
  const QJsonObject& root = answer.root;
  if (!answer.parsed()) return;
  StockLandMine record;
  record.list = ReadNoticeEntries(root, QStringLiteral("id"), &StockLandMineEntry::id);
  record.stock = stock;
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    // Merged first, since the move below empties the record.
    MergeIntoCache(start_date, end_date, record);
    data_ = std::move(record);
  }
  Notify();
}

void CStockLandMine::MergeIntoCache(unsigned long start, unsigned long end, const StockLandMine& record) {
  // An empty reply is not cached, so the same range is requested again next time.
  if (record.stock.empty() || record.list.empty()) return;
  for (StockLandMineRange& range : cache_) {
    if (range.stock != record.stock) continue;
    const unsigned long s = range.start_date, e = range.end_date;
    // The reply covers the cached range entirely and replaces it.
    if (start <= s && end >= e) {
      range.start_date = start;
      range.end_date = end;
      range.list = record.list;
    } else if (start < s && s < end && end < e) {
      // Reaches before the range: the older notices go to the back.
      const long long from = T0(start), to = T0(s);
      // With days 10 to 20 cached and a reply for 5 to 15, only notices from day 5 up to the start
      // of day 10 are added; the rest are already there. The range becomes 5 to 20.
      for (const StockLandMineEntry& entry : record.list) {
        const long long t = AsTime(entry.publish_time);
        if (from <= t && t < to) range.list.push_back(entry);
      }
      range.start_date = start;
    } else if (s < start && start < e && e < end) {
      // Reaches past the range: the newer notices go to the front, in reply order.
      const long long from = T1(e), to = T1(end);
      std::list<StockLandMineEntry> newer;
      for (const StockLandMineEntry& entry : record.list) {
        const long long t = AsTime(entry.publish_time);
        if (from < t && t <= to) newer.push_back(entry);
      }
      range.list.splice(range.list.begin(), newer);
      range.end_date = end;
    }
    // A reply inside the range, apart from it, or sharing just one edge day leaves the cache as it
    // is.
    return;
  }
  // The front holds the stocks added first; widening a range does not move it back.
  if (cache_.size() >= kMaxRanges) {
    for (std::size_t i = 0; i < kEvictedRanges && !cache_.empty(); ++i) cache_.pop_front();
  }
  StockLandMineRange range;
  range.stock = record.stock;
  range.start_date = start;
  range.end_date = end;
  range.list = record.list;
  cache_.push_back(std::move(range));
}
