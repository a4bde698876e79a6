// K-line and minute-line routes, all drawn from the market world: the
// static K-line meta file and packages, the query service's K-line look-up,
// today's bar, the minute lines and the reference-data version.  Test control:
// POST /__control/kline {"version":"2.1"} sets the published version (meta
// file and /pc/rt/stock_version), {"meta_version":"2.0"} only the meta
// file's "v" line, {"bump":true} raises the last part of the version, and
// {"lag":N} makes the packages end N trading days earlier (the query service
// then has the missing days).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <zlib.h>

#include "Generated.h"
#include "Series.h"
#include "Service.h"
#include "market/World.h"

namespace localservice {
namespace kline {
// Defined in reference.cpp, so the signature here must stay identical to the one there, or the
// link fails.
void RegisterReferenceRoutes(Service& service, const std::shared_ptr<market::World>& world);
}  // namespace kline

namespace {

using kline::Bar;
using kline::Minute;
using market::Instrument;
using market::World;

// The mutex guards the three fields after it, because request handlers on several threads read
// them while the control route writes them. It is not recursive, so code that holds it must not
// call PackageEnd or MetaText, which lock it themselves.
struct KlineRoutes {
  std::mutex mutex;
  std::string version = "1.0";
  std::string meta_version;  // empty: the version
  // Extra trading days to step back from the trading day before today; zero or a negative number
  // steps back no further.
  int lag = 0;
};

// The single instance is made on the first call and shared by the whole process, so a change
// through the control route shows in later requests to the K-line routes.
KlineRoutes& KlineRoutesState() {
  static KlineRoutes state;
  return state;
}

// Compresses the whole text in one deflate call, which works because the output buffer is sized
// for the worst case beforehand.
std::string Gzip(const std::string& text) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // zlib wrapper.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound depends on the settings given to deflateInit2, so it has to come after that call.
  std::string out(deflateBound(&stream, text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // The buffer was allocated for the worst case; total_out cuts it to the bytes really written and
  // must be read before the stream is released.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Splits a yyyymmdd number by division: 20240315 gives 2024, 3 and 15, and so "2024-03-15".
std::string DashedDate(int64_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date / 10000), static_cast<int>(date / 100 % 100),
                static_cast<int>(date % 100));
  return text;
}

// Ten significant digits without trailing zeros: 3.50 becomes "3.5". Values from ten billion up
// come out in exponent form, such as 1.23456789e+10, which is still a valid JSON number.
std::string Figure(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// The position of each value is its meaning, as there are no keys. Package writes the same nine
// values in the same order, so a change here has to be made there too.
QJsonArray BarArray(const Bar& b) {
  return QJsonArray{static_cast<double>(b.date), b.preclose, b.open, b.high, b.last, b.low,
                    static_cast<double>(b.vol), b.amt, b.tr};
}

// The service's China-time day and minute of the day.
struct Clock {
  QDate today;
  int minute_of_day = 0;  // hh * 60 + mm
};

// Reads the time once and derives both fields from it, so the day and the minute cannot disagree
// around midnight. 09:30 gives minute 570.
Clock ClockOf(const Service& s) {
  const int64_t now = s.Now();
  Clock c;
  c.today = ChinaDate(now);
  c.minute_of_day = static_cast<int>((now - ChinaTime(c.today, 0, 0, 0)) / 60);
  return c;
}

// The last day whose bars are complete: today after 15:00, else the trading day before.
QDate LatestCompleteDay(const World& world, const Clock& c) {
  // The limit is 15:01, not 15:00, since the 15:00 minute belongs to the session and is still
  // running until then.
  if (world.IsTradingDay(c.today) && c.minute_of_day >= 15 * 60 + 1) return c.today;
  return world.PreviousTradingDay(c.today);
}

// The newest day of the static packages.
QDate PackageEnd(const Service& s, const World& world) {
  int lag = 0;
  {
    std::lock_guard<std::mutex> lock(KlineRoutesState().mutex);
    lag = KlineRoutesState().lag;
  }
  // Packages stop before today even after the close. Query goes up to LatestCompleteDay, so from
  // 15:01 on a trading day it has at least one bar that the packages lack.
  QDate end = world.PreviousTradingDay(ClockOf(s).today);
  for (int i = 0; i < lag; ++i) end = world.PreviousTradingDay(end);
  return end;
}

// How many minutes of a session day have passed at `minute_of_day`.
int MinutesSoFar(int minute_of_day) {
  if (minute_of_day < 9 * 60 + 30) return 0;
  // Both ends count: 09:30 gives 1 and 11:30 gives 690 - 570 + 1 = 121.
  if (minute_of_day <= 11 * 60 + 30) return minute_of_day - (9 * 60 + 30) + 1;
  // The count stands still over the lunch break, and 13:00 adds no minute of its own: 13:01 gives
  // 122 and 15:00 gives 121 + 120 = 241.
  if (minute_of_day <= 13 * 60) return 121;
  if (minute_of_day <= 15 * 60) return 121 + minute_of_day - 13 * 60;
  return 241;
}

// K-line and minute data exist for every instrument: stocks, indexes and plates.
const Instrument* Charted(const World& world, const std::string& symbol) {
  const Instrument* item = world.Find(symbol);
  return item;
}

// The first `count` minutes of one day as JSON objects. Each carries the same preclose, the close
// of the trading day before `day`, which need not be the day before today.
QJsonArray MinuteArray(const World& world, const Instrument& item, const QDate& day, int count) {
  QJsonArray array;
  const double preclose = world.CloseOn(item, world.PreviousTradingDay(day));
  for (const Minute& m : kline::DayMinutes(world, item, day, count)) {
    QJsonObject o;
    o.insert("min", m.time);
    o.insert("time", m.time);
    o.insert("vol", static_cast<double>(m.vol));
    o.insert("amt", m.amt);
    o.insert("preclose", preclose);
    o.insert("last", m.last);
    o.insert("qrr", m.qrr);
    array.append(o);
  }
  return array;
}

// Expects a JSON array of strings. Text that does not parse gives an empty list, and an element
// that is not a string becomes an empty symbol.
std::vector<std::string> SymbolArray(const std::string& text) {
  std::vector<std::string> symbols;
  for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(text)).array())
    symbols.push_back(v.toString().toStdString());
  return symbols;
}

// Takes yyyymmdd: 20240315 becomes year 2024, month 3, day 15. A zero or impossible date gives an
// invalid QDate, so callers test isValid() before using it.
QDate DateParam(const std::string& text) {
  const int64_t d = ToInt(text, 0);
  return QDate(static_cast<int>(d / 10000), static_cast<int>(d / 100 % 100), static_cast<int>(d % 100));
}

// Builds a "v:" line, a "p:" line with the number of stocks, and then one line per instrument with
// its package counts for each period and adjustment.
std::string MetaText(const Service& s, const World& world) {
  std::string version, meta_version;
  {
    // The lock is confined to this block because PackageEnd, called right after it, takes the same
    // mutex and would otherwise deadlock.
    std::lock_guard<std::mutex> lock(KlineRoutesState().mutex);
    version = KlineRoutesState().version;
    meta_version = KlineRoutesState().meta_version.empty() ? version : KlineRoutesState().meta_version;
  }
  const int64_t end = DateNumber(PackageEnd(s, world));
  std::string counts = "{";
  // Indexed by the Period values 1 to 3, hence the unused first entry.
  const char* words[] = {"", "d", "w", "m"};
  for (int period = kline::kDay; period <= kline::kMonth; ++period) {
    // The counts come from the trading calendar alone, so they are worked out once and reused for
    // every instrument. Adjusting prices does not change the number of bars, so the three
    // adjustments share one number.
    const std::string n = std::to_string(kline::PackageCount(kline::TradingDaysUpTo(world, end, period), period));
    counts += std::string(period > 1 ? "," : "") + "\"" + words[period] + "\":{\"b\":" + n + ",\"q\":" + n +
              ",\"h\":" + n + "}";
  }
  counts += "}";
  std::string text = "v:" + meta_version + "\np:" + std::to_string(world.Stocks().size()) + "\n";
  for (const auto* list : {&world.Indexes(), &world.Stocks(), &world.Plates()})
    for (const Instrument& item : *list) text += item.code + ":" + counts + "\n";
  return text;
}

// Serves one package as gzipped text, one bar per line. The path gives symbol, period, adjustment
// and package number in that order, matching the groups of the route's pattern.
void Package(const Service& s, const World& world, const Call& call, httplib::Response& res) {
  const auto& m = call.http->matches;
  const Instrument* item = Charted(world, m[1].str());
  const int period = kline::PeriodOf(m[2].str());
  const int rights = kline::RightsOf(m[3].str());
  const int64_t n = ToInt(m[4].str(), -1);
  if (!item || period == 0 || rights == 0 || n < 0) {
    res.status = 404;
    return;
  }
  // The whole series is built again for each request and then sliced. It ends on the same
  // PackageEnd day that MetaText counts to, which keeps the packages in step with the meta file.
  const std::vector<Bar> bars =
      kline::PeriodBars(*item, kline::DailyBars(world, *item, DateNumber(PackageEnd(s, world))), period, rights);
  const int64_t size = kline::PackageSize(period);
  const int64_t first = n * size;
  // A package number past the end of the series gets a 404 rather than an empty file.
  if (first >= static_cast<int64_t>(bars.size())) {
    res.status = 404;
    return;
  }
  std::string text;
  // The second condition lets the newest package be shorter than the others.
  for (int64_t i = first; i < first + size && i < static_cast<int64_t>(bars.size()); ++i) {
    const Bar& b = bars[static_cast<size_t>(i)];
    text += "[" + std::to_string(b.date) + "," + Figure(b.preclose) + "," + Figure(b.open) + "," + Figure(b.high) +
            "," + Figure(b.last) + "," + Figure(b.low) + "," + std::to_string(b.vol) + "," + Figure(b.amt) + "," +
            Figure(b.tr) + "]\n";
  }
  res.set_content(Gzip(text), "application/octet-stream");
}

// Reads q as {"foo":[table, {symbol, type, offset, limit}]}. An unknown symbol or adjustment, a
// negative offset or a limit below 1 gives the normal reply with an empty list, not an error
// status.
void Query(const Service& s, const World& world, const Call& call, httplib::Response& res) {
  const QJsonArray foo = QJsonDocument::fromJson(QByteArray::fromStdString(call.Param("q"))).object().value("foo").toArray();
  const std::string table = foo.at(0).toString().toStdString();
  const QJsonObject args = foo.at(1).toObject();
  const Instrument* item = Charted(world, args.value("symbol").toString().toStdString());
  // Any table name other than the week and month ones is answered with day bars.
  const int period = table == "kline.week" ? kline::kWeek : (table == "kline.month" ? kline::kMonth : kline::kDay);
  const int rights = kline::RightsOf(args.value("type").toString().toStdString());
  const int offset = args.value("offset").toInt(0);
  const int limit = args.value("limit").toInt(0);
  QJsonArray list;
  if (item && rights != 0 && offset >= 0 && limit > 0) {
    const std::vector<Bar> bars = kline::PeriodBars(
        *item, kline::DailyBars(world, *item, DateNumber(LatestCompleteDay(world, ClockOf(s)))), period, rights);
    // The offset skips the newest bars, and the reply runs oldest first. With 100 bars, offset 10
    // and limit 20, end is 90 and bars 70 to 89 are sent; an offset beyond the series sends none.
    const int end = static_cast<int>(bars.size()) - offset;
    for (int i = std::max(0, end - limit); i < end; ++i) list.append(BarArray(bars[static_cast<size_t>(i)]));
  }
  QJsonObject o;
  o.insert("data", QJsonObject{{"foo", QJsonObject{{"list", list}}}});
  ReplyJson(res, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
}

// Today's bar so far: vol 0 before the open and on days without trading.
void TodayBar(const Service& s, const World& world, const Call& call, httplib::Response& res) {
  const Clock c = ClockOf(s);
  QJsonArray list;
  for (const std::string& symbol : SymbolArray(call.Param("stock_arr"))) {
    const Instrument* item = Charted(world, symbol);
    if (!item) continue;
    const bool trading = world.IsTradingDay(c.today);
    const double preclose = world.CloseOn(*item, world.PreviousTradingDay(c.today));
    Bar bar;
    bar.preclose = preclose;
    // With no minutes yet, the four prices stay at the previous close.
    bar.open = bar.high = bar.low = bar.last = preclose;
    const std::vector<Minute> minutes =
        trading ? kline::DayMinutes(world, *item, c.today, MinutesSoFar(c.minute_of_day)) : std::vector<Minute>();
    // Start the range again from the first minute; otherwise the previous close would count as a
    // price traded today.
    if (!minutes.empty()) bar.open = bar.high = bar.low = minutes.front().last;
    for (const Minute& m : minutes) {
      bar.high = std::max(bar.high, m.last);
      bar.low = std::min(bar.low, m.last);
      bar.last = m.last;
      // Volume and amount are running totals, so the last minute's values replace the earlier ones
      // instead of being added up.
      bar.vol = m.vol;
      bar.amt = m.amt;
    }
    // Percent of the tradable shares: 5 million traded of 200 million gives 2.5. Indexes and
    // plates get 0.
    bar.tr = item->kind == Instrument::kStock && item->shares > 0 ? static_cast<double>(bar.vol) / item->shares * 100 : 0;
    const QJsonObject fields{{"preclose", bar.preclose}, {"open", bar.open}, {"high", bar.high},
                             {"last", bar.last},         {"low", bar.low},   {"vol", static_cast<double>(bar.vol)},
                             {"amt", bar.amt},           {"tr", bar.tr}};
    list.append(QJsonObject{{Q(symbol), fields}});
  }
  // The date is today even without trading, whereas TodayMinutes sends the date of the session it
  // shows.
  ReplyData(res, QJsonObject{{"date", Q(DashedDate(DateNumber(c.today)))}, {"list", list}});
}

// Today's minutes so far; on a day without trading, the last trading day's.
void TodayMinutes(const Service& s, const World& world, const Call& call, httplib::Response& res) {
  const Clock c = ClockOf(s);
  QDate day = c.today;
  int count = MinutesSoFar(c.minute_of_day);
  // Before the open, as on a day without trading, the last session shows
  // whole, as the quotes do.
  if (!world.IsTradingDay(day) || count == 0) {
    day = world.PreviousTradingDay(day);
    count = 241;
  }
  QJsonArray list;
  for (const std::string& symbol : SymbolArray(call.Param("stock_arr"))) {
    const Instrument* item = Charted(world, symbol);
    if (item) list.append(QJsonObject{{Q(symbol), MinuteArray(world, *item, day, count)}});
  }
  ReplyData(res, QJsonObject{{"date", Q(DashedDate(DateNumber(day)))}, {"list", list}});
}

// The `rn` trading days before `date`, newest first.
void HistoryMinutes(const Service& s, const World& world, const Call& call, httplib::Response& res) {
  const Instrument* item = Charted(world, call.Param("stock"));
  const QDate before = DateParam(call.Param("date"));
  const int64_t wanted = ToInt(call.Param("rn"), 0);
  QJsonArray list;
  // The limit of 250 days bounds the work and the size of one reply; a request outside the range
  // gets an empty list.
  if (item && before.isValid() && wanted > 0 && wanted <= 250) {
    const QDate latest = LatestCompleteDay(world, ClockOf(s));
    QDate day = world.PreviousTradingDay(before);
    for (; list.size() < wanted && DateNumber(day) >= kline::kFirstDate; day = world.PreviousTradingDay(day)) {
      // A `date` in the future, or tomorrow's during the session, starts the walk on days that are
      // not complete. They are passed over without counting towards `wanted`.
      if (day > latest) continue;
      list.append(QJsonObject{{Q(std::to_string(DateNumber(day))), MinuteArray(world, *item, day, 241)}});
    }
  }
  ReplyData(res, QJsonObject{{"list", list}});
}

void OneDayMinutes(const Service& s, const World& world, const Call& call, httplib::Response& res) {
  const Instrument* item = Charted(world, call.Param("stock"));
  const QDate day = DateParam(call.Param("date"));
  QJsonArray minutes;
  const Clock c = ClockOf(s);
  // Today is cut at the current minute and earlier days are whole. Future days and days without
  // trading leave the list empty.
  if (item && day.isValid() && world.IsTradingDay(day) && day <= c.today)
    minutes = MinuteArray(world, *item, day, day == c.today ? MinutesSoFar(c.minute_of_day) : 241);
  ReplyData(res, QJsonObject{{"list", minutes}});
}

}  // namespace

// The handlers keep a plain pointer to the service, which must therefore outlive them, and a
// shared pointer to the world. The reference routes get the same world, so their codes are those
// the K-line routes can find.
void RegisterKLine(Service& service) {
  Service* s = &service;
  auto world = market::SharedWorld(service);
  kline::RegisterReferenceRoutes(service, world);
  service.Get("/kline\\.meta\\.gzip", [s, world](const Call&, httplib::Response& res) {
    res.set_content(Gzip(MetaText(*s, *world)), "application/octet-stream");
  }, Sign::None);
  service.Get("/kline\\.([A-Za-z0-9]+)\\.([a-z]+)\\.([a-z]+)\\.([0-9]+)\\.gzip",
              [s, world](const Call& call, httplib::Response& res) { Package(*s, *world, call, res); }, Sign::None);
  service.Get("/kql", [s, world](const Call& call, httplib::Response& res) { Query(*s, *world, call, res); },
              Sign::None);
  service.Get("/pc/rt/get_day_kline",
              [s, world](const Call& call, httplib::Response& res) { TodayBar(*s, *world, call, res); });
  service.Get("/pc/rt/get_day_time",
              [s, world](const Call& call, httplib::Response& res) { TodayMinutes(*s, *world, call, res); });
  service.Get("/pc/rt/get_choice_htime",
              [s, world](const Call& call, httplib::Response& res) { HistoryMinutes(*s, *world, call, res); });
  service.Get("/pc/rt/get_day_htime",
              [s, world](const Call& call, httplib::Response& res) { OneDayMinutes(*s, *world, call, res); });
  service.Get("/pc/rt/stock_version", [](const Call&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(KlineRoutesState().mutex);
    QJsonObject o{{"errno", 0}, {"errmsg", ""}, {"version", Q(KlineRoutesState().version)}};
    ReplyJson(res, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
  });
  service.Control("POST", "/__control/kline", [](const Call& call, httplib::Response& res) {
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
    std::lock_guard<std::mutex> lock(KlineRoutesState().mutex);
    KlineRoutes& state = KlineRoutesState();
    // Set before the bump is applied, so {"version":"2.1","bump":true} ends at 2.2.
    if (o.contains("version")) state.version = o.value("version").toString().toStdString();
    // An empty value makes the meta file follow the version again.
    if (o.contains("meta_version")) state.meta_version = o.value("meta_version").toString().toStdString();
    if (o.value("bump").toBool()) {
      const size_t dot = state.version.rfind('.');
      // Keeps everything up to and including the last dot and raises the rest as a number: "1.9"
      // becomes "1.10", and "7", without a dot, becomes "8".
      const std::string head = dot == std::string::npos ? std::string() : state.version.substr(0, dot + 1);
      state.version = head + std::to_string(ToInt(state.version.substr(head.size()), 0) + 1);
    }
    if (o.contains("lag")) state.lag = o.value("lag").toInt(0);
    ReplyData(res, QJsonObject{{"version", Q(state.version)}, {"lag", state.lag}});
  });
}

}  // namespace localservice
