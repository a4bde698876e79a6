// The live news world of the telegraph roll, the depth articles and the
// exclusive columns.  It starts from generated data (the service's seed) and
// changes over time: a new telegraph every `period` seconds (--news-period,
// default 60), scaled like the client's polling periods by QUORVANE_TIME_SCALE,
// and whatever tests script through /__control/news/...  Every change
// is an operation with its `operation_time` (milliseconds, strictly rising)
// in one of two streams: the roll (telegraphs) and inform-modify (articles).
//
// Control routes (JSON bodies):
//   POST /__control/news/telegraph  {"operation":"add|modify|hidden|show|del","id":N,
//                                    "content":"..","sort_score":S,...}
//   POST /__control/news/article    {"operation":..,"id":N,"column_id":C (0: depth),
//                                    "type":2|3,"title":"..","sort_score":S,"is_top":0|1}
//   POST /__control/news/script     {"stream":"roll|inform","entries":[{...},...]}
//        entries as the client receives them; a missing operation_time is assigned
//   POST /__control/news/config     {"period":S,"roll_page":N,"inform_page":N,"depth_page":N,
//                                    "banners":[{"title":..,"img":..,"jump":..}]}
//   POST /__control/news/reset      back to the generated start (at the current clock)
// Each answers {"errno":0,"data":{...}}; the operation routes give the id and
// operation_time they used.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Service.h"
#include "account/Comments.h"
#include "news/ReadCounts.h"

namespace localservice {

namespace {

// Seed and ColumnList both number the columns from 1 up to this count. Number 0 is left out
// because a column_id of 0 marks a depth article.
constexpr int kColumns = 3;


// The client's timing hook, read the same way: a positive factor, else 1.
double TimeScale() {
  const char* text = std::getenv("QUORVANE_TIME_SCALE");
  if (!text || !*text) return 1.0;
  char* end = nullptr;
  // Trailing text voids the whole value: "0.5" gives 0.5, but "0.5x" leaves `end` on the x and
  // gives 1.0, as do zero and negative numbers.
  const double scale = std::strtod(text, &end);
  return (end && *end == '\0' && scale > 0) ? scale : 1.0;
}

// Paces the generated telegraphs. It is monotonic, so setting the wall clock neither stalls them
// nor releases a burst; the times inside the records come from service_.Now() instead.
typedef std::chrono::steady_clock Clock;

// Takes decimal digits only. An empty text, a sign, a space or a number beyond 64 bits gives
// `fallback`, so a malformed query parameter acts like a missing one.
uint64_t ToU64(const std::string& text, uint64_t fallback) {
  if (text.empty()) return fallback;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    const uint64_t next = v * 10 + static_cast<uint64_t>(c - '0');
    // A sum that wrapped no longer divides back to v. For "18446744073709551616" the last step has
    // v = 1844674407370955161 and wraps to 0, and 0 / 10 differs from v.
    if (next / 10 != v) return fallback;
    v = next;
  }
  return v;
}

// Only a JSON number counts: a missing key or a number written as a string gives `fallback`. A
// fraction is cut off toward zero.
int64_t Num(const QJsonObject& o, const char* key, int64_t fallback) {
  const QJsonValue v = o.value(Q(key));
  return v.isDouble() ? static_cast<int64_t>(v.toDouble()) : fallback;
}

// An item's comment count is the comment store's at the time of the answer
// (a record that names its own, as a test may script it, keeps that).
QJsonObject Counted(QJsonObject info) {
  const int64_t id = Num(info, "id", 0);
  // CommentCount takes a 32-bit id, so the range is checked before the cast; a larger id would
  // otherwise be cut down to that of another item. `info` is a copy, so the stored record never
  // gains a count that would go stale.
  if (!info.contains(QStringLiteral("comment_num")) && id > 0 && id <= 0xFFFFFFFFll)
    info.insert("comment_num", static_cast<double>(CommentCount(static_cast<uint32_t>(id))));
  return info;
}

// The same for the record an operation carries.
QJsonObject CountedOperation(QJsonObject entry) {
  const QJsonObject info = entry.value("info").toObject();
  // An operation scripted without a record goes out as it came, instead of gaining an `info` with
  // nothing but a count in it.
  if (!info.isEmpty()) entry.insert("info", Counted(info));
  return entry;
}

// A hidden item stays in its map with `live` false, so that a later "show" or "modify" can find it
// and bring it back; "del" erases it.
struct Item {
  QJsonObject info;  // as the client receives it
  bool live = true;
};

// An operation of a stream.
struct Entry {
  // Copy of the operation_time in `json`, held as an integer so that After and Push can search the
  // stream without reading JSON.
  uint64_t time = 0;
  QJsonObject json;
};

// Holds the current records (the two item maps) beside the history of changes to them (the two
// streams). First loads and older pages are read from the maps through Newest, while polls for
// changes are read from a stream through After. A control operation therefore has to update both:
// the map first, then the stream through Push. No thread drives the generated telegraphs; the read
// routes call Advance before they answer. The private helpers that touch members take no lock and
// rely on the caller holding mutex_.
class LiveNews {
 public:
  explicit LiveNews(Service& service) : service_(service) {
    // Set before Seed, which uses the period to time the first generated telegraph. An option of 0
    // turns generation off.
    period_ = static_cast<int>(ToU64(service.Option("news-period", "60"), 60));
    std::lock_guard<std::mutex> lock(mutex_);
    Seed();
  }

