#pragma once
// The column under each flash list (the telegraph page, the mini window's
// column, the overview's tile): its rows in flash order, the place of each
// flash by its id, the rows' widgets, made near the view (NearViewRows),
// and the smallest score shown.  A list gives its row type and its widgets
// (the delegate); the column puts its flashes in and takes them out, one
// row per flash.
//
// Flash order: newest day first, within a day the highest sort score first,
// equal places in the order they came.  A flash's place is its day (China
// time) and its whole sort score, the service's 64-bit ordering key, by
// which the feed orders its cache too; its time is the score's low 32 bits
// (FennimorUtil::FlashTime).  Rows are kept in that order, so a row is found
// by halving, by its place.
#include <QDate>
#include <QHash>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

#include "widgets/controls/NearViewRows.h"
#include "widgets/framework/ChinaTime.h"

class QScrollArea;

struct FlashPlace {
  QDate date;
  std::uint64_t score = 0;

  // The place of a flash of sort score `score`.
  static FlashPlace Of(std::uint64_t score) { return FlashPlace{FennimorUtil::FlashTime(score).date(), score}; }

  bool operator==(const FlashPlace& other) const { return date == other.date && score == other.score; }
  // A row at `row` lies above every flash at this place.
  bool Below(const FlashPlace& row) const { return row.date > date || (row.date == date && row.score > score); }
  // A row at `row` lies above a flash coming to this place (after the
  // flashes already there).
  bool NewBelow(const FlashPlace& row) const { return Below(row) || row == *this; }
};

// The score whose time a row placed at `place` shows for its flash, which
// now carries `score` (or its low 32 bits, its time): its own, unless a
// change took it to another day than its row's (a modified flash keeps its
// place), where the place's time stays: no row shows a time of another day
// than the header above it.
inline std::uint64_t ShownScore(const FlashPlace& place, std::uint64_t score) {
  if (score == place.score || FennimorUtil::FlashTime(score).date() == place.date) return score;
  return place.score;
}

// A row type gives its place as `Place()` and its flash's id as `id`.  Rows
// that are no flash's (a day's header) are put in and taken out by the
// owner's index, with InsertOther and TakeOther.
template <class Row>
class FlashColumn {
 public:
  // The rows live in `area`'s widget.
  FlashColumn(QScrollArea* area, NearViewRows::Delegate delegate)
      : m_view(new NearViewRows(area, std::move(delegate))) {}

  NearViewRows* View() const { return m_view; }
  int Count() const { return static_cast<int>(m_rows.size()); }
  const Row& operator[](int at) const { return m_rows[at]; }
  Row& operator[](int at) { return m_rows[at]; }
  typename std::deque<Row>::const_iterator begin() const { return m_rows.begin(); }
  typename std::deque<Row>::const_iterator end() const { return m_rows.end(); }

  // The row of flash `id`, or -1.
  int Find(int id) const {
    const auto found = m_places.constFind(id);
    if (found == m_places.cend()) return -1;
    const FlashPlace& place = found.value();
    auto it = std::partition_point(m_rows.begin(), m_rows.end(),
                                   [&place](const Row& row) { return place.Below(row.Place()); });
    for (; it != m_rows.end() && it->Place() == place; ++it) {
      if (it->id == id) return static_cast<int>(it - m_rows.begin());
    }
    return -1;
  }

  // Puts a flash in at its place, one row per flash, by one rule in every
  // list: a flash that comes back at the place it is shown at (its time
  // unchanged) keeps its row as it is, and the copy goes (-1).  One that
  // comes back with another time moves there: `take` is handed the row it
  // is shown in, to take it out, and it goes in as a new one.  Returns the
  // row it went into.
  template <class Take>
  int Put(Row row, Take take) {
    const FlashPlace place = row.Place();
    const auto shown = m_places.constFind(row.id);
    if (shown != m_places.cend()) {
      if (shown.value() == place) return -1;
      take(Find(row.id));
    }
    const auto it = std::partition_point(m_rows.begin(), m_rows.end(),
                                         [&place](const Row& other) { return place.NewBelow(other.Place()); });
    const int at = static_cast<int>(it - m_rows.begin());
    m_places.insert(row.id, place);
    m_earliest = std::min(m_earliest, place.score);
    m_rows.insert(it, std::move(row));
    m_view->Insert(at);
    return at;
  }

  // Takes out the row of a flash.
  void Take(int at) {
    const FlashPlace place = m_rows[at].Place();
    m_places.remove(m_rows[at].id);
    m_rows.erase(m_rows.begin() + at);
    m_view->Remove(at);
    if (place.score == m_earliest) FindEarliest();
  }

  void InsertOther(int at, Row row) {
    m_rows.insert(m_rows.begin() + at, std::move(row));
    m_view->Insert(at);
  }
  void TakeOther(int at) {
    m_rows.erase(m_rows.begin() + at);
    m_view->Remove(at);
  }

  // The data of row `at` changed: its widget is filled again.
  void Update(int at) { m_view->Update(at); }
  // Places the rows once the changes of an update are in.
  void Place() { m_view->Place(); }

  // The smallest score shown, which the next page of earlier flashes is
  // asked below; 0 with nothing shown (the newest page is asked).
  std::uint64_t EarliestScore() const { return m_places.isEmpty() ? 0 : m_earliest; }

 private:
  // Only when the flash holding it goes: the flashes' places, a day's
  // header left out.
  void FindEarliest() {
    m_earliest = ~0ull;
    for (const FlashPlace& place : m_places) m_earliest = std::min(m_earliest, place.score);
  }

  NearViewRows* m_view;  // the area's
  // New flashes go in at the top: a deque moves only the rows before them.
  std::deque<Row> m_rows;
  QHash<int, FlashPlace> m_places;
  std::uint64_t m_earliest = ~0ull;
};
