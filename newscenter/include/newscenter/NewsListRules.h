#pragma once
// Merge rules shared by the list publishers (telegraph, depth, exclusive
// columns): JSON number conversions, ordered insertion and the reading of
// the inform-modify stream.  Pure functions, no network and no locks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "newscenter/NewsReply.h"

namespace newsrules {

// "No score yet" for the oldest-loaded positions.
constexpr uint64_t kNoScore = std::numeric_limits<uint64_t>::max();

// A page holding this many entries or more is followed by the next page.
constexpr size_t kFullPage = 100;
// Upper bound of pages read by one fetch, so a server that keeps sending
// full pages cannot hold a fetch forever.
constexpr int kMaxPagesPerFetch = 50;
// The most inform-modify entries one reply may carry (a page is 100); the
// rest of a larger reply is left to the next page.
constexpr size_t kMaxInformModifyEntries = 2000;

// How far past a reply's server time an operation_time may lie and still be
// taken as a time cursor (operation times are milliseconds, server times seconds).
constexpr uint64_t kCursorMarginMs = 5 * 60 * 1000;

// Keeps a time cursor from passing the server time (`server_time`,
// seconds; 0: none, nothing is bounded) by more than kCursorMarginMs.  A
// cursor beyond is set to the largest operation_time of the page's `entries`
// within the bound, else to the server time itself, and each entry beyond is
// logged with `stream`: one far-future entry would otherwise make every later
// poll ask for what comes after it, which is nothing.
uint64_t BoundCursor(uint64_t cursor, uint64_t server_time, const std::vector<QJsonObject>& entries,
                     const wchar_t* stream);

// Writes the line of an entry whose operation_time lies beyond the bound.
void LogBeyondServerTime(const wchar_t* stream, uint64_t time, int id, uint64_t server_time);

// BoundCursor over `count` entries whose operation times a reader has
// already taken: `time_of(i)` of entry i, and `id_of(i)` for the line of one
// beyond the bound.
template <class TimeOf, class IdOf>
uint64_t BoundCursorOver(uint64_t cursor, uint64_t server_time, size_t count, TimeOf time_of, IdOf id_of,
                         const wchar_t* stream) {
  if (server_time == 0 || server_time > (std::numeric_limits<uint64_t>::max() - kCursorMarginMs) / 1000) {
    return cursor;
  }
  const uint64_t now_ms = server_time * 1000;
  const uint64_t bound = now_ms + kCursorMarginMs;
  uint64_t within = 0;
  bool any_within = false;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t time = time_of(i);
    if (time <= bound) {
      within = std::max(within, time);
      any_within = true;
    } else {
      LogBeyondServerTime(stream, time, id_of(i), server_time);
    }
  }
  if (cursor <= bound) return cursor;
  return any_within ? within : now_ms;
}

// The next page is requested only after a full page that moved the position on.
inline bool WantNextPage(size_t page_size, uint64_t before, uint64_t after, int pages_read) {
  return page_size >= kFullPage && after > before && pages_read < kMaxPagesPerFetch;
}

// Inserts `item` before the first element with a smaller sort_score (after
// equal ones); nothing when its id is already in the list.  An item passed
// as an rvalue is moved into the list.
template <class T>
bool InsertBySortScore(T item, std::list<T>& list) {
  auto pos = list.end();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id == item.id) return false;
    if (pos == list.end() && it->sort_score < item.sort_score) pos = it;
  }
  list.insert(pos, std::move(item));
  return true;
}

// Keeps the leading elements whose sort_score is greater than `threshold`.
template <class T>
void TruncateBelow(std::list<T>& list, uint64_t threshold) {
  auto it = list.begin();
  while (it != list.end() && it->sort_score > threshold) ++it;
  list.erase(it, list.end());
}

template <class T, class Id>
bool EraseFirstWithId(std::list<T>& list, Id id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id == id) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

inline bool AddIdOnce(std::list<unsigned long>& ids, unsigned long id) {
  for (unsigned long have : ids) {
    if (have == id) return false;
  }
  ids.push_back(id);
  return true;
}

// ---------------------------------------------------------------------------
// The inform-modify stream: entries {"id","type","operation","operation_time","info"}.

struct InformModifyFilter {
  // false: depth articles (type 2, no column); true: one exclusive column
  // (types 2 and 3, "info"."column_id" must equal `column_id`).
  bool exclusive = false;
  unsigned int column_id = 0;
};