  // `last_time` has two units here. With refresh_type 1 it is a sort_score in seconds and pages
  // back through the records; otherwise it is an operation_time in milliseconds and asks for what
  // changed since. Zero means a first load, whatever the refresh_type.
  void Roll(const Call& call, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    Advance();
    const uint64_t last_time = ToU64(call.Param("last_time"), 0);
    const int refresh_type = static_cast<int>(ToU64(call.Param("refresh_type"), 0));
    const size_t rn = static_cast<size_t>(ToU64(call.Param("rn"), 15));
    QJsonArray list;
    if (refresh_type == 1 && last_time != 0) {
      // Earlier flashes: below the given time (seconds).
      for (const Item* item : Newest(telegraphs_, [&](const Item& i) { return Score(i) < last_time; }, rn)) {
        list.append(AsOperation(Counted(item->info), "add", -1, op_clock_));
      }
    } else if (last_time == 0) {
      // First load: the newest flashes, positioned at the head of the stream.
      for (const Item* item : Newest(telegraphs_, [](const Item&) { return true; }, rn)) {
        // Each row is stamped with op_clock_, not with the time it was added. A client that sends
        // this stamp back as last_time gets just the operations after this answer, since
        // NextOpTime goes at least one above it.
        list.append(AsOperation(Counted(item->info), "add", -1, op_clock_));
      }
    } else {
      // Comes oldest first, so a client further behind than one page can go on from the last
      // operation_time it received.
      for (const QJsonObject& e : After(roll_, last_time, roll_page_)) list.append(CountedOperation(e));
    }
    QJsonObject data;
    data.insert("list", list);
    Reply(res, data);
  }

  // The first page holds the pinned articles, then one page of ordinary ones, and the banners.
  // Later pages hold ordinary articles only, so a pinned one is not sent again.
  void Depth(const Call& call, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    Advance();
    const uint64_t last_time = ToU64(call.Param("last_time"), 0);
    const int refresh_type = static_cast<int>(ToU64(call.Param("refresh_type"), 0));
    const bool after_stickies = call.Param("last_is_stickies") == "1";
    auto depth = [](const Item& i) { return Num(i.info, "column_id", 0) == 0; };
    QJsonArray list;
    QJsonObject data;
    if (refresh_type == 0) {
      // Pinned articles do not count against depth_page_; they have their own limit of 1000.
      for (const Item* item : Newest(articles_, [&](const Item& i) { return depth(i) && IsTop(i); }, 1000)) {
        list.append(Counted(item->info));
      }
      for (const Item* item : Newest(articles_, [&](const Item& i) { return depth(i) && !IsTop(i); }, depth_page_)) {
        list.append(Counted(item->info));
      }
      QJsonArray banners;
      for (const QJsonObject& b : banners_) banners.append(b);
      data.insert("banner", banners);
    } else {
      auto older = [&](const Item& i) {
        // A pinned row's score says nothing about how far the ordinary list was read. The oldest
        // seeded pinned article lies 10800 s back, and using that as the limit would skip the five
        // ordinary ones seeded between 1800 and 9599 s back. With last_is_stickies the page
        // therefore starts at the newest.
        return depth(i) && !IsTop(i) && (after_stickies || last_time == 0 || Score(i) < last_time);
      };
      for (const Item* item : Newest(articles_, older, depth_page_)) list.append(Counted(item->info));
    }
    data.insert("list", list);
    Reply(res, data);
  }

