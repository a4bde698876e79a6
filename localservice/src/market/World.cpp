/*
 * Builds a made-up market of stocks, indexes and plates from the service's hashes and computes its
 * prices on demand instead of storing them. The constructor makes the stocks first, because
 * indexes and plates refer to them by position, and fills the code map last. Quote turns a time
 * into a session point and derives its figures from there: CloseOn gives a day's close, and
 * PriceAt moves between two closes within the day. In this code the instruments stay fixed after
 * construction; the holiday calendar can change and is guarded by a mutex. Since a previous close
 * depends on the calendar, changing holidays also changes quotes.
 */
#include "World.h"

#include <algorithm>
#include <cmath>

#include <QJsonArray>

#include "Generated.h"

namespace localservice {
namespace market {
namespace {

const double kPi = 3.14159265358979323846;

// A piece of a name with the pinyin initials that stand for it, so name and pinyin can be put
// together in step.
struct NamePart {
  const char* text;
  const char* initial;
};

const NamePart kFirst[] = {{"华", "H"}, {"中", "Z"}, {"国", "G"}, {"天", "T"}, {"新", "X"}, {"东", "D"},
                           {"南", "N"}, {"金", "J"}, {"大", "D"}, {"长", "C"}, {"海", "H"}, {"光", "G"},
                           {"宏", "H"}, {"信", "X"}, {"安", "A"}, {"恒", "H"}, {"泰", "T"}, {"瑞", "R"},
                           {"丰", "F"}, {"嘉", "J"}};
const NamePart kSecond[] = {{"兴", "X"}, {"达", "D"}, {"盛", "S"}, {"通", "T"}, {"远", "Y"}, {"源", "Y"},
                            {"利", "L"}, {"明", "M"}, {"鑫", "X"}, {"邦", "B"}, {"阳", "Y"}, {"云", "Y"},
                            {"创", "C"}, {"和", "H"}, {"晶", "J"}, {"联", "L"}};
// `name` is what the industry plate is called, while `suffix` ends the names of its stocks; they
// differ where the plate name is too long, as with 食品饮料 and 食品.
struct Sector {
  const char* name;
  const char* initials;
  const char* suffix;
  const char* suffix_initials;
};
const Sector kIndustries[] = {
    {"银行", "YH", "银行", "YH"},     {"证券", "ZQ", "证券", "ZQ"},     {"医药", "YY", "医药", "YY"},
    {"汽车", "QC", "汽车", "QC"},     {"电子", "DZ", "电子", "DZ"},     {"化工", "HG", "化工", "HG"},
    {"食品饮料", "SPYL", "食品", "SP"}, {"房地产", "FDC", "地产", "DC"}, {"传媒", "CM", "传媒", "CM"},
    {"机械", "JX", "机械", "JX"}};
const NamePart kConcepts[] = {{"新能源", "XNY"}, {"芯片", "XP"},   {"人工智能", "RGZN"}, {"5G", "5G"},
                              {"锂电池", "LDC"}, {"医疗器械", "YLQX"}, {"云计算", "YJS"}, {"军工", "JG"},
                              {"白酒", "BJ"},   {"光伏", "GF"}};

// Pads with zeros on the left: 1 at width 6 gives "000001". A number already wider than that is
// left whole.
std::string Pad(int number, int width) {
  std::string text = std::to_string(number);
  return std::string(width > static_cast<int>(text.size()) ? width - text.size() : 0, '0') + text;
}


}  // namespace

World::World(const Service& service) {
  // Stocks: Shanghai main board, Shenzhen main board, SME board, growth board.
  struct Block {
    const char* prefix;
    int first;
    int count;
    const char* board;
  };
  const Block blocks[] = {{"sh", 600000, 120, "MB"}, {"sz", 1, 60, "MB"}, {"sz", 2001, 50, "SME"},
                          {"sz", 300001, 70, "GEM"}};
  // Counts across all blocks, so it equals the stock's position in stocks_. The industry plates
  // rely on this.
  int n = 0;
  for (const Block& block : blocks) {
    for (int i = 0; i < block.count; ++i, ++n) {
      Instrument s;
      s.kind = Instrument::kStock;
      s.code = std::string(block.prefix) + Pad(block.first + i, 6);
      const Hash h = H(service, "stock").Add(s.code);
      s.salt = h.h;
      // Stock 25 takes industry 5, first part 5 and second part 25 / 20 = 1, which makes 东达化工 with
      // pinyin DDHG. The 300 stocks need just 15 of the 16 second parts, so no pair of parts comes
      // up twice.
      const Sector& sector = kIndustries[n % 10];
      const NamePart& a = kFirst[n % 20];
      const NamePart& b = kSecond[(n / 20) % 16];
      s.name = std::string(a.text) + b.text + sector.suffix;
      s.pinyin = std::string(a.initial) + b.initial + sector.suffix_initials;
      s.board = block.board;
      s.base = 3.0 + 60.0 * h.Unit();
      // A whole number of hundred millions. The tradable shares below are a fraction of it that
      // starts at 0.4.
      s.total_shares = std::floor((2.0 + 80.0 * H(service, "shares").Add(s.code).Unit())) * 1.0e8;
      s.shares = std::floor(s.total_shares * (0.4 + 0.6 * H(service, "float").Add(s.code).Unit()));
      stocks_.push_back(s);
    }
  }
  struct IndexDef {
    const char* code;
    const char* name;
    const char* pinyin;
    double base;
    const char* members;  // prefix of member codes; "GEM" for the growth board
  };
  const IndexDef index_defs[] = {{"sh000001", "上证指数", "SZZS", 3100, "sh"},
                                 {"sh000016", "上证50", "SZ50", 2600, "sh"},
                                 {"sh000300", "沪深300", "HS300", 3900, ""},
                                 {"sz399001", "深证成指", "SZCZ", 10200, "sz"},
                                 {"sz399005", "中小板指", "ZXBZ", 6600, "SME"},
                                 {"sz399006", "创业板指", "CYBZ", 2050, "GEM"}};
  for (const IndexDef& def : index_defs) {
    Instrument x;
    x.kind = Instrument::kIndex;
    x.code = def.code;
    x.name = def.name;
    x.pinyin = def.pinyin;
    x.base = def.base;
    x.salt = H(service, "index").Add(x.code).h;
    const std::string filter = def.members;
    for (int i = 0; i < static_cast<int>(stocks_.size()); ++i) {
      const Instrument& s = stocks_[i];
      // An empty filter takes every stock, a two-letter one matches the start of the code, and a
      // longer one matches the board.
      if (filter.empty() || s.code.compare(0, 2, filter) == 0 || s.board == filter) x.members.push_back(i);
    }
    indexes_.push_back(x);
  }
  for (int p = 0; p < 10; ++p) {
    Instrument x;
    x.kind = Instrument::kPlate;
    x.code = "BK1000" + Pad(p + 1, 2);
    x.name = kIndustries[p].name;
    x.pinyin = kIndustries[p].initials;
    x.plate_type = 1;
    x.base = 800 + 40 * p;
    x.salt = H(service, "plate").Add(x.code).h;
    // Every tenth stock from p on is exactly the set that was named after industry p.
    for (int i = p; i < static_cast<int>(stocks_.size()); i += 10) x.members.push_back(i);
    plates_.push_back(x);
  }
  for (int p = 0; p < 10; ++p) {
    Instrument x;
    x.kind = Instrument::kPlate;
    x.code = "BK3000" + Pad(p + 1, 2);
    x.name = kConcepts[p].text;
    x.pinyin = kConcepts[p].initial;
    x.plate_type = 3;
    x.base = 1000 + 55 * p;
    x.salt = H(service, "plate").Add(x.code).h;
    for (int i = 0; i < static_cast<int>(stocks_.size()); ++i) {
      // A hash of plate and stock decides membership, about one stock in six. A stock can thus be
      // in several concept plates or in none.
      if (H(service, "concept").Add(x.code).Add(stocks_[i].code).Mod(6) == 0) x.members.push_back(i);
    }
    plates_.push_back(x);
  }
  // The map holds addresses of the list elements, so it is filled once the lists are complete. An
  // instrument added later could move the elements and leave the map pointing at the old places.
  for (const auto* list : {&indexes_, &stocks_, &plates_}) {
    for (const Instrument& item : *list) by_code_[item.code] = &item;
  }
  // Holidays of each year: New Year, Labour Day and National Day weeks.
  for (int year = 2010; year <= 2040; ++year) {
    std::vector<int64_t> dates;
    // Dates are yyyymmdd numbers, such as 20240101 to 20240103. They are added in ascending order,
    // which the binary search in IsTradingDay needs.
    for (int d = 1; d <= 3; ++d) dates.push_back(year * 10000 + 100 + d);
    for (int d = 1; d <= 5; ++d) dates.push_back(year * 10000 + 500 + d);
    for (int d = 1; d <= 7; ++d) dates.push_back(year * 10000 + 1000 + d);
    holidays_[year] = dates;
  }
}

const Instrument* World::Find(const std::string& code) const {
  auto it = by_code_.find(code);
  return it == by_code_.end() ? nullptr : it->second;
}

// Weekends are closed whatever the calendar says. In a year without a holiday list, every weekday
// trades.
bool World::IsTradingDay(const QDate& day) const {
  if (day.dayOfWeek() >= 6) return false;
  std::lock_guard<std::mutex> lock(calendar_mutex_);
  auto it = holidays_.find(day.year());
  if (it == holidays_.end()) return true;
  return !std::binary_search(it->second.begin(), it->second.end(), DateNumber(day));
}

// Starts at the day before, so the result is earlier than `day` even if that day trades: 8 October
// 2024 gives 30 September with the default holidays. The 30-step limit ends the search when a
// calendar closes a very long stretch.
QDate World::PreviousTradingDay(const QDate& day) const {
  QDate d = day.addDays(-1);
  for (int i = 0; i < 30 && !IsTradingDay(d); ++i) d = d.addDays(-1);
  return d;
}

// Returns a copy, so the caller can use it without the lock.
std::vector<int64_t> World::Holidays(int year) const {
  std::lock_guard<std::mutex> lock(calendar_mutex_);
  auto it = holidays_.find(year);
  return it == holidays_.end() ? std::vector<int64_t>() : it->second;
}

// Replaces the whole list of that year. The dates are sorted here, so callers may pass them in any
// order.
void World::SetHolidays(int year, const std::vector<int64_t>& dates) {
  std::vector<int64_t> sorted = dates;
  std::sort(sorted.begin(), sorted.end());
  std::lock_guard<std::mutex> lock(calendar_mutex_);
  holidays_[year] = sorted;
}

// Maps a time to a trading day and a second of its session, leaving out the lunch break: 10:00
// gives 1800, 12:15 gives 7200, 13:30 gives 9000, and 15:00 or later gives 14400.
SessionPoint World::SessionAt(int64_t now) const {
  const QDate day = ChinaDate(now);
  const int64_t time_of_day = now - ChinaTime(day, 0, 0, 0);
  SessionPoint point;
  // Until 09:15, and on days without trading, the last session stands at its end.
  if (!IsTradingDay(day) || time_of_day < 9 * 3600 + 15 * 60) {
    point.day = IsTradingDay(day) ? PreviousTradingDay(day) : PreviousTradingDay(day.addDays(1));
    point.second = kSessionSeconds;
    return point;
  }
  point.day = day;
  const int64_t morning = time_of_day - (9 * 3600 + 30 * 60);
  const int64_t afternoon = time_of_day - 13 * 3600;
  if (morning < 0)
    point.second = 0;  // opening call auction: the opening price
  else if (afternoon < 0)
    point.second = static_cast<int>(std::min<int64_t>(morning, 7200));
  else
    point.second = 7200 + static_cast<int>(std::min<int64_t>(afternoon, 7200));
  return point;
}

// The base price times the exponential of two slow waves and a little daily noise. The result
// depends on the instrument and the date alone, so closes can be asked for in any order. The waves
// by themselves keep a stock of base 10 between about 7.95 and 12.59.
double World::CloseOn(const Instrument& item, const QDate& day) const {
  const double n = static_cast<double>(QDate(2000, 1, 1).daysTo(day));
  // The salt gives each instrument its own phase in both waves, so they do not all rise and fall
  // together.
  const double a = static_cast<double>(item.salt % 1000) / 1000.0 * 2 * kPi;
  const double b = static_cast<double>((item.salt >> 10) % 1000) / 1000.0 * 2 * kPi;
  Hash noise;
  noise.h = item.salt;
  noise.Add(static_cast<int64_t>(n));
  // Indexes and plates swing half as far as single stocks.
  const double swing = item.kind == Instrument::kStock ? 1.0 : 0.5;
  const double factor = swing * (0.15 * std::sin(n / 60.0 + a) + 0.08 * std::sin(n / 17.0 + b)) +
                        swing * 0.02 * (noise.Unit() - 0.5);
  return Round2(item.base * std::exp(factor));
}

// `second` runs from 0 to kSessionSeconds. The price moves in a straight line from the open to the
// close with waves on top.
double World::PriceAt(const Instrument& item, const QDate& day, int second) const {
  const double preclose = CloseOn(item, PreviousTradingDay(day));
  const double close = CloseOn(item, day);
  Hash h;
  h.h = item.salt;
  h.Add(DateNumber(day));
  const double open = preclose * (1.0 + 0.01 * (h.Unit() - 0.5));
  const double x = static_cast<double>(second) / kSessionSeconds;
  const double waves = 2.0 + static_cast<double>(h.Mod(4));
  // The factor sin(pi * x) is zero at both ends of the session, so the waves leave the opening
  // price and the day's close untouched.
  double price = open + (close - open) * x + preclose * 0.012 * std::sin(kPi * x) * std::sin(2 * kPi * waves * x);
  // Holds the price within ten percent of the previous close.
  price = std::min(std::max(price, preclose * 0.9), preclose * 1.1);
  return Round2(price);
}

// Percent change, left unrounded, so that Quote counts even a very small move as up or down.
double World::ChangeOf(const Instrument& item, const SessionPoint& point) const {
  const double preclose = CloseOn(item, PreviousTradingDay(point.day));
  return preclose > 0 ? (PriceAt(item, point.day, point.second) - preclose) / preclose * 100.0 : 0;
}

// The fields up to "time" go out for every kind; stocks then add valuation and order book, indexes
// and plates the counts over their members.
QJsonObject World::Quote(const Instrument& item, int64_t now) const {
  const SessionPoint point = SessionAt(now);
  const double preclose = CloseOn(item, PreviousTradingDay(point.day));
  const double last = PriceAt(item, point.day, point.second);
  double high = PriceAt(item, point.day, 0);
  double low = high;
  // Samples once a minute. `last` is added after the loop because it can fall between samples: at
  // second 90 the loop sees 0 and 60.
  for (int s = 0; s <= point.second; s += 60) {
    const double p = PriceAt(item, point.day, s);
    high = std::max(high, p);
    low = std::min(low, p);
  }
  high = std::max(high, last);
  low = std::min(low, last);
  Hash day_hash;
  day_hash.h = item.salt;
  day_hash.Add(DateNumber(point.day));
  // The power below 1 puts more volume early in the day: half the session gives about 0.57 of it.
  const double progress = std::pow(static_cast<double>(point.second) / kSessionSeconds, 0.8);
  const double day_turnover = 0.005 + 0.03 * day_hash.Unit();  // share of tradable shares
  // Indexes and plates use a fixed share count in place of their own.
  const double shares = item.kind == Instrument::kStock ? item.shares : 3.0e11;
  // Rounded down to whole lots of 100 shares.
  const double vol = std::floor(shares * day_turnover * progress / 100.0) * 100.0;
  // Takes the midpoint of previous close and last as average price: 1,000,000 shares at 10.00 and
  // 10.40 make 10,200,000.
  const double amt = Round2(vol * (preclose + last) / 2.0);

  QJsonObject q;
  q.insert("code", QString::fromStdString(item.code));
  q.insert("name", QString::fromUtf8(item.name.c_str()));
  q.insert("last", last);
  q.insert("preclose", preclose);
  q.insert("open", PriceAt(item, point.day, 0));
  q.insert("high", high);
  q.insert("low", low);
  q.insert("diff", Round2(last - preclose));
  q.insert("change", preclose > 0 ? Round2((last - preclose) / preclose * 100.0) : 0.0);
  q.insert("amp", preclose > 0 ? Round2((high - low) / preclose * 100.0) : 0.0);
  q.insert("vol", vol);
  q.insert("amt", amt);
  q.insert("tr", Round2(vol / shares * 100.0));
  q.insert("qrr", Round2(0.5 + 1.5 * day_hash.Unit()));
  // The commission ratio goes out as a fraction (-1 .. 1), not in percent.
  q.insert("cr", std::round((-1.0 + 2.0 * Hash(day_hash).Add("cr").Unit()) * 10000.0) / 10000.0);
  q.insert("status", "L");
  q.insert("time", static_cast<double>(now));
  if (item.kind == Instrument::kStock) {
    // Earnings are fixed per stock, so the ratio follows the price; at the base price it lies
    // between 8 and 48.
    const double eps = item.base / (8.0 + 40.0 * static_cast<double>(item.salt % 97) / 97.0);
    q.insert("pe", Round2(last / eps));
    q.insert("pb", Round2(0.8 + 6.0 * static_cast<double>(item.salt % 89) / 89.0));
    q.insert("tso", item.total_shares);
    q.insert("shares", item.shares);
    q.insert("mc", Round2(last * item.total_shares));
    q.insert("cmc", Round2(last * item.shares));
    // Order sizes are drawn per minute and stay still within it, while the book prices follow
    // `last`.
    const int minute = point.second / 60;
    for (int level = 1; level <= 5; ++level) {
      const std::string n = std::to_string(level);
      Hash book = day_hash;
      book.Add(static_cast<int64_t>(minute)).Add(n);
      q.insert(QString::fromStdString("b" + n + "p"), Round2(last - 0.01 * level));
      q.insert(QString::fromStdString("s" + n + "p"), Round2(last + 0.01 * level));
      q.insert(QString::fromStdString("b" + n + "v"), static_cast<double>(100 * (1 + book.Mod(500))));
      // The extra key gives the sell side sizes drawn separately from the buy side.
      q.insert(QString::fromStdString("s" + n + "v"), static_cast<double>(100 * (1 + Hash(book).Add("s").Mod(500))));
    }
  } else {
    int up = 0, same = 0, down = 0;
    // Starts far below any change the price limit allows, so the first member becomes the lead. On
    // a tie the earlier member keeps it.
    double lead_change = -1000;
    const Instrument* lead = nullptr;
    for (int i : item.members) {
      const double change = ChangeOf(stocks_[i], point);
      if (change > 0) ++up; else if (change < 0) ++down; else ++same;
      if (change > lead_change) {
        lead_change = change;
        lead = &stocks_[i];
      }
    }
    q.insert("num_u", up);
    q.insert("num_z", same);
    q.insert("num_d", down);
    if (item.kind == Instrument::kPlate && lead) {
      q.insert("lead", QString::fromUtf8(lead->name.c_str()));
      q.insert("lead_change", Round2(lead_change));
    }
    if (item.kind == Instrument::kPlate) {
      // Net inflow of big orders (hundreds of millions), following the change;
      // days in a row the plate closed higher, at most ten.
      const double change = preclose > 0 ? (last - preclose) / preclose * 100.0 : 0.0;
      q.insert("bpin", Round2(change * 8.0 + 4.0 * (Hash(day_hash).Add("bpin").Unit() - 0.5)));
      int rising_days = 0;
      QDate day = PreviousTradingDay(point.day);
      // Begins at the previous close, so the current session is not counted. With closes of 101,
      // 100, 102 and 103, oldest first, it finds two rises and stops at the fall.
      for (double close = preclose; rising_days < 10; ++rising_days) {
        const QDate before = PreviousTradingDay(day);
        const double earlier = CloseOn(item, before);
        if (!(close > earlier)) break;
        close = earlier;
        day = before;
      }
      q.insert("cud", rising_days);
    }
  }
  return q;
}

// One world per service, looked up by the service's address, so modules asking for the same
// service share one calendar. The lock is held while the world is built, which keeps two first
// callers from making two.
std::shared_ptr<World> SharedWorld(const Service& service) {
  static std::mutex mutex;
  static std::map<const Service*, std::shared_ptr<World>> worlds;
  std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<World>& world = worlds[&service];
  if (!world) world = std::make_shared<World>(service);
  return world;
}

}  // namespace market
}  // namespace localservice
