// Sorted and paged quote tables of the market world: stock segments, plates
// and the members of a plate, and their code-and-name listings.  Every row is
// the world's quote of that moment, so a table row matches the single quote.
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


struct Row {
  const Instrument* item;
  QJsonObject quote;
};

// "cn_a", "sh_a", "sz_a", "gem", "sme"; false for any other word.
bool InSegment(const std::string& word, const Instrument& s, bool* known) {
  *known = true;
  if (word == "cn_a") return true;
  if (word == "sh_a") return s.code.compare(0, 2, "sh") == 0;
  if (word == "sz_a") return s.code.compare(0, 2, "sz") == 0;
  if (word == "gem") return s.board == "GEM";
  if (word == "sme") return s.board == "SME";
  *known = false;
  return false;
}

// "hy" industry plates (t 1), "gn" concept plates (t 3); 0 for other words.
int PlateKind(const std::string& word) { return word == "hy" ? 1 : (word == "gn" ? 3 : 0); }

// Sorted by the member named `key` (texts for code, name and lead, numbers
// otherwise), ties by code; "asc" ascending, anything else descending.
void Sort(std::vector<Row>* rows, const std::string& key, const std::string& direction) {
  const QString member = QString::fromStdString(key.empty() ? "change" : key);
  const bool text = key == "code" || key == "name" || key == "lead";
  const bool ascending = direction == "asc";
  std::stable_sort(rows->begin(), rows->end(), [&](const Row& a, const Row& b) {
    int order = 0;
    if (text) {
      order = QString::compare(a.quote.value(member).toString(), b.quote.value(member).toString());
    } else {
      const double x = a.quote.value(member).toDouble(), y = b.quote.value(member).toDouble();
      order = x < y ? -1 : (x > y ? 1 : 0);
    }
    if (order == 0) return a.item->code < b.item->code;
    return ascending ? order < 0 : order > 0;
  });
}

// Rows [start, end) of the sorted list, first row 0.
QJsonArray Page(const std::vector<Row>& rows, int64_t start, int64_t end) {
  QJsonArray page;
  const int64_t n = static_cast<int64_t>(rows.size());
  for (int64_t i = std::max<int64_t>(start, 0); i < std::min(end, n); ++i) page.append(rows[static_cast<size_t>(i)].quote);
  return page;
}

QJsonArray Listing(const std::vector<Row>& rows) {
  QJsonArray list;
  for (const Row& row : rows)
    list.append(QJsonObject{{"code", QString::fromStdString(row.item->code)}, {"name", QString::fromUtf8(row.item->name.c_str())}});
  return list;
}

std::vector<Row> PlateRows(const World& world, int kind, int64_t now) {
  std::vector<Row> rows;
  for (const Instrument& plate : world.Plates()) {
    if (plate.plate_type != kind) continue;
    QJsonObject quote = world.Quote(plate, now);
    quote.insert("bk", QString::fromStdString(plate.code));
    rows.push_back({&plate, quote});
  }
  return rows;
}

}  // namespace

std::vector<const Instrument*> World::Segment(const std::string& word, bool* known) const {
  std::vector<const Instrument*> members;
  for (const Instrument& s : stocks_) {
    if (InSegment(word, s, known)) members.push_back(&s);
    if (!*known) break;
  }
  return members;
}

