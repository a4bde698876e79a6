// Whole-market statistics of the market world: the money effect and the
// strength series per minute, the rise and fall distribution, the market
// monitor's unusual moves, capital in and out per stock, the margin balance
// and the new shares.  A stock counts as risen or fallen by its quote's
// rounded change, and as at a limit by its quote's price against the limit
// price the client shows, so the figures agree with the quotes of the same
// moment.
#include <algorithm>
#include <cmath>
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Generated.h"
#include "Service.h"
#include "World.h"

namespace localservice {
namespace market {
namespace {

constexpr int kBuckets = 20;  // whole-percent steps, ten falling then ten rising


// The session second of a moment as HHMM on the clock (0 -> 930, 7200 -> 1130,
// 7260 -> 1301, 14400 -> 1500).
int ClockOf(int second) {
  const int minutes = second / 60;
  const int start = minutes <= 120 ? 9 * 60 + 30 + minutes : 13 * 60 + (minutes - 120);
  return start / 60 * 100 + start % 60;
}

// Which day and how far into it a "date" parameter asks for: 0 or the day
// showing now gives the present moment, an earlier trading day its close.
// False for a later day or one without trading.
bool PointOf(const World& world, int64_t now, int64_t date, SessionPoint* point) {
  *point = world.SessionAt(now);
  if (date == 0 || date == DateNumber(point->day)) return true;
  const QDate day(static_cast<int>(date / 10000), static_cast<int>(date / 100 % 100), static_cast<int>(date % 100));
  if (!day.isValid() || day > point->day || !world.IsTradingDay(day)) return false;
  point->day = day;
  point->second = kSessionSeconds;
  return true;
}

// The rounded change of every stock at one session second.
std::vector<double> Changes(const World& world, const SessionPoint& point, const std::vector<double>& preclose) {
  std::vector<double> changes;
  changes.reserve(world.Stocks().size());
  for (std::size_t i = 0; i < world.Stocks().size(); ++i) {
    const double last = world.PriceAt(world.Stocks()[i], point.day, point.second);
    changes.push_back(preclose[i] > 0 ? Round2((last - preclose[i]) / preclose[i] * 100.0) : 0.0);
  }
  return changes;
}

std::vector<double> Precloses(const World& world, const QDate& day) {
  std::vector<double> preclose;
  const QDate before = world.PreviousTradingDay(day);
  for (const Instrument& s : world.Stocks()) preclose.push_back(world.CloseOn(s, before));
  return preclose;
}

struct Minute {
  int clock = 0;
  double average = 0;
  int limit_up = 0;    // stocks at the limit-up price (the close before plus 10 %, as quoted)
  int limit_down = 0;  // and at the limit-down price
};

// One entry per minute of the session up to the point (none before 09:30).
std::vector<Minute> Minutes(const World& world, const SessionPoint& point, int64_t now) {
  std::vector<Minute> minutes;
  if (point.second == 0 && world.SessionAt(now).day == point.day &&
      now < ChinaTime(point.day, 9, 30, 0))
    return minutes;
  const std::vector<double> preclose = Precloses(world, point.day);
  for (int second = 0; second <= point.second; second += 60) {
    SessionPoint at = point;
    at.second = second;
    Minute m;
    m.clock = ClockOf(second);
    double sum = 0;
    for (double change : Changes(world, at, preclose)) sum += change;
    for (std::size_t i = 0; i < world.Stocks().size(); ++i) {
      if (preclose[i] <= 0) continue;
      const double last = world.PriceAt(world.Stocks()[i], at.day, at.second);
      if (last >= Round2(preclose[i] * 1.1)) ++m.limit_up;
      if (last <= Round2(preclose[i] * 0.9)) ++m.limit_down;
    }
    m.average = Round2(sum / static_cast<double>(preclose.size()));
    minutes.push_back(m);
  }
  return minutes;
}

QJsonObject ListOf(const QJsonArray& list) { return QJsonObject{{"list", list}}; }

// A stock's amount split into big and small orders flowing in and out.
struct Flow {
  double big_in = 0, big_out = 0, small_in = 0, small_out = 0;
  void Add(const Flow& o) {
    big_in += o.big_in;
    big_out += o.big_out;
    small_in += o.small_in;
    small_out += o.small_out;
  }
  QJsonObject Json() const {
    return QJsonObject{{"big", QJsonObject{{"in", big_in}, {"out", big_out}}},
                       {"small", QJsonObject{{"in", small_in}, {"out", small_out}}}};
  }
};

Flow FlowOf(double amount, const Hash& h) {
  const double big = std::floor(amount * (0.3 + 0.3 * Hash(h).Add("big").Unit()));
  const double small = std::floor(amount) - big;
  Flow f;
  f.big_in = std::floor(big * (0.35 + 0.3 * Hash(h).Add("big-in").Unit()));
  f.big_out = big - f.big_in;
  f.small_in = std::floor(small * (0.35 + 0.3 * Hash(h).Add("small-in").Unit()));
  f.small_out = small - f.small_in;
  return f;
}

// The flows of the day showing now and of the days before it, `days` in all.
Flow FlowOver(const World& world, const Instrument& stock, int64_t now, int days) {
  Flow total;
  QDate day = world.SessionAt(now).day;
  for (int i = 0; i < days; ++i) {
    const int64_t at = i == 0 ? now : ChinaTime(day, 15, 30, 0);
    Hash h;
    h.h = stock.salt;
    h.Add(DateNumber(day));
    total.Add(FlowOf(world.Quote(stock, at).value("amt").toDouble(), h));
    day = world.PreviousTradingDay(day);
  }
  return total;
}

// Sharp five-minute moves, one per ten minutes of the session: the stock
// that moved most in the five minutes before.
struct Event {
  int64_t at = 0;
  std::string time;  // "HH:MM"
  std::string content;
};

std::vector<Event> EventsOf(const World& world, const QDate& day) {
  std::vector<Event> events;
  if (!world.IsTradingDay(day)) return events;
  for (int second = 600; second <= kSessionSeconds; second += 600) {
    const Instrument* pick = nullptr;
    double move = 0;
    for (const Instrument& stock : world.Stocks()) {
      const double before = world.PriceAt(stock, day, second - 300);
      const double m = before > 0 ? (world.PriceAt(stock, day, second) - before) / before * 100.0 : 0;
      if (!pick || std::fabs(m) > std::fabs(move)) {
        pick = &stock;
        move = m;
      }
    }
    const int clock = ClockOf(second);
    Event e;
    e.at = ChinaTime(day, clock / 100, clock % 100, 0);
    // The service's form: "yyyy-MM-dd hh:mm:ss".
    e.time = (day.toString("yyyy-MM-dd") + QString::asprintf(" %02d:%02d:00", clock / 100, clock % 100)).toStdString();
    e.content = pick->name + (move >= 0 ? " 快速拉升，5分钟涨幅" : " 快速下跌，5分钟跌幅") +
                QString::asprintf("%.2f%%", std::fabs(move)).toStdString();
    events.push_back(e);
  }
  return events;
}

// The last trading day whose margin figures are out: today after the close.
QDate LastSettledDay(const World& world, int64_t now) {
  const SessionPoint point = world.SessionAt(now);
  return now >= ChinaTime(point.day, 15, 30, 0) ? point.day : world.PreviousTradingDay(point.day);
}

}  // namespace

void RegisterMarketStatistics(Service& service, const std::shared_ptr<World>& world) {
  Service* s = &service;

  service.Get("/pc/rt/stock_min_average", [world, s](const Call& call, httplib::Response& res) {
    const int64_t now = s->Now();
    SessionPoint point;
    QJsonArray list;
    if (PointOf(*world, now, ToInt(call.Param("date"), -1), &point)) {
      for (const Minute& m : Minutes(*world, point, now)) list.append(QJsonObject{{"time", m.clock}, {"average", m.average}});
    }
    ReplyData(res, ListOf(list));
  });

  service.Get("/pc/rt/stock_min_num", [world, s](const Call& call, httplib::Response& res) {
    const int64_t now = s->Now();
    SessionPoint point;
    QJsonArray list;
    if (PointOf(*world, now, ToInt(call.Param("date"), -1), &point)) {
      for (const Minute& m : Minutes(*world, point, now))
        list.append(QJsonObject{{"min", m.clock}, {"up", m.limit_up}, {"down", m.limit_down}});
    }
    ReplyData(res, ListOf(list));
  });

  // Counts of risen, unchanged and fallen stocks and 20 buckets of whole
  // percents: falls from "-9% or less" up to (-1%, 0%), then rises from
  // [0%, 1%) (unchanged stocks included) up to "9% or more", so the two
  // halves fill the client's -10 .. 10 axis bar for bar.
  service.Get("/pc/rt/stock_distribute_num", [world, s](const Call& call, httplib::Response& res) {
    SessionPoint point;
    int up = 0, down = 0, same = 0;
    QJsonArray list;
    if (PointOf(*world, s->Now(), ToInt(call.Param("date"), -1), &point)) {
      std::vector<int> buckets(kBuckets, 0);
      for (double change : Changes(*world, point, Precloses(*world, point.day))) {
        if (change > 0) ++up; else if (change < 0) ++down; else ++same;
        const int index = change < 0 ? std::max(0, 9 + static_cast<int>(std::ceil(change)))
                                     : std::min(kBuckets - 1, 10 + static_cast<int>(std::floor(change)));
        ++buckets[static_cast<std::size_t>(index)];
      }
      for (int count : buckets) list.append(count);
    }
    ReplyData(res, QJsonObject{{"up", up}, {"down", down}, {"nochange", same}, {"list", list}});
  });

  // The monitor's events of the day of "date" (seconds) up to that moment,
  // never past the service clock.
  service.Get("/pc/monitor/get_monitor", [world, s](const Call& call, httplib::Response& res) {
    const int64_t until = std::min(ToInt(call.Param("date"), -1), s->Now());
    if (until < 0) return ReplyError(res, kBadRequest, "date");
    QJsonArray list;
    for (const Event& e : EventsOf(*world, ChinaDate(until))) {
      if (e.at > until) break;
      list.append(QJsonObject{{"time", QString::fromStdString(e.time)}, {"content", QString::fromUtf8(e.content.c_str())}});
    }
    ReplyData(res, ListOf(list));
  });

  // One element per known stock, in request order: {symbol: {mtime, d1, d5, d10}}.
  service.Get("/pc/rt/stock_in_out", [world, s](const Call& call, httplib::Response& res) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(call.Param("stock_arr")));
    if (!doc.isArray()) return ReplyError(res, kBadRequest, "stock_arr");
    const int64_t now = s->Now();
    QJsonArray list;
    for (const QJsonValue& value : doc.array()) {
      const Instrument* stock = world->Find(value.toString().toStdString());
      if (!stock || stock->kind != Instrument::kStock) continue;
      QJsonObject flows{{"mtime", static_cast<double>(now)}};
      flows.insert("d1", FlowOver(*world, *stock, now, 1).Json());
      flows.insert("d5", FlowOver(*world, *stock, now, 5).Json());
      flows.insert("d10", FlowOver(*world, *stock, now, 10).Json());
      list.append(QJsonObject{{QString::fromStdString(stock->code), flows}});
    }
    ReplyData(res, ListOf(list));
  });