  void InformModify(const Call& call, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    Advance();
    const uint64_t last_time = ToU64(call.Param("last_time"), 0);
    QJsonArray list;
    // An operation at exactly last_time is left out, and a last_time of 0 reads from the start of
    // the stream. The stream is empty after seeding, so the generated articles reach a client
    // through the lists only.
    for (const QJsonObject& e : After(inform_, last_time, inform_page_)) list.append(CountedOperation(e));
    Reply(res, list);
  }

  // Takes no lock, because the answer is built from constants and reads no member.
  void ColumnList(const Call&, httplib::Response& res) {
    QJsonArray columns;
    for (int c = 1; c <= kColumns; ++c) {
      QJsonObject column;
      column.insert("column_id", c);
      column.insert("title", QString::fromUtf8("独家专栏 %1").arg(c));
      column.insert("unread_pic", QString("http://127.0.0.1/pic/unread_%1.png").arg(c));
      column.insert("frontpage_pic", QString("http://127.0.0.1/pic/front_%1.png").arg(c));
      column.insert("calendar_pic", QString("http://127.0.0.1/pic/calendar_%1.png").arg(c));
      // Six hex digits, padded with zeros. Each column adds 0x11 to all three colour bytes: column
      // 1 gives #4477aa and column 3 gives #6699cc. No byte carries into the next up to 3.
      column.insert("calendar_color", QString("#%1").arg(0x336699 + c * 0x111111, 6, 16, QChar('0')));
      column.insert("neican_pic", QString("http://127.0.0.1/pic/neican_%1.png").arg(c));
      columns.append(column);
    }
    QJsonObject data;
    data.insert("column_list", columns);
    ReplyData(res, data);
  }

  void ColumnArticles(const Call& call, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    Advance();
    const int64_t column = static_cast<int64_t>(ToU64(call.Param("column_id"), 0));
    const uint64_t last_time = ToU64(call.Param("last_time"), 0);
    const bool earlier = call.Param("refresh_type") == "1" && last_time != 0;
    const size_t rn = static_cast<size_t>(ToU64(call.Param("rn"), 15));
    auto in_column = [&](const Item& i) {
      // Column 0 is refused here, so a missing or malformed column_id gives an empty list and not
      // the depth articles.
      return column != 0 && Num(i.info, "column_id", 0) == column && (!earlier || Score(i) < last_time);
    };
    QJsonArray list;
    for (const Item* item : Newest(articles_, in_column, rn)) list.append(Counted(item->info));
    QJsonObject data;
    data.insert("list", list);
    ReplyData(res, data);
  }

  // --- control -------------------------------------------------------------

