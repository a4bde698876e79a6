// The reference lists of the client's sign-in load, from the market world:
// stocks by exchange, plates, indexes and the industry plates of each stock.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <map>
#include <memory>

#include "Service.h"
#include "market/World.h"

namespace localservice {
namespace kline {
namespace {

using market::Instrument;

// The basic-info and plate lists carry their arrays at the top level.
void ReplyTopLevel(httplib::Response& res, QJsonObject members) {
  members.insert("errno", 0);
  members.insert("errmsg", "");
  ReplyJson(res, QJsonDocument(members).toJson(QJsonDocument::Compact).toStdString());
}

}  // namespace

void RegisterReferenceRoutes(Service& service, const std::shared_ptr<market::World>& world) {
  service.Get("/pc/rt/get_basic_info", [world](const Call&, httplib::Response& res) {
    QJsonArray sh, sz;
    for (const Instrument& item : world->Stocks()) {
      const QJsonObject o{{"c", Q(item.code)}, {"n", Q(item.name)}, {"py", Q(item.pinyin)}, {"b", Q(item.board)}};
      (item.code.compare(0, 2, "sh") == 0 ? sh : sz).append(o);
    }
    ReplyTopLevel(res, QJsonObject{{"sh", sh}, {"sz", sz}});
  });
  service.Get("/pc/rt/get_bk_list", [world](const Call&, httplib::Response& res) {
    QJsonArray plates;
    for (const Instrument& item : world->Plates())
      plates.append(QJsonObject{{"bk", Q(item.code)}, {"n", Q(item.name)}, {"py", Q(item.pinyin)}, {"t", item.plate_type}});
    ReplyTopLevel(res, QJsonObject{{"bk_lists", plates}});
  });
  service.Get("/pc/rt/stock_index_list", [world](const Call&, httplib::Response& res) {
    QJsonArray sh, sz;
    for (const Instrument& item : world->Indexes()) {
      const QJsonObject o{{"c", Q(item.code)}, {"n", Q(item.name)}, {"py", Q(item.pinyin)}};
      (item.code.compare(0, 2, "sh") == 0 ? sh : sz).append(o);
    }
    ReplyData(res, QJsonObject{{"sh", sh}, {"sz", sz}});
  });
  // "category": "hy" asks for the industry plates (t 1) of each stock.
  service.Get("/pc/rt/stock_in_bk", [world](const Call& call, httplib::Response& res) {
    const int type = call.Param("category") == "gn" ? 3 : 1;
    std::map<int, QJsonArray> of_stock;
    for (const Instrument& plate : world->Plates()) {
      if (plate.plate_type != type) continue;
      for (int member : plate.members) of_stock[member].append(QJsonArray{Q(plate.code), Q(plate.name)});
    }
    QJsonObject data;
    for (const auto& entry : of_stock) data.insert(Q(world->Stocks()[static_cast<size_t>(entry.first)].code), entry.second);
    ReplyData(res, data);
  });
}

}  // namespace kline
}  // namespace localservice
