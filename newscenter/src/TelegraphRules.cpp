#include "newscenter/TelegraphRules.h"

#include <utility>

#include <QByteArray>
#include <QDebug>
#include <QJsonArray>
#include <QLoggingCategory>

#include "newscenter/NewsListRules.h"

namespace newsrules {

namespace {

QString Op(const QJsonObject& entry) { return entry.value(QStringLiteral("operation")).toString(); }

// A roll entry with the members the filter, the compaction and the parse
// ask for, read in one pass over the entry (each lookup by name searches the
// object again).
struct RollEntry {
  QJsonObject entry;
  QString op;
  int id = 0;
  int type = 0;
  QJsonObject info;
  int status = 0;  // info's
};

RollEntry ReadEntry(QJsonObject entry) {
  RollEntry e;
  for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
    const QString key = it.key();
    if (key == QLatin1String("operation")) e.op = it.value().toString();
    else if (key == QLatin1String("id")) e.id = it.value().toInt();
    else if (key == QLatin1String("type")) e.type = it.value().toInt(0);
    else if (key == QLatin1String("info")) e.info = it.value().toObject();
  }
  e.status = e.info.value(QStringLiteral("status")).toInt(0);
  e.entry = std::move(entry);
  return e;
}

std::vector<RollEntry> ReadEntries(std::vector<QJsonObject> list) {
  std::vector<RollEntry> entries;
  entries.reserve(list.size());
  for (QJsonObject& entry : list) entries.push_back(ReadEntry(std::move(entry)));
  return entries;
}

std::vector<QJsonObject> Objects(std::vector<RollEntry> entries) {
  std::vector<QJsonObject> list;
  list.reserve(entries.size());
  for (RollEntry& e : entries) list.push_back(std::move(e.entry));
  return list;
}

void FilterEntries(std::vector<RollEntry>& list) {
  std::vector<RollEntry> kept;
  kept.reserve(list.size());
  for (RollEntry& entry : list) {
    const QString& op = entry.op;
    if (op == QLatin1String("add") || op == QLatin1String("show") || op == QLatin1String("modify")) {
      if (entry.status != 1) continue;
    } else if (op == QLatin1String("del") || op == QLatin1String("hidden")) {
      if (entry.status == 1) continue;
    }
    kept.push_back(std::move(entry));
  }
  list.swap(kept);
}

void CompactEntries(std::vector<RollEntry>& list) {
  auto erase = [&](size_t i) { list.erase(list.begin() + static_cast<long>(i)); };
  size_t d = 0;
  while (list.size() >= 2 && d + 1 < list.size()) {
    size_t l = d + 1;
    while (l < list.size() && list[l].id != list[d].id) ++l;
    if (l == list.size()) {
      ++d;
      continue;
    }
    const QString& e = list[d].op;
    const QString& later = list[l].op;
    if (e == QLatin1String("del") || e == QLatin1String("hidden")) {
      if (later == QLatin1String("show")) {
        erase(d);
      } else {
        erase(l);
        ++d;
      }
    } else if (e == QLatin1String("add")) {
      if (later == QLatin1String("modify")) {
        // The flash is new to the client either way; show its latest text.
        list[d].entry.insert(QStringLiteral("info"), list[l].entry.value(QStringLiteral("info")));
        list[d].info = list[l].info;
        list[d].status = list[l].status;
        erase(l);
        ++d;
      } else if (later == QLatin1String("show")) {
        erase(l);
        ++d;
      } else {
        erase(d);
      }
    } else if (e == QLatin1String("show") && later == QLatin1String("modify")) {
      // A flash shown again and edited: added with its latest text when the
      // client does not hold it, edited in place when it does.
      FoldModifyIntoShow(list[d].entry, list[l].entry);
      list[d].info = list[l].info;
      list[d].status = list[l].status;
      erase(l);
    } else {
      erase(d);
    }
  }
}

void ParseEntries(const std::vector<RollEntry>& list, uint64_t oldest, ResponseTelegraphData& out) {
  for (const RollEntry& entry : list) {
    if (entry.type != -1) continue;
    const QString& op = entry.op;
    if (op == QLatin1String("del") || op == QLatin1String("hidden")) {
      AddIdOnce(out.removed, static_cast<unsigned long>(entry.id));
      continue;
    }
    const bool add = op == QLatin1String("add");
    const bool show = op == QLatin1String("show");
    const bool modify = op == QLatin1String("modify");
    if (!add && !show && !modify) continue;
    TelegraphItem item = ParseTelegraphItem(entry.info);
    // The trace is built only where debug output is on.
    if (QLoggingCategory::defaultCategory()->isDebugEnabled()) qDebug() << "item.id" << item.id;
    const bool to_modified = modify || (show && ShowCarriesModify(entry.entry));
    const bool to_added = add || (show && item.sort_score >= oldest);
    // The item is copied only when both lists take it.
    if (to_modified) {
      if (to_added)
        InsertBySortScore(item, out.modified);
      else
        InsertBySortScore(std::move(item), out.modified);
    }
    if (to_added) InsertBySortScore(std::move(item), out.added);
  }
}

}  // namespace