  void ControlTelegraph(const Call& call, httplib::Response& res) {
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string op = body.value("operation").toString().toStdString();
    int id = static_cast<int>(Num(body, "id", 0));
    if (op == "add") {
      // An id of 0 or none takes the next generated one. A given id that is already in use
      // replaces that record.
      if (id == 0) id = next_telegraph_id_++;
      QJsonObject info = Telegraph(id, static_cast<int64_t>(Num(body, "sort_score", service_.Now())),
                                   body.value("content").toString(QString::fromUtf8("新电报 %1").arg(id)));
      // Comes after the generated fields so that the request's own values win, and before the
      // record is stored so that the map and the stream carry the same one.
      Override(info, body);
      telegraphs_[id] = Item{info, true};
      Answer(res, id, Push(roll_, AsOperation(info, "add", -1, NextOpTime())));
      return;
    }
    auto found = telegraphs_.find(id);
    if (found == telegraphs_.end()) {
      ReplyError(res, kBadRequest, "no such telegraph");
      return;
    }
    // Change leaves the item as it was when it does not know the operation, so a refused request
    // alters neither the record nor the stream.
    if (!Change(found->second, body, op)) {
      ReplyError(res, kBadRequest, "bad operation");
      return;
    }
    // A copy, since the erase below destroys the item while the "del" operation still has to carry
    // its last state.
    const QJsonObject info = found->second.info;
    if (op == "del") telegraphs_.erase(found);
    Answer(res, id, Push(roll_, AsOperation(info, op.c_str(), -1, NextOpTime())));
  }

  void ControlArticle(const Call& call, httplib::Response& res) {
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string op = body.value("operation").toString().toStdString();
    int id = static_cast<int>(Num(body, "id", 0));
    if (op == "add") {
      if (id == 0) id = next_article_id_++;
      QJsonObject info = Article(id, static_cast<int>(Num(body, "column_id", 0)),
                                 static_cast<int>(Num(body, "type", 2)),
                                 static_cast<int64_t>(Num(body, "sort_score", service_.Now())),
                                 Num(body, "is_top", 0) != 0);
      Override(info, body);
      articles_[id] = Item{info, true};
      // A new article shows in the lists; the stream carries it as "show".
      Answer(res, id, Push(inform_, AsOperation(info, "show", Num(info, "type", 2), NextOpTime())));
      return;
    }
    auto found = articles_.find(id);
    if (found == articles_.end()) {
      ReplyError(res, kBadRequest, "no such article");
      return;
    }
    if (!Change(found->second, body, op)) {
      ReplyError(res, kBadRequest, "bad operation");
      return;
    }
    const QJsonObject info = found->second.info;
    if (op == "del") articles_.erase(found);
    Answer(res, id, Push(inform_, AsOperation(info, op.c_str(), Num(info, "type", 2), NextOpTime())));
  }

  void ControlScript(const Call& call, httplib::Response& res) {
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
    std::lock_guard<std::mutex> lock(mutex_);
    // Any stream name other than "roll", or none, selects the inform stream and the articles.
    const bool roll = body.value("stream").toString() == QLatin1String("roll");
    std::vector<Entry>& stream = roll ? roll_ : inform_;
    std::map<int, Item>& items = roll ? telegraphs_ : articles_;
    QJsonArray times;
    for (const QJsonValue& v : body.value("entries").toArray()) {
      QJsonObject entry = v.toObject();
      if (!entry.value("operation_time").isDouble()) {
        entry.insert("operation_time", static_cast<double>(NextOpTime()));
      }
      const uint64_t time = static_cast<uint64_t>(Num(entry, "operation_time", 0));
      // Lifts the clock over a scripted time so that times assigned later still rise: after an
      // entry at 9000 on a clock of 5000, the next assigned time is at least 9001. A scripted time
      // below the clock leaves it alone, and Push files the entry further back.
      op_clock_ = std::max(op_clock_, time);
      const QJsonObject info = entry.value("info").toObject();
      const int id = static_cast<int>(Num(entry, "id", 0));
      const std::string op = entry.value("operation").toString().toStdString();
      if (op == "add" || op == "show" || op == "modify") {
        // The scripted record replaces the stored one whole, with no merging of fields as in
        // Change. Without an `info` the entry goes to the stream and the map keeps what it had.
        if (!info.isEmpty()) items[id] = Item{info, true};
      } else if (op == "hidden") {
        auto found = items.find(id);
        if (found != items.end()) found->second.live = false;
      } else if (op == "del") {
        items.erase(id);
      }
      // Pushed even if its id is unknown or its operation is none of the above, so a test can send
      // a client operations that match no stored item.
      times.append(static_cast<double>(Push(stream, entry)));
    }
    QJsonObject data;
    data.insert("operation_times", times);
    ReplyData(res, data);
  }