  // Margin balances of 20 trading days, newest first, with the closes of
  // sh000001 and sz399001.
  service.Get("/pc/rt/stock_trade", [world, s](const Call&, httplib::Response& res) {
    const Instrument* sh = world->Find("sh000001");
    const Instrument* sz = world->Find("sz399001");
    QJsonArray list;
    QDate day = LastSettledDay(*world, s->Now());
    for (int i = 0; i < 20; ++i, day = world->PreviousTradingDay(day)) {
      const double n = static_cast<double>(QDate(2000, 1, 1).daysTo(day));
      auto side = [&](const Instrument* index, double level, const char* salt) {
        const double balance =
            std::floor(level * (1.0 + 0.04 * std::sin(n / 23.0) + 0.004 * H(*s, salt).Add(DateNumber(day)).Unit()));
        return QJsonObject{{"date", static_cast<double>(DateNumber(day))},
                           {"close", world->CloseOn(*index, day)},
                           {"meta", QJsonObject{{"bsta", balance}}}};
      };
      list.append(QJsonObject{{"sh", side(sh, 8.6e11, "margin-sh")}, {"sz", side(sz, 7.1e11, "margin-sz")}});
    }
    ReplyData(res, ListOf(list));
  });

  // New shares open for subscription on the coming trading days.
  service.Get("/pc/rt/stock_buy", [world, s](const Call&, httplib::Response& res) {
    QJsonArray list;
    QDate day = world->SessionAt(s->Now()).day;
    const char* names[] = {"恒源科技", "嘉明智能", "瑞通电气", "丰和生物", "天晶材料"};
    for (int i = 0; i < 5; ++i) {
      day = day.addDays(1);
      while (!world->IsTradingDay(day)) day = day.addDays(1);
      const Hash h = H(*s, "new-share").Add(DateNumber(day)).Add(i);
      const bool shanghai = i % 2 == 0;
      const std::string code = (shanghai ? "688" : "301") + std::to_string(100 + h.Mod(900));
      const double price = Round2(8.0 + 60.0 * Hash(h).Add("price").Unit());
      const double issued = std::floor(2000.0 + 8000.0 * Hash(h).Add("num").Unit());  // 10 000 shares
      const QString date = day.toString("yyyy-MM-dd");
      list.append(QJsonObject{{"code", QString::fromStdString(code)},
                              {"name", QString::fromUtf8(names[i])},
                              {"publish_time", date},
                              {"publish_online_time", date},
                              {"buy_code", QString::fromStdString((shanghai ? "787" : "301") + code.substr(3))},
                              {"publish_num", issued},
                              {"publish_online_num", std::floor(issued * 0.3)},
                              {"publish_price", price},
                              {"pe", Round2(15.0 + 30.0 * Hash(h).Add("pe").Unit())},
                              {"buy_limit", std::floor(issued * 0.3 / 1000.0) / 10.0},
                              {"total_price", Round2(price * issued / 10000.0)},
                              {"chance", Round2(0.02 + 0.05 * Hash(h).Add("chance").Unit())}});
    }
    ReplyData(res, ListOf(list));
  });
}

}  // namespace market
}  // namespace localservice
