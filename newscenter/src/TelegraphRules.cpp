#include "newscenter/TelegraphRules.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QDebug>
#include <QJsonArray>
#include <QLoggingCategory>

#include "newscenter/NewsListRules.h"

namespace newsrules {

namespace {

QString Op(const QJsonObject& entry) { return entry.value(QStringLiteral("operation")).toString(); }

// A text against one of ours, unit by unit: no call into the library for
// each compare.
template <std::size_t N>
bool Named(const QString& text, const char (&name)[N]) {
  if (text.size() != static_cast<int>(N - 1)) return false;
  const QChar* units = text.constData();
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (units[i].unicode() != static_cast<unsigned char>(name[i])) return false;
  }
  return true;
}

// Tells the members of an object by name without making a QString of each
// name (an allocation a member): Qt keeps a parsed JSON object in the
// container a CBOR map reads (the map shares it, so its keys come in the
// object's order), and the map's keys compare with texts of ours as they
// stand.  The names are listed in the order a parsed object holds them, so
// a walk over an object with the usual members compares each once.
class MemberNames {
 public:
  static constexpr int kNone = -1;

  MemberNames(std::initializer_list<const char*> names) {
    for (const char* name : names) names_.emplace_back(QLatin1String(name));
  }

  // Calls `read(index, value)` for each member of `object` whose name is
  // listed, with the name's index in the list.
  template <class Read>
  void Walk(const QJsonObject& object, Read&& read) const {
    const QCborMap keys = QCborMap::fromJsonObject(object);
    std::size_t next = 0;
    auto key = keys.constBegin();
    const auto keys_end = keys.constEnd();
    for (auto it = object.constBegin(), end = object.constEnd(); it != end && key != keys_end; ++it, ++key) {
      const int index = Find(key.key(), next);
      if (index != kNone) read(index, it.value());
    }
  }

 private:
  int Find(const QCborValue& key, std::size_t& next) const {
    if (next < names_.size() && names_[next] == key) return static_cast<int>(next++);
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == key) {
        next = i + 1;
        return static_cast<int>(i);
      }
    }
    return kNone;
  }

  std::vector<QCborValue> names_;
};

enum class RollOp { kOther, kAdd, kShow, kModify, kDel, kHidden };

RollOp OpOf(const QString& op) {
  if (Named(op, "add")) return RollOp::kAdd;
  if (Named(op, "show")) return RollOp::kShow;
  if (Named(op, "modify")) return RollOp::kModify;
  if (Named(op, "del")) return RollOp::kDel;
  if (Named(op, "hidden")) return RollOp::kHidden;
  return RollOp::kOther;
}

bool Removes(RollOp op) { return op == RollOp::kDel || op == RollOp::kHidden; }
bool Carries(RollOp op) { return op == RollOp::kAdd || op == RollOp::kShow || op == RollOp::kModify; }

// A roll entry with the members the filter, the compaction, the cursor and
// the parse ask for, read in one pass over the entry (each lookup by name
// searches the object again).  The flash of an entry that carries one is
// read in the same go, its status with it.
struct RollEntry {
  QJsonObject entry;
  RollOp op = RollOp::kOther;
  int id = 0;
  int type = 0;
  uint64_t time = 0;  // operation_time
  QJsonObject info;
  int status = 0;  // info's
  bool parsed = false;
  TelegraphItem item;  // info read, when parsed
};

void ReadEntry(QJsonObject entry, bool parse, RollEntry& e) {
  enum Member { kId, kInfo, kOperation, kOperationTime, kType };
  static const MemberNames names{"id", "info", "operation", "operation_time", "type"};
  names.Walk(entry, [&e](int member, const QJsonValue& value) {
    switch (member) {
      case kId: e.id = value.toInt(); break;
      case kInfo: e.info = value.toObject(); break;
      case kOperation: e.op = OpOf(value.toString()); break;
      case kOperationTime: e.time = reply::UInt64(value); break;
      case kType: e.type = value.toInt(0); break;
      default: break;
    }
  });
  if (parse && Carries(e.op)) {
    e.item = ParseTelegraphItem(e.info);
    e.status = e.item.status;
    e.parsed = true;
  } else {
    e.status = e.info.value(QStringLiteral("status")).toInt(0);
  }
  e.entry = std::move(entry);
}

void FilterEntries(std::vector<RollEntry>& list) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const RollEntry& entry = list[i];
    if (Carries(entry.op)) {
      if (entry.status != 1) continue;
    } else if (Removes(entry.op)) {
      if (entry.status == 1) continue;
    }
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.erase(list.begin() + static_cast<long>(kept), list.end());
}