  void ControlConfig(const Call& call, httplib::Response& res) {
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
    std::lock_guard<std::mutex> lock(mutex_);
    if (body.contains("period")) {
      // A period of 0, or a negative one raised to 0, stops the generated telegraphs. The next one
      // is timed afresh from now, so time spent under the old period brings none.
      period_ = static_cast<int>(std::max<int64_t>(0, Num(body, "period", 0)));
      next_auto_ = Clock::now() + Period();
    }
    // A page size that is not given keeps its present value. The minimum is 1, because an empty
    // page would give a polling client no later time to go on from.
    roll_page_ = static_cast<size_t>(std::max<int64_t>(1, Num(body, "roll_page", static_cast<int64_t>(roll_page_))));
    inform_page_ =
        static_cast<size_t>(std::max<int64_t>(1, Num(body, "inform_page", static_cast<int64_t>(inform_page_))));
    depth_page_ = static_cast<size_t>(std::max<int64_t>(1, Num(body, "depth_page", static_cast<int64_t>(depth_page_))));
    if (body.contains("banners")) {
      // The new list replaces the old one, so an empty array removes all banners.
      banners_.clear();
      for (const QJsonValue& b : body.value("banners").toArray()) banners_.push_back(b.toObject());
    }
    QJsonObject data;
    data.insert("period", period_);
    data.insert("op_clock", static_cast<double>(op_clock_));
    ReplyData(res, data);
  }

  void ControlReset(const Call&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Seed leaves the period and the page sizes alone, so what the config route set for them
    // outlives a reset; banners go back to the generated ones.
    Seed();
    ReplyData(res, QJsonObject());
  }

 private:
  static bool IsTop(const Item& i) { return Num(i.info, "is_top", 0) != 0; }
  // An item without a sort_score counts as 0 and sorts last.
  static uint64_t Score(const Item& i) { return static_cast<uint64_t>(Num(i.info, "sort_score", 0)); }

  // Live items passing `keep`, newest first, at most `count`.
  template <class Keep>
  static std::vector<const Item*> Newest(const std::map<int, Item>& items, Keep keep, size_t count) {
    // The pointers lead into the map itself, so they hold only while the caller keeps mutex_ and
    // erases nothing.
    std::vector<const Item*> out;
    for (const auto& entry : items) {
      if (entry.second.live && keep(entry.second)) out.push_back(&entry.second);
    }
    // The map is walked by rising id and the sort is stable, so items with equal scores stay in id
    // order.
    std::stable_sort(out.begin(), out.end(), [](const Item* a, const Item* b) { return Score(*a) > Score(*b); });
    if (out.size() > count) out.resize(count);
    return out;
  }

  static std::vector<QJsonObject> After(const std::vector<Entry>& stream, uint64_t last_time, size_t count) {
    std::vector<QJsonObject> out;
    // Finds the first entry strictly later than last_time, by binary search, which needs the order
    // that Push keeps. With entries at 1000, 2000 and 3000, a last_time of 2000 gives the one at
    // 3000.
    auto it = std::upper_bound(stream.begin(), stream.end(), last_time,
                               [](uint64_t t, const Entry& e) { return t < e.time; });
    for (; it != stream.end() && out.size() < count; ++it) out.push_back(it->json);
    return out;
  }

  // Keeps the stream ordered by time (equal times in arrival order).
  static uint64_t Push(std::vector<Entry>& stream, const QJsonObject& json) {
    Entry entry;
    entry.time = static_cast<uint64_t>(Num(json, "operation_time", 0));
    entry.json = json;
    auto at = std::upper_bound(stream.begin(), stream.end(), entry.time,
                               [](uint64_t t, const Entry& e) { return t < e.time; });
    stream.insert(at, entry);
    return entry.time;
  }

  static QJsonObject AsOperation(const QJsonObject& info, const char* op, int64_t type, uint64_t time) {
    QJsonObject entry;
    entry.insert("type", static_cast<double>(type));
    entry.insert("id", info.value("id"));
    entry.insert("operation", Q(op));
    entry.insert("operation_time", static_cast<double>(time));
    entry.insert("info", info);
    return entry;
  }