TelegraphItem ParseTelegraphItem(const QJsonObject& info) {
  TelegraphItem item;
  // One pass over the members (each name once in a parsed object): a lookup
  // by name searches the object again for each field.  A member that is not
  // there leaves the item's default, which is what reading it gives.
  for (auto it = info.begin(); it != info.end(); ++it) {
    const QString key = it.key();
    const QJsonValue value = it.value();
    // By length first: a name is then compared with at most two.
    switch (key.size()) {
      case 2:
        if (key == QLatin1String("id")) item.id = reply::Int(value);
        break;
      case 4:
        if (key == QLatin1String("bold")) item.bold = value.toInt(0) != 0;
        break;
      case 5:
        if (key == QLatin1String("ctime")) item.ctime = reply::UInt64(value);
        break;
      case 6:
        if (key == QLatin1String("author")) item.author = reply::Text(value);
        else if (key == QLatin1String("status")) item.status = value.toInt(0);
        break;
      case 7:
        if (key == QLatin1String("content")) item.content = reply::Text(value);
        else if (key == QLatin1String("showurl")) item.showurl = reply::Text(value);
        break;
      case 8:
        if (key == QLatin1String("shareurl")) item.shareurl = reply::Text(value);
        break;
      case 9:
        if (key == QLatin1String("recommend")) item.recommend = value.toInt(0) != 0;
        break;
      case 10:
        if (key == QLatin1String("sort_score")) item.sort_score = reply::UInt64(value);
        else if (key == QLatin1String("collection")) item.collection = value.toInt(0) != 0;
        break;
      case 11:
        if (key == QLatin1String("reading_num")) item.reading_num = value.toInt(0);
        else if (key == QLatin1String("comment_num")) item.comment_num = value.toInt(0);
        break;
      default:
        break;
    }
  }
  return item;
}

void FilterRollList(std::vector<QJsonObject>& list) {
  std::vector<RollEntry> entries = ReadEntries(std::move(list));
  FilterEntries(entries);
  list = Objects(std::move(entries));
}

void CompactRollList(std::vector<QJsonObject>& list) {
  std::vector<RollEntry> entries = ReadEntries(std::move(list));
  CompactEntries(entries);
  list = Objects(std::move(entries));
}

void ParseRollList(const std::vector<QJsonObject>& list, uint64_t oldest, ResponseTelegraphData& out) {
  ParseEntries(ReadEntries(list), oldest, out);
}

std::list<TelegraphItem> ParseEarlierTelegraphs(const QJsonObject& root) {
  std::list<TelegraphItem> page;
  const QJsonArray array =
      root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
  for (const QJsonValue& v : array) {
    const QJsonObject entry = v.toObject();
    if (entry.value(QStringLiteral("type")).toInt(0) != -1) continue;
    const QString op = Op(entry);
    if (op != QLatin1String("add") && op != QLatin1String("modify")) continue;
    page.push_back(ParseTelegraphItem(entry.value(QStringLiteral("info")).toObject()));
  }
  return page;
}

