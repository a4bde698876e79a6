#pragma once
// The order of a flash column's rows: newest day first, within a day the
// highest score first, equal scores in the order they came.  Rows are kept
// in that order, so a row is found by halving, by its place; the column
// keeps the places of its flashes by id.  A row type gives its place as
// `Place()` and its flash's id as `id`.
#include <QDate>
#include <QHash>

#include <algorithm>
#include <cstdint>
#include <iterator>

struct FlashPlace {
  QDate date;
  uint64_t score = 0;

  bool operator==(const FlashPlace& other) const { return date == other.date && score == other.score; }
  // A row at `row` lies above every flash at this place.
  bool Below(const FlashPlace& row) const { return row.date > date || (row.date == date && row.score > score); }
  // A row at `row` lies above a flash coming to this place (after the
  // flashes already there).
  bool NewBelow(const FlashPlace& row) const { return Below(row) || row == *this; }
};

class FlashPlaces {
 public:
  bool Contains(int id) const { return m_places.contains(id); }
  void Insert(int id, const FlashPlace& place) { m_places.insert(id, place); }
  void Remove(int id) { m_places.remove(id); }
  void Clear() { m_places.clear(); }
  // The place of flash `id`, or null.
  const FlashPlace* Of(int id) const {
    const auto found = m_places.constFind(id);
    return found == m_places.cend() ? nullptr : &found.value();
  }

  // One row per flash, in every column alike.  A flash that comes back at
  // the place it is shown at (its time unchanged) keeps its row, and the
  // copy goes (true).  One that comes back with another time moves there:
  // `take` is handed the row it is shown in, to take it out, and the flash
  // goes in as a new one (false, as for a flash not shown).
  template <class Rows, class Take>
  bool KeepsItsRow(const Rows& rows, int id, const FlashPlace& place, Take take) {
    const FlashPlace* shown = Of(id);
    if (!shown) return false;
    if (*shown == place) return true;
    take(Find(rows, id));
    return false;
  }

  // Where a flash coming to `place` goes in `rows`.
  template <class Rows>
  static int InsertionRow(const Rows& rows, const FlashPlace& place) {
    const auto it = std::partition_point(std::begin(rows), std::end(rows),
                                         [&place](const auto& row) { return place.NewBelow(row.Place()); });
    return static_cast<int>(it - std::begin(rows));
  }

  // The row of flash `id` in `rows`, or -1.
  template <class Rows>
  int Find(const Rows& rows, int id) const {
    const auto found = m_places.constFind(id);
    if (found == m_places.cend()) return -1;
    const FlashPlace& place = found.value();
    auto it = std::partition_point(std::begin(rows), std::end(rows),
                                   [&place](const auto& row) { return place.Below(row.Place()); });
    for (; it != std::end(rows) && it->Place() == place; ++it) {
      if (it->id == id) return static_cast<int>(it - std::begin(rows));
    }
    return -1;
  }

 private:
  QHash<int, FlashPlace> m_places;
};