  // Text and number members of `body` (other than the operation's own) overwrite the record's.
  static void Override(QJsonObject& info, const QJsonObject& body) {
    for (auto it = body.begin(); it != body.end(); ++it) {
      // These two name the operation and its target and are not part of the record. Any other
      // member is copied whatever its type, and a key the record lacks is added; a comment_num
      // given this way is the one Counted then keeps.
      if (it.key() == QLatin1String("operation") || it.key() == QLatin1String("id")) continue;
      info.insert(it.key(), it.value());
    }
  }

  static bool Change(Item& item, const QJsonObject& body, const std::string& op) {
    if (op == "modify") {
      Override(item.info, body);
      // Set after Override, so a `status` in the request does not last. A "modify" also brings a
      // hidden item back.
      item.info.insert("status", 1);
      item.live = true;
    } else if (op == "show") {
      item.info.insert("status", 1);
      item.live = true;
    } else if (op == "hidden") {
      item.info.insert("status", 0);
      item.live = false;
    } else if (op == "del") {
      // The status is for the record that goes out with the operation; the callers erase the
      // stored item right after.
      item.info.insert("status", 2);
      item.live = false;
    } else {
      return false;
    }
    return true;
  }

  static void Answer(httplib::Response& res, int id, uint64_t time) {
    QJsonObject data;
    data.insert("id", id);
    data.insert("operation_time", static_cast<double>(time));
    ReplyData(res, data);
  }

  void Reply(httplib::Response& res, const QJsonValue& data) {
    QJsonObject o;
    o.insert("errno", 0);
    o.insert("errmsg", "");
    o.insert("time", static_cast<double>(service_.Now()));
    o.insert("data", data);
    ReplyJson(res, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
  }

  uint64_t NextOpTime() {
    const uint64_t now = static_cast<uint64_t>(std::max<int64_t>(0, service_.Now())) * 1000;
    // The service clock counts seconds, so several operations can fall on one value of `now`;
    // adding 1 keeps them apart. At second 1000 with the clock at 1000000 the next two get 1000001
    // and 1000002, and at second 1001 the time moves on to 1001000. If the service clock goes
    // back, the times still rise.
    op_clock_ = std::max(op_clock_ + 1, now);
    return op_clock_;
  }

  Clock::duration Period() const {
    const double ms = period_ * 1000.0 * TimeScale();
    // At least 1 ms, so that adding a period always moves next_auto_ forward. A period of 60 with
    // a scale of 0.5 gives 30000 ms.
    return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(ms)));
  }

  // A new telegraph for every period that has passed.
  void Advance() {
    if (period_ <= 0) return;
    const Clock::time_point now = Clock::now();
    // Catches up on the periods that passed between requests, at most 100 per call, so a long idle
    // time cannot flood the roll. All telegraphs added in one call take the present service time
    // as their score.
    for (int added = 0; next_auto_ <= now && added < 100; ++added) {
      const int id = next_telegraph_id_++;
      QJsonObject info = Telegraph(id, service_.Now(), QString::fromUtf8("【快讯】第 %1 条实时电报").arg(id));
      telegraphs_[id] = Item{info, true};
      Push(roll_, AsOperation(info, "add", -1, NextOpTime()));
      next_auto_ += Period();
    }
    // Drops what is still owed after the 100. With a period of 1 s and 250 s without a request,
    // 100 telegraphs are added and the next is due 1 s from now.
    if (next_auto_ <= now) next_auto_ = now + Period();
  }

  // Derives the varying fields from the id, so the same id, score and content always give the same
  // record. comment_num is left out on purpose: Counted fills it in when the answer is made.
  QJsonObject Telegraph(int id, int64_t score, const QString& content) const {
    QJsonObject t;
    t.insert("id", id);
    t.insert("author", QString::fromUtf8("编辑%1").arg(id % 7));
    t.insert("content", content);
    t.insert("bold", id % 5 == 0 ? 1 : 0);
    t.insert("reading_num", static_cast<qint64>(ReadCount(id, 100 + id % 997)));
    t.insert("recommend", id % 11 == 0 ? 1 : 0);
    t.insert("ctime", static_cast<double>(score));
    t.insert("sort_score", static_cast<double>(score));
    t.insert("shareurl", QString("http://127.0.0.1/share/telegraph/%1").arg(id));
    t.insert("showurl", QString("http://127.0.0.1/telegraph/%1").arg(id));
    t.insert("status", 1);
    t.insert("collection", 0);
    return t;
  }