// The later entry's flash taken over by the earlier one.
void TakeFlash(RollEntry& into, RollEntry& from) {
  into.info = from.info;
  into.status = from.status;
  into.parsed = from.parsed;
  into.item = std::move(from.item);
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
    const RollOp e = list[d].op;
    const RollOp later = list[l].op;
    if (Removes(e)) {
      if (later == RollOp::kShow) {
        erase(d);
      } else {
        erase(l);
        ++d;
      }
    } else if (e == RollOp::kAdd) {
      if (later == RollOp::kModify) {
        // The flash is new to the client either way; show its latest text.
        list[d].entry.insert(QStringLiteral("info"), list[l].entry.value(QStringLiteral("info")));
        TakeFlash(list[d], list[l]);
        erase(l);
        ++d;
      } else if (later == RollOp::kShow) {
        erase(l);
        ++d;
      } else {
        erase(d);
      }
    } else if (e == RollOp::kShow && later == RollOp::kModify) {
      // A flash shown again and edited: added with its latest text when the
      // client does not hold it, edited in place when it does.
      FoldModifyIntoShow(list[d].entry, list[l].entry);
      TakeFlash(list[d], list[l]);
      erase(l);
    } else {
      erase(d);
    }
  }
}

void ParseEntries(std::vector<RollEntry>& list, uint64_t oldest, ResponseTelegraphData& out) {
  for (RollEntry& entry : list) {
    if (entry.type != -1) continue;
    if (Removes(entry.op)) {
      AddIdOnce(out.removed, static_cast<unsigned long>(entry.id));
      continue;
    }
    if (!Carries(entry.op)) continue;
    const bool show = entry.op == RollOp::kShow;
    TelegraphItem item = entry.parsed ? std::move(entry.item) : ParseTelegraphItem(entry.info);
    // The trace is built only where debug output is on.
    if (QLoggingCategory::defaultCategory()->isDebugEnabled()) qDebug() << "item.id" << item.id;
    const bool to_modified = entry.op == RollOp::kModify || (show && ShowCarriesModify(entry.entry));
    const bool to_added = entry.op == RollOp::kAdd || (show && item.sort_score >= oldest);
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
  enum Member {
    kAuthor, kBold, kCollection, kCommentNum, kContent, kCtime, kId,
    kReadingNum, kRecommend, kShareUrl, kShowUrl, kSortScore, kStatus,
  };
  static const MemberNames names{"author",  "bold",      "collection", "comment_num", "content",
                                 "ctime",   "id",        "reading_num", "recommend", "shareurl",
                                 "showurl", "sort_score", "status"};
  TelegraphItem item;
  // One pass over the members (each name once in a parsed object): a lookup
  // by name searches the object again for each field.  A member that is not
  // there leaves the item's default, which is what reading it gives.
  names.Walk(info, [&item](int member, const QJsonValue& value) {
    switch (member) {
      case kAuthor: item.author = reply::Text(value); break;
      case kBold: item.bold = value.toInt(0) != 0; break;
      case kCollection: item.collection = value.toInt(0) != 0; break;
      case kCommentNum: item.comment_num = value.toInt(0); break;
      case kContent: item.content = reply::Text(value); break;
      case kCtime: item.ctime = reply::UInt64(value); break;
      case kId: item.id = reply::Int(value); break;
      case kReadingNum: item.reading_num = value.toInt(0); break;
      case kRecommend: item.recommend = value.toInt(0) != 0; break;
      case kShareUrl: item.shareurl = reply::Text(value); break;
      case kShowUrl: item.showurl = reply::Text(value); break;
      case kSortScore: item.sort_score = reply::UInt64(value); break;
      case kStatus: item.status = value.toInt(0); break;
      default: break;
    }
  });
  return item;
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
  std::vector<RollEntry> entries(page.page_size);
  for (size_t i = 0; i < page.page_size; ++i) ReadEntry(array.at(static_cast<int>(i)).toObject(), true, entries[i]);
  // The largest time the server has answered: a server clock that steps back
  // must not pull the position behind operations it stamped before.
  const uint64_t server_time = cursor.time;
  if (!entries.empty()) {
    if (first_load) {
      cursor.last_time = entries.front().time;
    } else {
      const uint64_t last = entries.back().time;
      if (last > cursor.last_time) cursor.last_time = last;
    }
  }
  cursor.last_time = BoundCursorOver(
      cursor.last_time, server_time, entries.size(), [&entries](size_t i) { return entries[i].time; },
      [&entries](size_t i) { return reply::Int(entries[i].entry.value(QStringLiteral("id"))); }, L"telegraph roll");
  // Never back to operations already read: asked for again, they fill the
  // page and the ones after them never come.
  if (cursor.last_time < before && BoundCursor(before, server_time, {}, L"telegraph roll") == before) {
    cursor.last_time = before;
  }
  if (!entries.empty() && !first_load) {
    FilterEntries(entries);
    CompactEntries(entries);
  }
  ParseEntries(entries, oldest, out);
  return page;
}

bool TelegraphCache::Insert(TelegraphItem item) {
  // One hash of the id: its slot is taken first and filled once the item is in.
  const auto slot = index_.try_emplace(item.id);
  if (!slot.second) return false;
  try {
    // A new flash is mostly the newest, whose place is the front: there the
    // tree is not searched from its root.
    const Key key{item.sort_score, seq_++};
    const auto hint = items_.empty() || KeyOrder()(key, items_.begin()->first) ? items_.begin() : items_.end();
    slot.first->second = items_.emplace_hint(hint, key, std::move(item));
  } catch (...) {
    index_.erase(slot.first);
    throw;
  }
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
