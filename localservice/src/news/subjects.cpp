// News routes of the client's per-stock subjects, counts, time axis and
// information essence.  All data is generated from the service's seed, so
// the same request always gets the same answer (for a fixed clock).
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "Generated.h"
#include "Service.h"
#include "account/Comments.h"
#include "news/ReadCounts.h"

namespace localservice {

namespace {

// Days of the time axis with events, and how many.
int EventsOn(const Service& s, int64_t date) {
  // A third of the remainders give no event; the others give 1 to 5, since % 5 folds 0..6 onto
  // 0..4 before the 1 is added. A remainder of 6 thus gives 2 events. The count must stay at 10 or
  // below, because AxisEvent packs the event's index into one decimal digit of the id.
  const Hash h = H(s, "axis").Add(date);
  return h.Mod(3) == 0 ? 0 : 1 + static_cast<int>(h.Mod(7) % 5);
}

// Answers a comma-separated list of ids with two objects keyed by the id's text, one for readings
// and one for comments. The envelope is built here because it carries "time" beside "data".
void Counts(Service& s, const Call& call, httplib::Response& res) {
  QJsonObject reading, comment;
  const std::string ids = call.Param("ids");
  std::size_t pos = 0;
  // For "12,34" the first pass takes "12" and moves pos to 3, and the second finds no comma, takes
  // "34" and leaves. The <= matters for a trailing comma: in "12," pos becomes 3, the size of the
  // text, where substr still returns an empty part instead of throwing.
  while (pos <= ids.size() && !ids.empty()) {
    const std::size_t comma = ids.find(',', pos);
    const std::string part = ids.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    const int64_t id = ToInt(part, -1);
    if (id > 0) {
      // The key is the part as the client wrote it. An id that comes twice replaces its own entry,
      // so the object holds it once. The hash gives the id a fixed base between 100 and 20099 for
      // ReadCount.
      reading.insert(Q(part), static_cast<qint64>(
          ReadCount(id, 100 + static_cast<int64_t>(H(s, "read").Add(id).Mod(20000)))));
      // CommentCount takes 32-bit ids. The cast would cut a larger id down to some other id and
      // report that one's comments, so such an id gets a reading count and no comment entry.
      if (id <= 0xFFFFFFFFll) comment.insert(Q(part), static_cast<qint64>(CommentCount(static_cast<uint32_t>(id))));
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  QJsonObject data;
  data.insert("reading_num", reading);
  data.insert("comment_num", comment);
  QJsonObject o;
  o.insert("errno", 0);
  o.insert("errmsg", "");
  o.insert("time", static_cast<qint64>(s.Now()));
  o.insert("data", data);
  ReplyJson(res, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

// Lists the days from start_date to end_date that have events, with their number, as [{date,
// nums}]. The numbers come from EventsOn, as in AxisList, so a marked day opens to as many events
// as announced here if rn allows.
void Reddot(Service& s, const Call& call, httplib::Response& res) {
  const QDate start = QDate::fromString(Q(call.Param("start_date")), "yyyyMMdd");
  const QDate end = QDate::fromString(Q(call.Param("end_date")), "yyyyMMdd");
  if (!start.isValid() || !end.isValid()) return ReplyError(res, kBadRequest, "invalid date");
  QJsonArray days;
  // Both ends are included, and the walk stops after 401 days (offsets 0 to 400), which bounds the
  // work for a huge range. An end before the start gives an empty list, not an error.
  for (QDate d = start; d <= end && start.daysTo(d) <= 400; d = d.addDays(1)) {
    const int n = EventsOn(s, DateNumber(d));
    if (n == 0) continue;
    QJsonObject day;
    day.insert("date", d.toString("yyyyMMdd"));
    day.insert("nums", n);
    days.append(day);
  }
  ReplyData(res, days);
}

// Builds event k (from 0) of a day for both the list and the detail route. The id is the date with
// k as its last digit: day 20240105 and k = 2 give 202401052, which AxisInfo takes apart again.
// The title counts from 1, so this event ends in "-3".
QJsonObject AxisEvent(const Service& s, int64_t date, int k, bool detail) {
  const int64_t id = date * 10 + k;
  QJsonObject e;
  e.insert("id", static_cast<qint64>(id));
  e.insert("title", QString::fromUtf8("大事件 %1-%2").arg(date).arg(k + 1));
  // Hashing the id alone, without the detail flag, makes the brief in the list and the start of
  // the full content the same text.
  const QString text = QString::fromUtf8("事件摘要 %1").arg(H(s, "axis-text").Add(id).Mod(100000));
  if (detail)
    e.insert("content", text + QString::fromUtf8("，全文。"));
  else
    e.insert("brief", text);
  return e;
}

// Lists the events of one day in index order, cut to the first rn. A negative rn counts as 0 and
// gives an empty list.
void AxisList(Service& s, const Call& call, httplib::Response& res) {
  const QDate d = QDate::fromString(Q(call.Param("date")), "yyyyMMdd");
  if (!d.isValid()) return ReplyError(res, kBadRequest, "invalid date");
  const int64_t rn = std::max<int64_t>(0, ToInt(call.Param("rn", "50"), 50));
  const int64_t date = DateNumber(d);
  QJsonArray events;
  for (int k = 0; k < EventsOn(s, date) && k < rn; ++k) events.append(AxisEvent(s, date, k, false));
  ReplyData(res, events);
}

// Finds one event from its id alone, as nothing is stored: the id is split back into day and
// index, and the event is generated again.
void AxisInfo(Service& s, const Call& call, httplib::Response& res) {
  const int64_t id = ToInt(call.Param("id"), -1);
  const int64_t date = id / 10;
  const int k = static_cast<int>(id % 10);
  // For id 202401052 the date is 20240105 and k is 2; the divisions then give year 2024, month 1
  // and day 5.
  const QDate d(static_cast<int>(date / 10000), static_cast<int>(date / 100 % 100), static_cast<int>(date % 100));
  // An id can be well formed and still name nothing: its digits may spell no real day, or k may
  // lie past the day's count. On a day with 2 events the last digits 0 and 1 are found and 2 is
  // refused.
  if (id <= 0 || !d.isValid() || k >= EventsOn(s, date)) return ReplyError(res, 40004, "no such event");
  ReplyData(res, AxisEvent(s, date, k, true));
}

// News of a stock or plate: one entry per hour slot that the hash picks.
void MarketList(Service& s, const Call& call, httplib::Response& res) {
  const std::string key = call.Param("unique_key");
  const int64_t type = ToInt(call.Param("type"), 0);
  if (type != 1 && type != 2) return ReplyError(res, kBadRequest, "invalid type");
  const int64_t rn = std::min<int64_t>(100, std::max<int64_t>(0, ToInt(call.Param("rn", "20"), 20)));
  const bool older = ToInt(call.Param("refresh_type"), 0) == 1;
  const int64_t last_time = ToInt(call.Param("last_time"), 0);
  // Slots are whole hours of the service's clock, counted from the epoch. A slot's number feeds
  // the hash, so an hour keeps its article however often and from whichever page it is asked for.
  int64_t slot = s.Now() / 3600;
  // The - 1 skips a slot that could hold nothing older: last_time 7200 gives 7199 / 3600 = 1, the
  // hour before. With 7300 the start is slot 2, which may hold times on both sides of 7300, so the
  // loop tests t as well. The min keeps a last_time in the future from starting past the current
  // hour.
  if (older && last_time > 0) slot = std::min(slot, (last_time - 1) / 3600);
  QJsonArray list;
  // Walks back hour by hour, so the list comes out newest first without sorting. The limit of 5000
  // slots, about 208 days, ends the search even if too few slots are picked to fill rn.
  for (int scanned = 0; list.size() < rn && scanned < 5000 && slot > 0; ++scanned, --slot) {
    const Hash h = H(s, "market-news").Add(key).Add(slot);
    if (h.Mod(4) != 0) continue;
    // The offset stays below 3600, so the time lies inside its own slot and entries from different
    // slots cannot change order.
    const int64_t t = slot * 3600 + static_cast<int64_t>(h.Mod(3600));
    // Strictly older than last_time: a client that passes the time of its last entry does not get
    // that entry again.
    if (older && last_time > 0 && t >= last_time) continue;
    QJsonObject e;
    e.insert("id", QString::number(h.Mod(1000000000)));
    e.insert("type", QString::number(1 + h.Mod(3)));
    e.insert("column_id", QString::number(h.Mod(40)));
    e.insert("type_name", QString::fromUtf8("资讯"));
    e.insert("title", QString::fromUtf8("%1 新闻 %2").arg(Q(key)).arg(slot));
    e.insert("img", "");
    e.insert("level", QString::number(h.Mod(3)));
    e.insert("brief", QString::fromUtf8("摘要 %1").arg(slot));
    e.insert("ctime", static_cast<qint64>(t));
    e.insert("operation_time", static_cast<qint64>(t));
    // The same remainder as in "id", so the link and the entry carry one number. The address is
    // completed by NameTheService after the handler returns.
    e.insert("showurl", QString("http://127.0.0.1/news/%1").arg(h.Mod(1000000000)));
    list.append(e);
  }
  ReplyData(res, list);
}

// Serves one page of a stock's notices, with pages counted from 0. A notice depends on the stock
// and its running number i, so it stays the same whatever page size it is reached with.
void StockNotice(Service& s, const Call& call, httplib::Response& res) {
  const std::string stock = call.Param("stock");
  const int64_t page = std::max<int64_t>(0, ToInt(call.Param("page"), 0));
  const int64_t rn = std::min<int64_t>(100, std::max<int64_t>(0, ToInt(call.Param("rn", "20"), 20)));
  // Between 30 and 79 notices for a stock, fixed by its name. Without a stock the total is 0 and
  // the reply is an empty list.
  const int64_t total = stock.empty() ? 0 : 30 + static_cast<int64_t>(H(s, "notice-count").Add(stock).Mod(50));
  // Rounding down to the start of the day keeps the publish times steady while the clock runs
  // within that day.
  const int64_t anchor = s.Now() / kDay * kDay;
  QJsonArray list;
  // Page 1 with rn 20 covers i from 20 to 39. A page past the total, or rn 0, gives an empty list.
  for (int64_t i = page * rn; i < total && i < (page + 1) * rn; ++i) {
    const Hash h = H(s, "notice").Add(stock).Add(i);
    QJsonObject e;
    e.insert("hashid", QString::number(h.h, 16));
    e.insert("url", QString("http://127.0.0.1/notice/%1.pdf").arg(QString::number(h.h, 16)));
    e.insert("title", QString::fromUtf8("%1 公告 %2").arg(Q(stock)).arg(i + 1));
    e.insert("brief", QString::fromUtf8("公告摘要 %1").arg(i + 1));
    e.insert("location", QString::fromUtf8("上交所"));
    // Notice i lies 3 * i days before the anchor plus less than one day more: i = 0 within the day
    // before it, i = 1 from 3 to under 4 days before. These windows do not overlap, so the list is
    // newest first.
    e.insert("publish_time", static_cast<qint64>(anchor - i * 3 * kDay - static_cast<int64_t>(h.Mod(kDay))));
    list.append(e);
  }
  QJsonObject data;
  data.insert("list", list);
  ReplyData(res, data);
}

// Notices of a stock: on the days the hash picks, newest first within [start, end].
void StockLandMine(Service& s, const Call& call, httplib::Response& res) {
  const std::string stock = call.Param("stock");
  const int64_t start = ToInt(call.Param("start"), -1);
  const int64_t end = ToInt(call.Param("end"), -1);
  // Missing bounds read as -1. A missing start fails the second test, and a missing end fails the
  // third, as it is below any start that got that far.
  if (stock.empty() || start < 0 || end < start) return ReplyError(res, kBadRequest, "invalid range");
  QJsonArray list;
  const int64_t first_day = start / kDay;
  // Three limits end the walk: the first day of the range, 7400 days back from the end, and 1000
  // entries. A range from 0 to now therefore stays affordable.
  for (int64_t day = end / kDay; day >= first_day && end / kDay - day < 7400 && list.size() < 1000; --day) {
    const Hash h = H(s, "landmine").Add(stock).Add(day);
    if (h.Mod(20) != 0) continue;
    const int64_t t = day * kDay + 3600 * static_cast<int64_t>(1 + h.Mod(20));
    // The first and last day may be covered only in part, so a picked day is checked again by its
    // exact time; both bounds are included.
    if (t < start || t > end) continue;
    QJsonObject e;
    e.insert("id", QString::number(h.Mod(1000000000)));
    e.insert("url", QString("http://127.0.0.1/landmine/%1").arg(h.Mod(1000000000)));
    e.insert("title", QString::fromUtf8("%1 风险提示 %2").arg(Q(stock)).arg(day));
    e.insert("brief", QString::fromUtf8("风险摘要"));
    e.insert("location", QString::fromUtf8("公告"));
    e.insert("publish_time", static_cast<qint64>(t));
    list.append(e);
  }
  QJsonObject data;
  data.insert("list", list);
  ReplyData(res, data);
}

// Makes the five seats of one side of a record. The hash is copied before the side and index are
// added, so the caller's hash stays as it was and both sides start from the same base; the side's
// name keeps their seats apart.
QJsonArray Seats(const Hash& base, const char* side) {
  QJsonArray seats;
  for (int i = 0; i < 5; ++i) {
    Hash h = base;
    h.Add(side).Add(i);
    QJsonObject seat;
    seat.insert("name", QString::fromUtf8("证券营业部 %1").arg(h.Mod(1000)));
    seat.insert("buy", static_cast<double>(h.Mod(10000000)) / 100.0);
    seat.insert("sell", static_cast<double>(h.Mod(7000000)) / 100.0);
    seats.append(seat);
  }
  return seats;
}

// Answers with one to four trading dates for a stock, each holding one to three records with five
// buyer and five seller seats.
void StockDragon(Service& s, const Call& call, httplib::Response& res) {
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(call.Param("stock_arr")));
  // stock_arr is a JSON array of which the first element is used. at(0) of an empty array is an
  // undefined value, not a string, so "[]" is refused here too.
  if (!doc.isArray() || !doc.array().at(0).isString()) return ReplyError(res, kBadRequest, "invalid stock_arr");
  const std::string stock = doc.array().at(0).toString().toStdString();
  QJsonObject groups;
  const QDate today = ChinaDate(s.Now());
  const int days = 1 + static_cast<int>(H(s, "dragon-days").Add(stock).Mod(4));
  for (int d = 0; d < days; ++d) {
    // Date d falls 7 * d to 7 * d + 6 days before today, so d = 1 lies 7 to 13 days back. As these
    // weeks do not overlap, no two dates are equal and no group overwrites another in the object.
    const QDate date = today.addDays(-7 * d - static_cast<int>(H(s, "dragon-gap").Add(stock).Add(d).Mod(7)));
    QJsonArray records;
    const int n = 1 + static_cast<int>(H(s, "dragon-n").Add(stock).Add(d).Mod(3));
    for (int r = 0; r < n; ++r) {
      const Hash h = H(s, "dragon").Add(stock).Add(d).Add(r);
      QJsonObject record;
      record.insert("msg", QString::fromUtf8("日涨幅偏离值达7%的证券"));
      record.insert("type", QString::number(1 + h.Mod(9)));
      const QJsonArray buyer = Seats(h, "buyer");
      const QJsonArray seller = Seats(h, "seller");
      // The day's turnover: a few times what the listed seats traded.
      double seats = 0;
      // Every seat has both amounts; the sum takes the buy side of the buyers and the sell side of
      // the sellers. The factor below is 2 to 5, which keeps the total at or above the listed
      // trade.
      for (const QJsonValue& seat : buyer) seats += seat.toObject().value("buy").toDouble();
      for (const QJsonValue& seat : seller) seats += seat.toObject().value("sell").toDouble();
      record.insert("amt", std::round(seats * static_cast<double>(2 + h.Mod(4))));
      record.insert("buyer", buyer);
      record.insert("seller", seller);
      records.append(record);
    }
    // QJsonObject keeps its keys sorted, so the client sees the dates oldest first although the
    // loop runs from the newest.
    groups.insert(date.toString("yyyy-MM-dd"), records);
  }
  QJsonObject data;
  data.insert("list", QJsonArray{groups});
  ReplyData(res, data);
}

// Essence articles: a member per article, named by its id.  The client
// takes the members in name order, so the ids (all six digits) rise from the
// newest article to the oldest.
void SumArticleList(Service& s, const Call& call, httplib::Response& res) {
  const int64_t rn = std::min<int64_t>(50, std::max<int64_t>(0, ToInt(call.Param("rn", "50"), 50)));
  // The articles are seeded from a ten-minute step of the clock: within one step repeated requests
  // agree, and with the next one the ids and texts change together.
  const int64_t anchor = s.Now() / 600 * 600;
  // The first id lies between 100000 and 899999, and at most 12 articles follow, so the highest is
  // 900010. With six digits throughout, text order and number order are the same.
  const int64_t first_id = 100000 + static_cast<int64_t>(H(s, "essence-ids").Add(anchor).Mod(800000));
  QJsonObject list;
  for (int64_t i = 0; i < rn && i < 12; ++i) {
    const Hash h = H(s, "essence").Add(anchor).Add(i);
    const int64_t id = first_id + i;
    const int64_t ctime = anchor - i * 1800;
    QJsonObject a;
    a.insert("id", static_cast<qint64>(id));
    a.insert("type", static_cast<qint64>(1 + h.Mod(3)));
    a.insert("img", QString("http://127.0.0.1/pic/essence_%1.png").arg(id));
    a.insert("brief", QString::fromUtf8("精华摘要 %1").arg(id));
    a.insert("content", QString::fromUtf8("精华内容 %1").arg(id));
    // The score falls from article to article: a step back of 1800 in ctime takes off 1800000 and
    // i adds just 1. Sorting by score, highest first, thus agrees with the name order.
    a.insert("sort_score", static_cast<qint64>(ctime * 1000 + i));  // beyond 32 bits
    a.insert("ctime", static_cast<qint64>(ctime));
    a.insert("title", QString::fromUtf8("资讯精华 %1").arg(id));
    a.insert("showurl", QString("http://127.0.0.1/essence/%1").arg(id));
    list.insert(QString::number(id), a);
  }
  QJsonObject data;
  data.insert("list", list);
  ReplyData(res, data);
}

// Full text of one depth or exclusive article (no client screen asks yet).
// The exclusive one carries what the client's exclusive-detail reader takes.
void ArticleDetail(Service& s, const Call& call, httplib::Response& res, const char* kind) {
  const int64_t id = ToInt(call.Param("id"), -1);
  if (id <= 0) return ReplyError(res, kBadRequest, "invalid id");
  // The kind is part of the seed, so a depth and an exclusive article with the same id differ in
  // author, text and age.
  const Hash h = H(s, kind).Add(id);
  QJsonObject a;
  a.insert("id", static_cast<qint64>(id));
  a.insert("title", QString::fromUtf8("文章 %1").arg(id));
  a.insert("author", QString::fromUtf8("作者 %1").arg(h.Mod(100)));
  a.insert("content", QString::fromUtf8("<p>正文 %1</p>").arg(h.Mod(1000000)));
  a.insert("ctime", static_cast<qint64>(s.Now() - static_cast<int64_t>(h.Mod(30 * kDay))));
  a.insert("showurl", QString("http://127.0.0.1/%1/%2").arg(kind).arg(id));
  // Compared as std::string, because == on two const char* would compare addresses.
  if (std::string(kind) == "exclusive") {
    const int64_t column = 1 + static_cast<int64_t>(h.Mod(3));
    a.insert("article_id", static_cast<qint64>(id));
    a.insert("brief", QString::fromUtf8("摘要 %1").arg(id));
    a.insert("reading_num", static_cast<qint64>(ReadCount(id, 1000 + static_cast<int64_t>(h.Mod(5000)))));
    if (id <= 0xFFFFFFFFll) a.insert("comment_num", static_cast<qint64>(CommentCount(static_cast<uint32_t>(id))));
    a.insert("shareurl", QString("http://127.0.0.1/share/exclusive/%1").arg(id));
    a.insert("column_id", static_cast<qint64>(column));
    a.insert("column_name", QString::fromUtf8("独家专栏 %1").arg(column));
  }
  ReplyData(res, a);
}

}  // namespace

// Ties the routes to the functions above. The handlers hold a plain pointer to the service, so it
// must outlive them.
void RegisterNewsSubjects(Service& service) {
  Service* s = &service;
  // Replies that name the service's own pages and pictures get its port.
  auto named = [s](void (*fn)(Service&, const Call&, httplib::Response&)) {
    // s and fn are captured by value, since the call to named is long over when a request arrives.
    // NameTheService works on the finished reply and so must come after fn.
    return [s, fn](const Call& c, httplib::Response& r) {
      fn(*s, c, r);
      NameTheService(*s, r);
    };
  };
  service.Get("/pc/information/get_count_by_ids", [s](const Call& c, httplib::Response& r) { Counts(*s, c, r); });
  service.Get("/pc/time_axis/reddot", [s](const Call& c, httplib::Response& r) { Reddot(*s, c, r); });
  service.Get("/pc/time_axis/get_list_by_day", [s](const Call& c, httplib::Response& r) { AxisList(*s, c, r); });
  service.Get("/pc/time_axis/get_info_by_id", [s](const Call& c, httplib::Response& r) { AxisInfo(*s, c, r); });
  service.Get("/v1/market/get_list", named(&MarketList));
  service.Get("/pc/rt/stock_notice", named(&StockNotice));
  service.Get("/pc/rt/stock_landmine", named(&StockLandMine));
  service.Get("/pc/rt/stock_dragon", [s](const Call& c, httplib::Response& r) { StockDragon(*s, c, r); });
  service.Get("/pc/information/sum_article_list", named(&SumArticleList));
  // ArticleDetail takes a fourth argument, the kind, so its type does not fit named; this handler
  // and the next do the same two steps themselves.
  service.Get("/pc/information/get_depth_detail", [s](const Call& c, httplib::Response& r) {
    ArticleDetail(*s, c, r, "depth");
    NameTheService(*s, r);
  });
  service.Get("/v2/information/get_exclusive_detail", [s](const Call& c, httplib::Response& r) {
    ArticleDetail(*s, c, r, "exclusive");
    NameTheService(*s, r);
  });
}

}  // namespace localservice