  QJsonObject Article(int id, int column, int type, int64_t score, bool top) const {
    QJsonObject a;
    a.insert("id", id);
    a.insert("type", type);
    a.insert("column_id", column);
    a.insert("short_title", QString::fromUtf8("短标题%1").arg(id));
    a.insert("title", QString::fromUtf8(column ? "专栏文章 %1" : "深度文章 %1").arg(id));
    a.insert("author", QString::fromUtf8("作者%1").arg(id % 9));
    a.insert("brief", QString::fromUtf8("摘要 %1").arg(id));
    a.insert("img", QString("http://127.0.0.1/pic/article_%1.png").arg(id));
    a.insert("jump", QString("http://127.0.0.1/article/%1").arg(id));
    a.insert("ctime", static_cast<double>(score));
    a.insert("sort_score", static_cast<double>(score));
    a.insert("recommend", id % 4 == 0 ? 1 : 0);
    a.insert("is_top", top ? 1 : 0);
    a.insert("reading_num", static_cast<qint64>(ReadCount(id, 1000 + id % 4999)));
    a.insert("status", 1);
    a.insert("shareurl", QString("http://127.0.0.1/share/article/%1").arg(id));
    a.insert("showurl", QString("http://127.0.0.1/article/%1").arg(id));
    a.insert("neican_img", QString("http://127.0.0.1/pic/neican_%1.png").arg(id));
    QJsonArray rec;
    QJsonObject r;
    // The related article is simply the next id; nothing checks that it exists.
    r.insert("article_id", QString::number(id + 1));
    r.insert("name", QString::fromUtf8("相关阅读 %1").arg(id + 1));
    r.insert("showurl", QString("http://127.0.0.1/article/%1").arg(id + 1));
    rec.append(r);
    a.insert("article_rec", rec);
    return a;
  }

  // Needs mutex_ held and period_ set. Clears all items, streams and banners and restarts both id
  // counters, so after a reset the same ids are handed out again.
  void Seed() {
    const int64_t start = service_.Now();
    std::mt19937_64 rng = service_.Rng("live_news");
    telegraphs_.clear();
    articles_.clear();
    roll_.clear();
    inform_.clear();
    banners_.clear();
    next_telegraph_id_ = static_cast<int>(kFirstTelegraphId);
    next_article_id_ = static_cast<int>(kFirstArticleId);
    for (int k = 60; k > 0; --k) {
      const int id = next_telegraph_id_++;
      // Higher ids are newer. The steps of 90 s exceed the random part of at most 59 s, so
      // neighbours stay at least 31 s apart and the order by score matches the order by id. Each
      // rng() draw also decides the later ones, so adding or removing a draw shifts the scores
      // generated after it.
      const int64_t score = start - k * 90 - static_cast<int64_t>(rng() % 60);
      telegraphs_[id] = Item{Telegraph(id, score, QString::fromUtf8("【电报】市场消息第 %1 条").arg(id)), true};
    }
    for (int k = 0; k < 3; ++k) {
      const int id = next_article_id_++;
      articles_[id] = Item{Article(id, 0, 2, start - 3600 * (k + 1), true), true};
    }
    for (int k = 0; k < 40; ++k) {
      const int id = next_article_id_++;
      articles_[id] = Item{Article(id, 0, 2, start - 1800 * (k + 1) - static_cast<int64_t>(rng() % 600), false), true};
    }
    for (int c = 1; c <= kColumns; ++c) {
      for (int k = 0; k < 30; ++k) {
        const int id = next_article_id_++;
        // The types alternate between 2 and 3, and c * 60 sets the columns a minute apart, so
        // articles of different columns do not share a score.
        articles_[id] = Item{Article(id, c, 2 + k % 2, start - 7200 * (k + 1) - c * 60, false), true};
      }
    }
    for (int b = 1; b <= 3; ++b) {
      QJsonObject banner;
      banner.insert("title", QString::fromUtf8("焦点图 %1").arg(b));
      banner.insert("img", QString("http://127.0.0.1/pic/banner_%1.png").arg(b));
      banner.insert("jump", QString("http://127.0.0.1/banner/%1").arg(b));
      banners_.push_back(banner);
    }
    // The first operation after this gets a time above this value, so a client that loaded the
    // seeded lists will see it.
    op_clock_ = static_cast<uint64_t>(std::max<int64_t>(0, start)) * 1000;
    next_auto_ = Clock::now() + Period();
  }

