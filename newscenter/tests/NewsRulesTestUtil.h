/*
 * Builds JSON shaped like news replies and turns lists of entries into short strings, so that a
 * test can compare a whole list in one assertion. Entries made by Op are collected in a vector,
 * which RollPage nests under data.list and InformModifyPage puts directly in data; both finish in
 * Json, which gives compact text. Summary reads back the operation, id and info.content keys that
 * Op writes. The functions share no state.
 */
#pragma once
// Small builders of the JSON the news endpoints send, for the rules tests.
#include <cstdint>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "newscenter/NewsListRules.h"

namespace newstest {

// An operation entry {"type","id","operation","operation_time","info"}; info
// carries id, status, sort_score and content unless `with_info` is false.
// operation_time 0 leaves the key out.
inline QJsonObject Op(const char* operation, int id, int type = -1, int status = 1, uint64_t sort_score = 0,
                      const char* content = "", uint64_t operation_time = 0, bool with_info = true) {
  QJsonObject entry;
  entry.insert("type", type);
  entry.insert("id", id);
  entry.insert("operation", QString::fromUtf8(operation));
  // QJsonValue has no constructor for uint64_t, so times and scores go in as doubles, which hold
  // whole numbers exactly up to 2^53.
  if (operation_time != 0) entry.insert("operation_time", static_cast<double>(operation_time));
  if (with_info) {
    QJsonObject info;
    info.insert("id", id);
    info.insert("status", status);
    info.insert("sort_score", static_cast<double>(sort_score));
    info.insert("content", QString::fromUtf8(content));
    info.insert("title", QString::fromUtf8(content));
    entry.insert("info", info);
  }
  return entry;
}

inline std::string Json(const QJsonObject& root) {
  return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

// {"errno":0,"time":time,"data":{"list":[...]}}
inline std::string RollPage(const std::vector<QJsonObject>& entries, uint64_t time = 0) {
  QJsonArray list;
  for (const QJsonObject& e : entries) list.append(e);
  QJsonObject data;
  data.insert("list", list);
  QJsonObject root;
  root.insert("errno", 0);
  root.insert("time", static_cast<double>(time));
  root.insert("data", data);
  return Json(root);
}

// {"errno":0,"time":time,"data":[...]}
inline std::string InformModifyPage(const std::vector<QJsonObject>& entries, uint64_t time) {
  QJsonArray list;
  for (const QJsonObject& e : entries) list.append(e);
  QJsonObject root;
  root.insert("errno", 0);
  root.insert("time", static_cast<double>(time));
  root.insert("data", list);
  return Json(root);
}

// Keeps list order and joins with commas: Op("add", 5, -1, 1, 0, "x") gives "add 5:x", with
// "+modify" behind it when ShowCarriesModify holds. An entry without info reads as empty content
// and gives just "add 5".
inline std::string Summary(const std::vector<QJsonObject>& list) {
  std::string out;
  for (const QJsonObject& e : list) {
    if (!out.empty()) out += ",";
    out += e.value("operation").toString().toStdString() + " " + std::to_string(e.value("id").toInt());
    const QString content = e.value("info").toObject().value("content").toString();
    if (!content.isEmpty()) out += ":" + content.toStdString();
    if (newsrules::ShowCarriesModify(e)) out += "+modify";
  }
  return out;
}

}  // namespace newstest
