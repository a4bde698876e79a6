// Market routes of the local service: quotes and the trading calendar, from
// the market world (World.h) at the service clock.
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Generated.h"
#include "Service.h"
#include "World.h"

namespace localservice {
namespace market {
void RegisterMarketLists(Service& service, const std::shared_ptr<World>& world);
void RegisterMarketStatistics(Service& service, const std::shared_ptr<World>& world);
}

namespace {


// "stock_arr": a JSON array of symbol texts.
bool ReadSymbols(const Call& call, std::vector<std::string>* symbols) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(call.Param("stock_arr")), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return false;
  for (const QJsonValue& value : doc.array()) symbols->push_back(value.toString().toStdString());
  return true;
}

}  // namespace

void RegisterMarket(Service& service) {
  auto world = market::SharedWorld(service);
  Service* s = &service;
  market::RegisterMarketLists(service, world);
  market::RegisterMarketStatistics(service, world);

  // Quotes of the listed symbols in request order; unknown symbols are left out.
  service.Get("/pc/rt/stock_detail_list", [world, s](const Call& call, httplib::Response& res) {
    std::vector<std::string> symbols;
    if (!ReadSymbols(call, &symbols)) return ReplyError(res, kBadRequest, "stock_arr");
    const int64_t now = s->Now();
    QJsonArray list;
    for (const std::string& symbol : symbols) {
      if (const market::Instrument* item = world->Find(symbol)) list.append(world->Quote(*item, now));
    }
    QJsonObject data;
    data.insert("list", list);
    ReplyData(res, data);
  });

  // The holidays of a year as "MM-DD" texts.
  service.Get("/pc/rt/trade_date", [world](const Call& call, httplib::Response& res) {
    const int64_t year = ToInt(call.Param("date"), -1);
    if (year < 1970 || year > 9999) return ReplyError(res, kBadRequest, "date");
    QJsonArray list;
    for (int64_t date : world->Holidays(static_cast<int>(year))) {
      const int64_t mmdd = date % 10000;
      list.append(QString::asprintf("%02d-%02d", static_cast<int>(mmdd / 100), static_cast<int>(mmdd % 100)));
    }
    QJsonObject data;
    data.insert("list", list);
    ReplyData(res, data);
  });

  // Tests: {"year":2026,"dates":[20260101,...]} replaces that year's holidays.
  service.Control("POST", "/__control/market/holidays", [world](const Call& call, httplib::Response& res) {
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
    const int year = body.value("year").toInt(0);
    if (year <= 0) return ReplyError(res, kBadRequest, "year");
    std::vector<int64_t> dates;
    for (const QJsonValue& value : body.value("dates").toArray()) dates.push_back(static_cast<int64_t>(value.toDouble()));
    world->SetHolidays(year, dates);
    ReplyData(res, QJsonValue(static_cast<int>(dates.size())));
  });
}

}  // namespace localservice