  // Held by reference, so the service has to outlive this object.
  Service& service_;
  // Guards all members below. The public methods take it once and the helpers do not, since
  // locking it again on the same thread is not allowed.
  std::mutex mutex_;
  std::map<int, Item> telegraphs_;
  std::map<int, Item> articles_;  // depth (column 0) and column articles
  std::vector<QJsonObject> banners_;
  std::vector<Entry> roll_;
  std::vector<Entry> inform_;
  // The highest operation time given out or scripted since the last Seed, shared by both streams.
  uint64_t op_clock_ = 0;
  Clock::time_point next_auto_;
  int period_ = 60;
  size_t roll_page_ = 100;
  size_t inform_page_ = 100;
  size_t depth_page_ = 20;
  int next_telegraph_id_ = static_cast<int>(kFirstTelegraphId);
  int next_article_id_ = static_cast<int>(kFirstArticleId);
};

}  // namespace

// The world is written with the address "http://127.0.0.1/" for the
// service's own pictures and pages; replies name the running service instead
// (its port), so a client loads them from here.
void NameTheService(const Service& service, httplib::Response& res) {
  static const std::string kWritten = "http://127.0.0.1/";
  const std::string origin = service.Origin();
  // Without an origin the replies keep the address as written.
  if (origin.empty()) return;
  const std::string own = origin + "/";
  std::string& body = res.body;
  for (size_t at = body.find(kWritten); at != std::string::npos; at = body.find(kWritten, at + own.size())) {
    body.replace(at, kWritten.size(), own);
  }
}

void RegisterLiveNews(Service& service) {
  // The route handlers share ownership, so the object lives as long as any of them does.
  auto news = std::make_shared<LiveNews>(service);
  auto route = [news](void (LiveNews::*fn)(const Call&, httplib::Response&)) {
    return [news, fn](const Call& c, httplib::Response& r) { ((*news).*fn)(c, r); };
  };
  // For the client's routes: the address is rewritten once the method has returned and released
  // its lock. Control answers go through `route` and keep their text as written.
  auto reply = [news, &service](void (LiveNews::*fn)(const Call&, httplib::Response&)) {
    return [news, fn, &service](const Call& c, httplib::Response& r) {
      ((*news).*fn)(c, r);
      NameTheService(service, r);
    };
  };
  service.Get("/pc/roll/batch_show", reply(&LiveNews::Roll));
  service.Get("/pc/information/get_depth", reply(&LiveNews::Depth));
  service.Get("/pc/inform/modify", reply(&LiveNews::InformModify));
  service.Get("/pc/exclusive/column_list", reply(&LiveNews::ColumnList));
  service.Get("/pc/exclusive/column_article_list", reply(&LiveNews::ColumnArticles));
  service.Control("POST", "/__control/news/telegraph", route(&LiveNews::ControlTelegraph));
  service.Control("POST", "/__control/news/article", route(&LiveNews::ControlArticle));
  service.Control("POST", "/__control/news/script", route(&LiveNews::ControlScript));
  service.Control("POST", "/__control/news/config", route(&LiveNews::ControlConfig));
  service.Control("POST", "/__control/news/reset", route(&LiveNews::ControlReset));
}

}  // namespace localservice