RollPage ReadRollPage(const char* data, size_t size, RollCursor& cursor, uint64_t oldest, ResponseTelegraphData& out) {
  RollPage page;
  const reply::Reply answer = reply::ReadBody(data, size, newscenter::logtext::kTelegraphPoll);
  const QJsonObject& root = answer.root;
  if (!answer.parsed()) {
    return page;
  }
  page.read = true;
  const bool first_load = cursor.last_time == 0;
  const uint64_t before = cursor.last_time;
  const uint64_t time = reply::UInt64(root.value(QStringLiteral("time")));
  if (time > cursor.time) cursor.time = time;
  const QJsonArray array =
      root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
  page.page_size = static_cast<size_t>(array.size());
  std::vector<QJsonObject> list;
  list.reserve(page.page_size);
  for (const QJsonValue& v : array) list.push_back(v.toObject());
  // The largest time the server has answered: a server clock that steps back
  // must not pull the position behind operations it stamped before.
  const uint64_t server_time = cursor.time;
  if (!list.empty()) {
    if (first_load) {
      cursor.last_time = reply::UInt64(list.front().value(QStringLiteral("operation_time")));
    } else {
      const uint64_t last = reply::UInt64(list.back().value(QStringLiteral("operation_time")));
      if (last > cursor.last_time) cursor.last_time = last;
    }
  }
  cursor.last_time = BoundCursor(cursor.last_time, server_time, list, L"telegraph roll");
  // Never back to operations already read: asked for again, they fill the
  // page and the ones after them never come.
  if (cursor.last_time < before && BoundCursor(before, server_time, {}, L"telegraph roll") == before) {
    cursor.last_time = before;
  }
  std::vector<RollEntry> entries = ReadEntries(std::move(list));
  if (!entries.empty() && !first_load) {
    FilterEntries(entries);
    CompactEntries(entries);
  }
  ParseEntries(entries, oldest, out);
  return page;
}

bool TelegraphCache::Insert(TelegraphItem item) {
  if (Contains(item.id)) return false;
  const int id = item.id;
  auto it = items_.emplace(Key{item.sort_score, seq_++}, std::move(item)).first;
  index_.emplace(id, it);
  return true;
}

bool TelegraphCache::Overwrite(TelegraphItem item) {
  auto found = index_.find(item.id);
  if (found == index_.end()) return false;
  found->second->second = std::move(item);
  return true;
}

bool TelegraphCache::Erase(int id) {
  auto found = index_.find(id);
  if (found == index_.end()) return false;
  items_.erase(found->second);
  index_.erase(found);
  return true;
}

std::vector<unsigned long> TelegraphCache::NewestIds(size_t count) const {
  std::vector<unsigned long> ids;
  for (auto it = items_.begin(); it != items_.end() && ids.size() < count; ++it) {
    ids.push_back(static_cast<unsigned long>(it->second.id));
  }
  return ids;
}

std::list<TelegraphItem> TelegraphCache::ToList() const {
  std::list<TelegraphItem> out;
  for (const auto& entry : items_) out.push_back(entry.second);
  return out;
}

void TelegraphCache::Clear() {
  index_.clear();
  items_.clear();
}

void DropCachedAdded(const TelegraphCache& cache, ResponseTelegraphData& response) {
  response.added.remove_if([&cache](const TelegraphItem& item) { return cache.Contains(item.id); });
}

void MergeTelegraphResponse(TelegraphCache& cache, ResponseTelegraphData response) {
  for (TelegraphItem& item : response.added) cache.Insert(std::move(item));
  for (TelegraphItem& item : response.modified) cache.Overwrite(std::move(item));
  for (unsigned long id : response.removed) cache.Erase(static_cast<int>(id));
}

}  // namespace newsrules
