#include "newscenter/NewsListRules.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <QJsonArray>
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

// One pass with an index by id.  For each id the entries are taken in list
// order against the id's pending entry (the one the rules compare later
// entries with):
//   - pending "del"/"hidden", next not "show": the next goes, the pending one
//     stays and no longer takes part (the entry after the next one is
//     compared with nothing before it);
//   - pending "show", next "modify": folded into the show, which stays pending;
//   - otherwise the pending entry goes and the next one is pending.
// This is the pairwise rule applied front to back, without comparing every
// entry with every other.
void DedupeInformModifyList(std::vector<QJsonObject>& list) {
  if (list.size() < 2) return;
  enum Op { kOther, kDel, kShow, kModify };
  std::vector<Op> ops(list.size());
  std::vector<bool> keep(list.size(), true);
  std::unordered_map<int, size_t> pending;
  pending.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    ops[i] = IsOp(list[i], "del") || IsOp(list[i], "hidden") ? kDel
             : IsOp(list[i], "show")                         ? kShow
             : IsOp(list[i], "modify")                       ? kModify
                                                             : kOther;
    const int id = list[i].value(QStringLiteral("id")).toInt();
    auto found = pending.find(id);
    if (found == pending.end()) {
      pending.emplace(id, i);
      continue;
    }
    const size_t a = found->second;
    if (ops[a] == kDel && ops[i] != kShow) {
      keep[i] = false;
      pending.erase(found);
    } else if (ops[a] == kShow && ops[i] == kModify) {
      FoldModifyIntoShow(list[a], list[i]);
      keep[i] = false;
    } else {
      keep[a] = false;
      found->second = i;
    }
  }
  size_t out = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!keep[i]) continue;
    if (out != i) list[out] = std::move(list[i]);
    ++out;
  }
  list.resize(out);
}

void LogBeyondServerTime(const wchar_t* stream, uint64_t time, int id, uint64_t server_time) {
  WriteProgramLogNoMask(L"%s: operation_time %llu of id %d lies beyond the server time %llu", stream,
                        static_cast<unsigned long long>(time), id, static_cast<unsigned long long>(server_time));
}

uint64_t BoundCursor(uint64_t cursor, uint64_t server_time, const std::vector<QJsonObject>& entries,
                     const wchar_t* stream) {
  return BoundCursorOver(
      cursor, server_time, entries.size(),
      [&entries](size_t i) { return reply::UInt64(entries[i].value(QStringLiteral("operation_time"))); },
      [&entries](size_t i) { return reply::Int(entries[i].value(QStringLiteral("id"))); }, stream);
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
  const reply::Reply answer = reply::ReadBody(body.data(), body.size(), log);
  const QJsonObject& root = answer.root;
  if (!answer.parsed()) return false;
  server_time = reply::UInt64(root.value(QStringLiteral("time")));
  const QJsonArray data = root.value(QStringLiteral("data")).toArray();
  // A reply carries at most kMaxInformModifyEntries; the position moves only
  // as far as the entries taken, so the next page goes on from there.
  entries = std::min(static_cast<size_t>(data.size()), kMaxInformModifyEntries);
  if (entries == 0) {
    modify_time = BoundCursor(modify_time, server_time, {}, L"inform modify");
    return true;
  }
  const uint64_t first = reply::UInt64(data.first().toObject().value(QStringLiteral("operation_time")));
  const uint64_t last = reply::UInt64(
      data.at(static_cast<int>(entries) - 1).toObject().value(QStringLiteral("operation_time")));
  modify_time = first > last ? first : last;
  kept.reserve(entries);
  for (size_t i = 0; i < entries; ++i) kept.push_back(data.at(static_cast<int>(i)).toObject());
  modify_time = BoundCursor(modify_time, server_time, kept, L"inform modify");
  FilterInformModifyList(kept, filter);
  DedupeInformModifyList(kept);
  return true;
}

}  // namespace newsrules
