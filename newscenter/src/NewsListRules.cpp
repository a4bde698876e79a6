#include "newscenter/NewsListRules.h"

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include "base/ProgramLog.h"
#include "common/Strings.h"
#include "network/Http.h"

namespace newsrules {

namespace {

bool IsOp(const QJsonObject& entry, const char* name) {
  return entry.value(QStringLiteral("operation")).toString() == QLatin1String(name);
}

// Set on a folded "show"; the server never sends this key.
const QString& CarriesModifyKey() {
  static const QString key = QStringLiteral("quorvane_then_modified");
  return key;
}

}  // namespace

void FoldModifyIntoShow(QJsonObject& show, const QJsonObject& modify) {
  show.insert(QStringLiteral("info"), modify.value(QStringLiteral("info")));
  show.insert(CarriesModifyKey(), true);
}

bool ShowCarriesModify(const QJsonObject& entry) { return entry.value(CarriesModifyKey()).toBool(false); }

void FilterInformModifyList(std::vector<QJsonObject>& list, const InformModifyFilter& filter) {
  // First pass: status rules.
  std::vector<QJsonObject> first;
  first.reserve(list.size());
  for (QJsonObject& entry : list) {
    const bool has_info = entry.contains(QStringLiteral("info"));
    if (!has_info && !filter.exclusive) continue;
    const int status = entry.value(QStringLiteral("info")).toObject().value(QStringLiteral("status")).toInt(0);
    if (IsOp(entry, "show") || IsOp(entry, "modify")) {
      if (status != 1) continue;
    } else if (IsOp(entry, "del") || IsOp(entry, "hidden")) {
      if (status == 1) continue;
    }
    first.push_back(std::move(entry));
  }
  // Second pass: type and column.
  list.clear();
  for (QJsonObject& entry : first) {
    const int type = entry.value(QStringLiteral("type")).toInt(0);
    if (filter.exclusive ? (type != 2 && type != 3) : type != 2) continue;
    if (IsOp(entry, "show") || IsOp(entry, "modify")) {
      if (!entry.contains(QStringLiteral("info"))) continue;
      const long long column =
          entry.value(QStringLiteral("info")).toObject().value(QStringLiteral("column_id")).toInt(0);
      if (filter.exclusive ? column != static_cast<long long>(filter.column_id) : column > 0) continue;
    }
    list.push_back(std::move(entry));
  }
}

void DedupeInformModifyList(std::vector<QJsonObject>& list) {
  if (list.size() < 2) return;
  size_t a = 0;
  while (a + 1 < list.size()) {
    const int id = list[a].value(QStringLiteral("id")).toInt();
    size_t i = a + 1;
    while (i < list.size() && list[i].value(QStringLiteral("id")).toInt() != id) ++i;
    if (i == list.size()) {
      ++a;
      continue;
    }
    if ((IsOp(list[a], "del") || IsOp(list[a], "hidden")) && !IsOp(list[i], "show")) {
      list.erase(list.begin() + static_cast<long>(i));
      ++a;
    } else if (IsOp(list[a], "show") && IsOp(list[i], "modify")) {
      FoldModifyIntoShow(list[a], list[i]);
      list.erase(list.begin() + static_cast<long>(i));  // a stays: later entries of the id still count
    } else {
      list.erase(list.begin() + static_cast<long>(a));
    }
  }
}

void LogInformModifyFailure(const newscenter::ReplyLogTexts& log, const std::wstring& url) {
  if (!log.failed) return;
  const std::wstring masked = common::s2ws(network::MaskUrl(common::ws2s(url)));
  WriteProgramLogNoMask(log.failed, masked.c_str());
}

bool ReadInformModifyPage(const std::vector<char>& body, const InformModifyFilter& filter,
                          const newscenter::ReplyLogTexts& log, uint64_t& modify_time, uint64_t& server_time,
                          std::vector<QJsonObject>& kept, size_t& entries) {
  entries = 0;
  QJsonObject root;
  if (newscenter::ReadReplyBody(body.data(), body.size(), log, &root) != newscenter::ReplyStatus::Read) return false;
  server_time = newscenter::json::UInt64(root.value(QStringLiteral("time")));
  const QJsonArray data = root.value(QStringLiteral("data")).toArray();
  entries = static_cast<size_t>(data.size());
  if (entries == 0) return true;
  const uint64_t first = newscenter::json::UInt64(data.first().toObject().value(QStringLiteral("operation_time")));
  const uint64_t last = newscenter::json::UInt64(data.last().toObject().value(QStringLiteral("operation_time")));
  modify_time = first > last ? first : last;
  kept.reserve(entries);
  for (const QJsonValue& v : data) kept.push_back(v.toObject());
  FilterInformModifyList(kept, filter);
  DedupeInformModifyList(kept);
  return true;
}

}  // namespace newsrules