void RegisterMarketLists(Service& service, const std::shared_ptr<World>& world) {
  Service* s = &service;
  auto segment_rows = [world, s](const Call& call, std::vector<Row>* rows) {
    bool known = false;
    const int64_t now = s->Now();
    for (const Instrument* item : world->Segment(call.Param("stock_type"), &known)) rows->push_back({item, world->Quote(*item, now)});
    if (known) Sort(rows, call.Param("sort_key"), call.Param("sort_type"));
    return known;
  };

  service.Get("/pc/rt/get", [segment_rows](const Call& call, httplib::Response& res) {
    std::vector<Row> rows;
    if (!segment_rows(call, &rows)) return ReplyError(res, kBadRequest, "stock_type");
    ReplyData(res, Page(rows, ToInt(call.Param("start"), 0), ToInt(call.Param("end"), 0)));
  });

  // Rankings: the first "num" rows of the sorted segment or plate kind.
  service.Get("/pc/rt/get_stock_rank", [segment_rows](const Call& call, httplib::Response& res) {
    std::vector<Row> rows;
    if (!segment_rows(call, &rows)) return ReplyError(res, kBadRequest, "stock_type");
    ReplyData(res, Page(rows, 0, ToInt(call.Param("num"), 0)));
  });

  // The whole segment by the change of the last five minutes: "change" holds
  // that change, every other member is the quote's; sorted by it unless
  // another key is asked for.
  service.Get("/pc/rt/stock_five_change", [world, s](const Call& call, httplib::Response& res) {
    bool known = false;
    const int64_t now = s->Now();
    const SessionPoint point = world->SessionAt(now);
    std::vector<Row> rows;
    for (const Instrument* item : world->Segment(call.Param("stock_type"), &known)) {
      QJsonObject quote = world->Quote(*item, now);
      const double before = world->PriceAt(*item, point.day, std::max(point.second - 300, 0));
      const double last = quote.value("last").toDouble();
      quote.insert("change", before > 0 ? std::round((last - before) / before * 10000.0) / 100.0 : 0.0);
      rows.push_back({item, quote});
    }
    if (!known) return ReplyError(res, kBadRequest, "stock_type");
    Sort(&rows, call.Param("sort_key"), call.Param("sort_type"));
    ReplyData(res, Page(rows, 0, static_cast<int64_t>(rows.size())));
  });

  service.Get("/pc/rt/get_bk_rank", [world, s](const Call& call, httplib::Response& res) {
    const int kind = PlateKind(call.Param("bk_type"));
    if (kind == 0) return ReplyError(res, kBadRequest, "bk_type");
    std::vector<Row> rows = PlateRows(*world, kind, s->Now());
    Sort(&rows, call.Param("sort_key"), call.Param("sort_type"));
    ReplyData(res, Page(rows, 0, ToInt(call.Param("num"), 0)));
  });

  service.Get("/pc/rt/stock_price_list", [segment_rows](const Call& call, httplib::Response& res) {
    std::vector<Row> rows;
    if (!segment_rows(call, &rows)) return ReplyError(res, kBadRequest, "stock_type");
    ReplyData(res, Listing(rows));
  });

  service.Get("/pc/rt/get_bk_detail", [world, s](const Call& call, httplib::Response& res) {
    const int kind = PlateKind(call.Param("bk_type"));
    if (kind == 0) return ReplyError(res, kBadRequest, "bk_type");
    std::vector<Row> rows = PlateRows(*world, kind, s->Now());
    Sort(&rows, call.Param("sort_key"), call.Param("sort_type"));
    ReplyData(res, Page(rows, ToInt(call.Param("start"), 0), ToInt(call.Param("end"), 0)));
  });

  service.Get("/pc/rt/bk_price_list", [world, s](const Call& call, httplib::Response& res) {
    const int kind = PlateKind(call.Param("bk_type"));
    if (kind == 0) return ReplyError(res, kBadRequest, "bk_type");
    std::vector<Row> rows = PlateRows(*world, kind, s->Now());
    Sort(&rows, call.Param("sort_key"), call.Param("sort_type"));
    ReplyData(res, Listing(rows));
  });

  // The members of a plate, with "total_num" beside "data".
  service.Get("/pc/rt/get_bk_zone_list", [world, s](const Call& call, httplib::Response& res) {
    const Instrument* plate = world->Find(call.Param("bk_code"));
    if (!plate || plate->kind != Instrument::kPlate) return ReplyError(res, kBadRequest, "bk_code");
    const int64_t now = s->Now();
    std::vector<Row> rows;
    for (int i : plate->members) {
      const Instrument& stock = world->Stocks()[static_cast<size_t>(i)];
      rows.push_back({&stock, world->Quote(stock, now)});
    }
    Sort(&rows, call.Param("sort_key"), call.Param("sort_type"));
    QJsonObject reply{{"errno", 0}, {"errmsg", ""}, {"total_num", static_cast<int>(rows.size())},
                      {"data", Page(rows, ToInt(call.Param("start"), 0), ToInt(call.Param("end"), 0))}};
    ReplyJson(res, QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
  });
}

}  // namespace market
}  // namespace localservice