void FilterInformModifyList(std::vector<QJsonObject>& list, const InformModifyFilter& filter);
// Reduces several entries of one id to one.  A "show" followed by a "modify"
// stays a "show" carrying the modify's contents (see FoldModifyIntoShow).
void DedupeInformModifyList(std::vector<QJsonObject>& list);

// A "show" and a later "modify" of one id in one page become the show with
// the modify's "info", marked to be applied as a modification as well: an
// article the client does not hold is added with its latest contents, and
// one it holds is updated.  The modify alone would leave the former out.
void FoldModifyIntoShow(QJsonObject& show, const QJsonObject& modify);
// True for a "show" that carries a later modify (FoldModifyIntoShow).
bool ShowCarriesModify(const QJsonObject& entry);

// Applies the filtered entries to a record with added/modified/removed.
template <class Article, class Record, class Parse>
void ApplyInformModifyList(const std::vector<QJsonObject>& list, Record& record, Parse parse) {
  for (const QJsonObject& entry : list) {
    const QString op = entry.value(QStringLiteral("operation")).toString();
    if (op == QLatin1String("del") || op == QLatin1String("hidden")) {
      const unsigned long id = static_cast<unsigned long>(entry.value(QStringLiteral("id")).toInt());
      EraseFirstWithId(record.added, id);
      EraseFirstWithId(record.modified, id);
      AddIdOnce(record.removed, id);
    } else if (op == QLatin1String("show")) {
      Article article = parse(entry.value(QStringLiteral("info")).toObject());
      for (auto it = record.removed.begin(); it != record.removed.end(); ++it) {
        if (*it == article.id) {
          record.removed.erase(it);
          break;
        }
      }
      InsertBySortScore(article, record.added);
      if (ShowCarriesModify(entry)) {
        EraseFirstWithId(record.modified, article.id);
        InsertBySortScore(article, record.modified);
      }
    } else if (op == QLatin1String("modify")) {
      Article article = parse(entry.value(QStringLiteral("info")).toObject());
      EraseFirstWithId(record.modified, article.id);
      InsertBySortScore(article, record.modified);
    }
  }
}

// Sends one request (last_time, time): the URL it used and the body; false on
// a transport failure.
typedef std::function<bool(uint64_t last_time, uint64_t time, std::wstring& url, std::vector<char>& body)>
    InformModifyFetch;

// The page loop: reads pages from (modify_time, server_time) on, updating both,
// and applies each page to `record`.  Returns the number of pages read.
template <class Article, class Record, class Parse>
int MergeInformModifyPages(Record& record, uint64_t& modify_time, uint64_t& server_time,
                           const InformModifyFilter& filter, Parse parse, const InformModifyFetch& fetch,
                           const newscenter::ReplyLogTexts& log);

// One page of the loop: reads the body; false when it could not be read
// (the loop stops).  `entries` is the number of entries taken (the size as
// received, at most kMaxInformModifyEntries).  The failure
// line of `log` takes the URL (without secret values).
bool ReadInformModifyPage(const std::vector<char>& body, const InformModifyFilter& filter,
                          const newscenter::ReplyLogTexts& log, uint64_t& modify_time, uint64_t& server_time,
                          std::vector<QJsonObject>& kept, size_t& entries);
void LogInformModifyFailure(const newscenter::ReplyLogTexts& log, const std::wstring& url);

template <class Article, class Record, class Parse>
int MergeInformModifyPages(Record& record, uint64_t& modify_time, uint64_t& server_time,
                           const InformModifyFilter& filter, Parse parse, const InformModifyFetch& fetch,
                           const newscenter::ReplyLogTexts& log) {
  int pages = 0;
  for (;;) {
    std::wstring url;
    std::vector<char> body;
    if (!fetch(modify_time, server_time, url, body)) {
      LogInformModifyFailure(log, url);
      return pages;
    }
    const uint64_t before = modify_time;
    std::vector<QJsonObject> kept;
    size_t entries = 0;
    if (!ReadInformModifyPage(body, filter, log, modify_time, server_time, kept, entries)) return pages;
    ++pages;
    ApplyInformModifyList<Article>(kept, record, parse);
    if (!WantNextPage(entries, before, modify_time, pages)) return pages;
  }
}

}  // namespace newsrules
